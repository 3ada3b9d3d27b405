// SPDX-License-Identifier: MIT
// Colours on Windows, against the platform itself: every form of OLE colour as the
// host's OleTranslateColor reads it and GDI then paints it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "entry/ole_color.h"
#include "framework/system_colors.h"
#include "os/win32.h"

#include <olectl.h>

namespace plotvane {
namespace {

// The colour a solid brush of `color` paints on a 32-bit DIB section in a fresh
// memory context, which has the default palette: what GDI draws a COLORREF as.
COLORREF PaintedByGdi(COLORREF color) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = ::CreateCompatibleDC(nullptr);
  HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HBRUSH brush = ::CreateSolidBrush(color);
  EXPECT_TRUE(dc != nullptr && bitmap != nullptr && brush != nullptr);
  HGDIOBJ previous = ::SelectObject(dc, bitmap);
  const ::RECT rect{0, 0, 2, 2};
  ::FillRect(dc, &rect, brush);
  ::GdiFlush();
  const std::uint32_t pixel = *static_cast<const std::uint32_t*>(bits);  // 0x00RRGGBB
  ::SelectObject(dc, previous);
  ::DeleteObject(brush);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

// The host's reading of an OLE colour: OleTranslateColor with no palette, and GDI
// painting what it gives; nothing when it refuses the value.
std::optional<COLORREF> HostColor(OLE_COLOR ole) {
  ::COLORREF translated = 0;
  if (FAILED(::OleTranslateColor(ole, nullptr, &translated))) return std::nullopt;
  return PaintedByGdi(static_cast<COLORREF>(translated));
}

TEST(ColorsWin32, EachFormIsWhatTheHostDraws) {
  std::vector<OLE_COLOR> values = {0x00000000, 0x00123456, 0x00FFFFFF, 0x02123456, 0x02FFFFFF,
                                   0x0100FFFF, 0x01000100, 0x010000FF, 0x01FF0003, 0x01123456,
                                   0x01FFFFFF, 0x03000000, 0x7F000000, 0x81000005, 0xFFFFFFFF,
                                   0x8000001F, 0x800000FF};
  // Every entry of the default palette and some past it; every system colour.
  for (std::uint32_t i = 0; i < 24; ++i) values.push_back(0x01000000u | i);
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kSystemColorCount); ++i) {
    values.push_back(0x80000000u | i);
  }
  for (const OLE_COLOR ole : values) {
    SCOPED_TRACE(testing::Message() << "OLE colour 0x" << std::hex << ole);
    const std::optional<COLORREF> host = HostColor(ole);
    COLORREF ours = 0xDEADBEEF;
    ASSERT_EQ(OleTranslateColor(ole, &ours), host.has_value());
    if (host) {
      EXPECT_EQ(ours, *host);
    }
  }
}

}  // namespace
}  // namespace plotvane
