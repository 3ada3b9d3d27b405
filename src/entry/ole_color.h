// OLE colours as callers pass them, and their translation into COLORREF values.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/types.h"

namespace plotvane {

using OLE_COLOR = std::uint32_t;

// The number of system colours, indices 0 to 30.
inline constexpr int kSystemColorCount = 31;

// The default colour of system colour `index`: the classic default scheme of the
// platform's desktop (button faces 212, 208, 200, window white, captions dark blue,
// and so on). Nothing for an index outside 0-30.
std::optional<COLORREF> DefaultSystemColor(int index);

// Translates an OLE colour, with no palette:
//   0x00BBGGRR             a plain RGB colour, itself;
//   0x01xxxxxx, 0x02xxxxxx the palette-index and palette-relative forms, by their
//                          RGB bytes (there is no palette to look an index up in);
//   0x80000000 | index     system colour `index`, from DefaultSystemColor.
// Any other value names no colour: false, and *color is left as it was.
bool OleTranslateColor(OLE_COLOR ole, COLORREF* color);

}  // namespace plotvane
