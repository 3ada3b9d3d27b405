// SPDX-License-Identifier: MIT
// No system here draws pictures: every format the raster does not draw is refused.
#include "gdi/system_bitmap.h"

#include "gdi/dib_bits.h"
#include "gdi/gdi.h"

namespace plotvane {

struct SystemBitmap::Impl {};

SystemBitmap::SystemBitmap(std::unique_ptr<Impl> impl) : m_pImpl(std::move(impl)) {}
SystemBitmap::~SystemBitmap() = default;

std::unique_ptr<SystemBitmap> SystemBitmap::Create(const DeviceFormat& /*format*/, int /*width*/,
                                                   int /*height*/) {
  return nullptr;
}

// Never reached: no bitmap is ever made.
int SystemBitmap::BitsPixel() const { return 0; }
void* SystemBitmap::Handle() const { return nullptr; }
void SystemBitmap::Line(POINT, POINT, int, int, COLORREF) {}
void SystemBitmap::Rectangle(const RECT&, int, int, COLORREF, COLORREF) {}
void SystemBitmap::Ellipse(const RECT&, int, int, COLORREF, COLORREF) {}
void SystemBitmap::Polygon(const POINT*, int, int, int, COLORREF, COLORREF) {}
void SystemBitmap::FillSpan(int, int, int, COLORREF) {}
int SystemBitmap::GetDIBits(std::span<const PALETTEENTRY>, unsigned, unsigned,
                            std::span<std::uint8_t>, BITMAPINFOHEADER*,
                            std::span<std::uint8_t>) const {
  return 0;
}

bool SystemDraws(const DeviceFormat& /*format*/) { return false; }

int SystemPaletteEntries(const DeviceFormat& /*format*/, unsigned /*start*/, unsigned /*count*/,
                         PALETTEENTRY* /*entries*/) {
  return -1;
}

}  // namespace plotvane
