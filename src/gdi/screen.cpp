// SPDX-License-Identifier: MIT
#include "gdi/screen.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "gdi/system_bitmap.h"
#include "os/hooks.h"

namespace plotvane {

namespace {

// Chooses the pixel format a screen context is created with and answers palette queries against a
// context's format. GetSystemPaletteEntries asks the system first and otherwise builds a palette
// from the format's depth. One constant table of static colours supplies both the stock palette
// and the two ends of the built 256-entry palette. CPaletteSelection ties a palette selection to a
// scope.
constexpr PALETTEENTRY Entry(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return PALETTEENTRY{r, g, b, 0};
}

// The sixteen colours of a 4-bit display, in their standard order.
std::vector<PALETTEENTRY> SixteenColors() {
  return {Entry(0, 0, 0),       Entry(128, 0, 0),   Entry(0, 128, 0),   Entry(128, 128, 0),
          Entry(0, 0, 128),     Entry(128, 0, 128), Entry(0, 128, 128), Entry(192, 192, 192),
          Entry(128, 128, 128), Entry(255, 0, 0),   Entry(0, 255, 0),   Entry(255, 255, 0),
          Entry(0, 0, 255),     Entry(255, 0, 255), Entry(0, 255, 255), Entry(255, 255, 255)};
}

// Depth is planes times bits per pixel, so 4 planes of 1 bit give the sixteen colours just as 1
// plane of 4 bits does. An empty result means no palette, which also covers palette formats of
// other depths.
std::vector<PALETTEENTRY> SystemPalette(const DeviceFormat& format) {
  if (!format.palette) return {};
  const unsigned bits = static_cast<unsigned>(format.planes) * format.bitsPixel;
  if (bits == 1) return {Entry(0, 0, 0), Entry(255, 255, 255)};
  if (bits == 4) return SixteenColors();
  if (bits != 8) return {};
  std::vector<PALETTEENTRY> entries(256, Entry(0, 0, 0));
  const std::span<const PALETTEENTRY> statics = StaticColors();
  std::copy(statics.begin(), statics.begin() + 10, entries.begin());
  // The static colours land at indices 0 to 9 and 246 to 255; indices 10 to 245 stay black.
  std::copy(statics.begin() + 10, statics.end(), entries.end() - 10);
  return entries;
}

}  // namespace

DeviceFormat GetScreenFormat() {
  DeviceFormat format;
  return hooks::ScreenFormat(&format) ? format : GetDisplayFormat();
}

bool CanDrawFormat(const DeviceFormat& format) {
  const unsigned bits = static_cast<unsigned>(format.planes) * format.bitsPixel;
  return (!format.palette && (bits == 24 || bits == 32)) || SystemDraws(format);
}

CClientDC::CClientDC(CWnd* /*window*/) { CreateScreenDC(GetScreenFormat()); }

std::span<const PALETTEENTRY> StaticColors() {
  // Static storage keeps the returned span valid after the call.
  static constexpr std::array<PALETTEENTRY, 20> kStatics = {
      Entry(0, 0, 0),       Entry(128, 0, 0),     Entry(0, 128, 0),     Entry(128, 128, 0),
      Entry(0, 0, 128),     Entry(128, 0, 128),   Entry(0, 128, 128),   Entry(192, 192, 192),
      Entry(192, 220, 192), Entry(166, 202, 240), Entry(255, 251, 240), Entry(160, 160, 164),
      Entry(128, 128, 128), Entry(255, 0, 0),     Entry(0, 255, 0),     Entry(255, 255, 0),
      Entry(0, 0, 255),     Entry(255, 0, 255),   Entry(0, 255, 255),   Entry(255, 255, 255)};
  return kStatics;
}

bool GetStockObject(int object, CPalette* palette) {
  if (object != DEFAULT_PALETTE || palette == nullptr) return false;
  const std::span<const PALETTEENTRY> statics = StaticColors();
  return palette->CreatePalette(0x300, std::vector<PALETTEENTRY>(statics.begin(), statics.end()));
}

unsigned GetSystemPaletteEntries(const CDC* dc, unsigned start, unsigned count,
                                 PALETTEENTRY* entries) {
  if (dc == nullptr) return 0;
  // The display that the system draws for has a system palette of its own.
  if (const int copied = SystemPaletteEntries(dc->GetFormat(), start, count, entries); copied >= 0) {
    return static_cast<unsigned>(copied);
  }
  // Reached only when the system reported a negative count, meaning it does not draw this format.
  const std::vector<PALETTEENTRY> system = SystemPalette(dc->GetFormat());
  const auto size = static_cast<unsigned>(system.size());
  // Without a buffer the full size is returned, whatever start and count are.
  if (entries == nullptr) return size;
  if (start >= size) return 0;
  // The check above keeps the subtraction from wrapping, and start + count is never formed, so a
  // huge count cannot overflow. With size 256, start 250 and count 20, 6 entries are copied.
  const unsigned copied = std::min(count, size - start);
  std::copy_n(system.begin() + static_cast<std::ptrdiff_t>(start), copied, entries);
  return copied;
}

// The context is held by reference and must outlive this object, as must a previous palette that
// is to be selected again.
CPaletteSelection::CPaletteSelection(CDC& dc, CPalette* palette, bool forceBackground)
    : m_dc(dc), m_pPrevious(dc.SelectPalette(palette, forceBackground)) {}

CPaletteSelection::~CPaletteSelection() {
  // A context that had no palette keeps this one until the palette or the context is
  // destroyed, whichever comes first; either drops the selection.
  if (m_pPrevious != nullptr) m_dc.SelectPalette(m_pPrevious, false);
}

}  // namespace plotvane
