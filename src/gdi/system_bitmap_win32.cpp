// SPDX-License-Identifier: MIT
// Bitmaps drawn by Windows' GDI, for the display formats the raster does not draw.
//
// 1. The bitmap is CreateCompatibleBitmap of the display's context, so it has the
//    display's format; a memory context of its own draws into it.
// 2. A primitive selects the bitmap, a pen and a brush made for it, draws, and puts
//    back what it replaced. Pens and brushes are kept while the next primitive asks
//    for the same ones.
// 3. GetDIBits runs on the display's context with the picture's palette selected and
//    realised, as the capture asks, so the colour table is the system's.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "gdi/dib_bits.h"
#include "gdi/gdi.h"
#include "gdi/system_bitmap.h"
#include "gdi/screen.h"
#include "os/win32.h"
#include "gdi/gdi_selection_win32.h"

namespace plotvane {

namespace {

unsigned BitCount(const DeviceFormat& format) {
  return static_cast<unsigned>(format.planes) * format.bitsPixel;
}

bool RasterFormat(const DeviceFormat& format) {
  const unsigned bits = BitCount(format);
  return !format.palette && (bits == 24 || bits == 32);
}

// The display's context, released when the scope ends.
class CDisplayContext {
 public:
  CDisplayContext() : m_hDC(::GetDC(nullptr)) {}
  ~CDisplayContext() {
    if (m_hDC != nullptr) ::ReleaseDC(nullptr, m_hDC);
  }
  CDisplayContext(const CDisplayContext&) = delete;
  CDisplayContext& operator=(const CDisplayContext&) = delete;
  HDC Get() const { return m_hDC; }

 private:
  HDC m_hDC;
};

// A GDI object deleted when the scope ends.
template <typename Handle>
class CObjectOwner {
 public:
  CObjectOwner() = default;
  explicit CObjectOwner(Handle handle) : m_hObject(handle) {}
  ~CObjectOwner() { Reset(nullptr); }
  CObjectOwner(const CObjectOwner&) = delete;
  CObjectOwner& operator=(const CObjectOwner&) = delete;
  Handle Get() const { return m_hObject; }
  void Reset(Handle handle) {
    if (m_hObject != nullptr) ::DeleteObject(m_hObject);
    m_hObject = handle;
  }

 private:
  Handle m_hObject = nullptr;
};

// A palette of `entries`, selected into `dc` in the foreground and realised for a
// scope; nothing when there are no entries.
class CRealisedPalette {
 public:
  CRealisedPalette(HDC dc, std::span<const PALETTEENTRY> entries) : m_hDC(dc) {
    if (entries.empty() || entries.size() > 256) return;
    std::vector<std::uint8_t> storage(sizeof(LOGPALETTE) + entries.size() * sizeof(::PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      logical->palPalEntry[i] = ::PALETTEENTRY{entries[i].peRed, entries[i].peGreen,
                                               entries[i].peBlue, entries[i].peFlags};
    }
    m_palette.Reset(::CreatePalette(logical));
    if (m_palette.Get() == nullptr) return;
    m_hPrevious = ::SelectPalette(dc, m_palette.Get(), FALSE);
    ::RealizePalette(dc);
  }
  ~CRealisedPalette() {
    if (m_hPrevious != nullptr) {
      ::SelectPalette(m_hDC, m_hPrevious, FALSE);
      ::RealizePalette(m_hDC);
    }
  }
  CRealisedPalette(const CRealisedPalette&) = delete;
  CRealisedPalette& operator=(const CRealisedPalette&) = delete;

 private:
  HDC m_hDC;
  CObjectOwner<HPALETTE> m_palette;
  HPALETTE m_hPrevious = nullptr;
};

}  // namespace

struct SystemBitmap::Impl {
  HDC dc = nullptr;
  CObjectOwner<HBITMAP> bitmap;
  int bitsPixel = 0;
  // The pen and brush of the last primitive, kept for the next one.
  CObjectOwner<HPEN> pen;
  int penStyle = -1;
  int penWidth = -1;
  COLORREF penColor = 0;
  CObjectOwner<HBRUSH> brush;
  COLORREF brushColor = 0;

  ~Impl() {
    // The context goes first: it may not hold the pen or brush, but it must not
    // outlive what it could hold either.
    if (dc != nullptr) ::DeleteDC(dc);
  }

  HPEN Pen(int style, int width, COLORREF color) {
    if (pen.Get() == nullptr || style != penStyle || width != penWidth || color != penColor) {
      pen.Reset(::CreatePen(style, width, color));
      penStyle = style;
      penWidth = width;
      penColor = color;
    }
    return pen.Get();
  }
  HBRUSH Brush(COLORREF color) {
    if (brush.Get() == nullptr || color != brushColor) {
      brush.Reset(::CreateSolidBrush(color));
      brushColor = color;
    }
    return brush.Get();
  }
};

namespace {

// The bitmap, a pen and a brush selected into the bitmap's context while one
// primitive draws. Drawing is flushed before the bitmap leaves the context.
class CPrimitiveScope {
 public:
  CPrimitiveScope(SystemBitmap::Impl& impl, HPEN pen, HBRUSH brush)
      : m_bitmap(impl.dc, impl.bitmap.Get()),
        m_pen(impl.dc, pen),
        m_brush(impl.dc, brush),
        m_hDC(impl.dc) {}
  ~CPrimitiveScope() { ::GdiFlush(); }
  CPrimitiveScope(const CPrimitiveScope&) = delete;
  CPrimitiveScope& operator=(const CPrimitiveScope&) = delete;
  bool Ready() const { return m_bitmap.Selected() && m_pen.Selected() && m_brush.Selected(); }
  HDC Context() const { return m_hDC; }

 private:
  CSelection m_bitmap;
  CSelection m_pen;
  CSelection m_brush;
  HDC m_hDC;
};

}  // namespace

SystemBitmap::SystemBitmap(std::unique_ptr<Impl> impl) : m_pImpl(std::move(impl)) {}
SystemBitmap::~SystemBitmap() = default;

std::unique_ptr<SystemBitmap> SystemBitmap::Create(const DeviceFormat& format, int width,
                                                   int height) {
  if (width <= 0 || height <= 0 || !SystemDraws(format)) return nullptr;
  auto impl = std::make_unique<Impl>();
  {
    CDisplayContext display;
    if (display.Get() == nullptr) return nullptr;
    impl->bitmap.Reset(::CreateCompatibleBitmap(display.Get(), width, height));
  }
  if (impl->bitmap.Get() == nullptr) return nullptr;
  ::BITMAP info{};
  if (::GetObjectW(impl->bitmap.Get(), sizeof info, &info) == 0) return nullptr;
  impl->bitsPixel = info.bmPlanes * info.bmBitsPixel;
  // The display's mode changed since the format was read: the picture was sized for
  // the other depth, so no bitmap is made.
  if (impl->bitsPixel != static_cast<int>(BitCount(format))) return nullptr;
  impl->dc = ::CreateCompatibleDC(nullptr);
  if (impl->dc == nullptr) return nullptr;
  // A new bitmap's pixels are undefined until drawn; the raster's start out black,
  // and so do these.
  {
    CPrimitiveScope scope(*impl, static_cast<HPEN>(::GetStockObject(NULL_PEN)),
                          static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    if (!scope.Ready()) return nullptr;
    ::PatBlt(scope.Context(), 0, 0, width, height, BLACKNESS);
  }
  return std::unique_ptr<SystemBitmap>(new SystemBitmap(std::move(impl)));
}

int SystemBitmap::BitsPixel() const { return m_pImpl->bitsPixel; }

void* SystemBitmap::Handle() const { return m_pImpl->bitmap.Get(); }

void SystemBitmap::Line(POINT from, POINT to, int penStyle, int penWidth, COLORREF penColor) {
  CPrimitiveScope scope(*m_pImpl, m_pImpl->Pen(penStyle, penWidth, penColor),
                        static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH)));
  if (!scope.Ready()) return;
  ::MoveToEx(scope.Context(), from.x, from.y, nullptr);
  ::LineTo(scope.Context(), to.x, to.y);
}

void SystemBitmap::Rectangle(const RECT& box, int penStyle, int penWidth, COLORREF penColor,
                             COLORREF brush) {
  CPrimitiveScope scope(*m_pImpl, m_pImpl->Pen(penStyle, penWidth, penColor),
                        m_pImpl->Brush(brush));
  if (!scope.Ready()) return;
  ::Rectangle(scope.Context(), box.left, box.top, box.right, box.bottom);
}

void SystemBitmap::Ellipse(const RECT& box, int penStyle, int penWidth, COLORREF penColor,
                           COLORREF brush) {
  CPrimitiveScope scope(*m_pImpl, m_pImpl->Pen(penStyle, penWidth, penColor),
                        m_pImpl->Brush(brush));
  if (!scope.Ready()) return;
  ::Ellipse(scope.Context(), box.left, box.top, box.right, box.bottom);
}

void SystemBitmap::Polygon(const POINT* points, int count, int penStyle, int penWidth,
                           COLORREF penColor, COLORREF brush) {
  if (points == nullptr || count < 1) return;
  std::vector<::POINT> system(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < system.size(); ++i) system[i] = ::POINT{points[i].x, points[i].y};
  CPrimitiveScope scope(*m_pImpl, m_pImpl->Pen(penStyle, penWidth, penColor),
                        m_pImpl->Brush(brush));
  if (!scope.Ready()) return;
  ::Polygon(scope.Context(), system.data(), count);
}

void SystemBitmap::FillSpan(int y, int x0, int x1, COLORREF color) {
  if (x0 >= x1) return;
  CPrimitiveScope scope(*m_pImpl, static_cast<HPEN>(::GetStockObject(NULL_PEN)),
                        m_pImpl->Brush(color));
  if (!scope.Ready()) return;
  const ::RECT row{x0, y, x1, y + 1};
  ::FillRect(scope.Context(), &row, m_pImpl->Brush(color));
}

int SystemBitmap::GetDIBits(std::span<const PALETTEENTRY> palette, unsigned start, unsigned count,
                            std::span<std::uint8_t> bits, BITMAPINFOHEADER* header,
                            std::span<std::uint8_t> colorTable) const {
  if (header == nullptr) return 0;
  const unsigned bitCount = header->biBitCount;
  const std::size_t entries = bitCount <= 8 ? std::size_t{1} << bitCount : 0;
  if (colorTable.size() < 4 * entries) return 0;
  const std::uint64_t stride =
      DibStride(static_cast<std::uint64_t>(header->biWidth < 0 ? 0 : header->biWidth), bitCount);
  if (bits.data() != nullptr && bits.size() < stride * count) return 0;

  // BITMAPINFO with room for a full colour table after the header.
  struct {
    ::BITMAPINFOHEADER header;
    ::RGBQUAD table[256];
  } info{};
  info.header.biSize = sizeof(::BITMAPINFOHEADER);
  info.header.biWidth = header->biWidth;
  info.header.biHeight = header->biHeight;
  info.header.biPlanes = header->biPlanes;
  info.header.biBitCount = header->biBitCount;
  info.header.biCompression = header->biCompression;
  info.header.biSizeImage = header->biSizeImage;
  info.header.biXPelsPerMeter = header->biXPelsPerMeter;
  info.header.biYPelsPerMeter = header->biYPelsPerMeter;
  info.header.biClrUsed = header->biClrUsed;
  info.header.biClrImportant = header->biClrImportant;

  CDisplayContext display;
  if (display.Get() == nullptr) return 0;
  int rows = 0;
  {
    CRealisedPalette realised(display.Get(), palette);
    rows = ::GetDIBits(display.Get(), m_pImpl->bitmap.Get(), start, count,
                       bits.data() != nullptr ? bits.data() : nullptr,
                       reinterpret_cast<::BITMAPINFO*>(&info), DIB_RGB_COLORS);
  }
  if (rows <= 0) return 0;
  header->biSizeImage = info.header.biSizeImage;
  header->biClrUsed = info.header.biClrUsed;
  header->biClrImportant = info.header.biClrImportant;
  for (std::size_t i = 0; i < entries; ++i) {
    colorTable[4 * i] = info.table[i].rgbBlue;
    colorTable[4 * i + 1] = info.table[i].rgbGreen;
    colorTable[4 * i + 2] = info.table[i].rgbRed;
    colorTable[4 * i + 3] = 0;
  }
  return rows;
}

bool SystemDraws(const DeviceFormat& format) {
  if (RasterFormat(format)) return false;
  const DeviceFormat display = GetDisplayFormat();
  return display.planes == format.planes && display.bitsPixel == format.bitsPixel &&
         display.palette == format.palette;
}

int SystemPaletteEntries(const DeviceFormat& format, unsigned start, unsigned count,
                         PALETTEENTRY* entries) {
  if (!SystemDraws(format)) return -1;
  CDisplayContext display;
  if (display.Get() == nullptr) return 0;
  if (entries == nullptr) return static_cast<int>(::GetSystemPaletteEntries(display.Get(), 0, 0, nullptr));
  std::vector<::PALETTEENTRY> system(count);
  const UINT copied = ::GetSystemPaletteEntries(display.Get(), start, count, system.data());
  for (UINT i = 0; i < copied && i < count; ++i) {
    entries[i] = PALETTEENTRY{system[i].peRed, system[i].peGreen, system[i].peBlue,
                              system[i].peFlags};
  }
  return static_cast<int>(std::min<UINT>(copied, count));
}

}  // namespace plotvane
