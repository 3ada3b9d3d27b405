// SPDX-License-Identifier: MIT
// OLE colours as callers pass them, and their translation into COLORREF values.
#pragma once

#include <cstdint>

#include "framework/types.h"

namespace plotvane {

using OLE_COLOR = std::uint32_t;

// Translates an OLE colour, with no palette, into the colour GDI draws it in, at the
// moment it is called:
//   0x00BBGGRR         a plain RGB colour, itself;
//   0x01xxiiii         a palette index: GDI draws it as entry iiii of the palette of
//                      the context, the default palette of twenty static colours
//                      (entry 3 is olive, 0x00008080); an index past them draws as
//                      entry 0, black. The byte xx is not looked at, as GDI does not;
//   0x02BBGGRR         palette-relative: its RGB bytes, as a device without a
//                      palette draws it;
//   0x80000000 | index system colour `index` (0-30), the platform's GetSysColor:
//                      the host's own scheme on Windows, the classic one elsewhere.
// Any other value names no colour: false, and *color is left as it was.
bool OleTranslateColor(OLE_COLOR ole, COLORREF* color);

}  // namespace plotvane
