// SPDX-License-Identifier: MIT
#include "entry/ole_color.h"

#include <cstddef>
#include <span>

#include "gdi/screen.h"
#include "framework/system_colors.h"

namespace plotvane {

namespace {

// Entry `index` of the default palette, as GDI draws a palette index with it.
COLORREF DefaultPaletteColor(std::uint32_t index) {
  const std::span<const PALETTEENTRY> palette = StaticColors();
  const PALETTEENTRY& entry = palette[index < palette.size() ? index : 0];
  return RGB(entry.peRed, entry.peGreen, entry.peBlue);
}

}  // namespace

bool OleTranslateColor(OLE_COLOR ole, COLORREF* color) {
  const std::uint32_t form = ole >> 24;
  const std::uint32_t low = ole & 0x00FFFFFFu;
  switch (form) {
    case 0x00:
    case 0x02: *color = low; return true;
    case 0x01: *color = DefaultPaletteColor(low & 0xFFFFu); return true;
    case 0x80:
      if (low >= static_cast<std::uint32_t>(kSystemColorCount)) return false;
      *color = GetSysColor(static_cast<int>(low));
      return true;
    default: return false;
  }
}

}  // namespace plotvane
