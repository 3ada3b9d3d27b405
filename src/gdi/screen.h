// SPDX-License-Identifier: MIT
// The screen this process draws against, and its palettes.
//
// The screen is a description of a pixel format: the system's display where there is
// one (Windows), otherwise a true-colour device of 24 bits without a palette; a test
// may script another one for its thread (os/hooks.h).
#pragma once

#include <span>
#include <vector>

#include "gdi/gdi.h"

namespace plotvane {

class CWnd;

inline constexpr int DEFAULT_PALETTE = 15;

// The pixel format of this thread's screen.
DeviceFormat GetScreenFormat();
// True when a picture of `format` can be drawn: by the raster at 24 and 32 bits
// without a palette, and, on Windows, at any other depth of the display itself, which
// GDI draws (gdi/system_bitmap.h).
bool CanDrawFormat(const DeviceFormat& format);
// The pixel format of the system's display, 24 bits without a palette when there is
// none (screen_format_posix.cpp, screen_format_win32.cpp).
DeviceFormat GetDisplayFormat();

// The screen's context (of the desktop when no window is given), released when it
// goes out of scope.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* window = nullptr);
};

// The stock default palette: the twenty static colours, in order. Stock objects are
// shared and immutable on the platform; here each caller receives its own copy in
// `palette`, since selecting an object records the context in it. False for any other
// stock object.
bool GetStockObject(int object, CPalette* palette);

// The twenty static colours of a palette-based screen: the first ten sit at the start
// of the system palette, the last ten at its end.
std::span<const PALETTEENTRY> StaticColors();

// Copies entries [start, start + count) of the system palette, clipped to its size,
// and returns how many were copied; with no buffer, returns the size of the system
// palette. A device without a palette has none (0). The system palette of an 8-bit
// screen holds the static colours at its ends and black between them; a 4-bit one
// the sixteen standard colours; a 1-bit one black and white.
unsigned GetSystemPaletteEntries(const CDC* dc, unsigned start, unsigned count,
                                 PALETTEENTRY* entries);

// A selection of a palette into a context, undone when the scope ends.
class CPaletteSelection {
 public:
  CPaletteSelection(CDC& dc, CPalette* palette, bool forceBackground);
  ~CPaletteSelection();
  CPaletteSelection(const CPaletteSelection&) = delete;
  CPaletteSelection& operator=(const CPaletteSelection&) = delete;

 private:
  CDC& m_dc;
  CPalette* m_pPrevious;
};

}  // namespace plotvane
