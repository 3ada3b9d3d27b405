// SPDX-License-Identifier: MIT
// The arithmetic of DrawText that needs no font: mnemonic prefixes, where a line of
// text goes in its rectangle, and how a quarter-turned line maps onto the device.
//
// Every coordinate here is 64-bit: a RECT may span the whole int32 range and the text
// may stick out of it, so origin + extent must not overflow.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "gdi/gdi.h"
#include "framework/types.h"

namespace plotvane {

// A half-open box [left, right) x [top, bottom) in device pixels.
struct Box64 {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;
  std::int64_t bottom = 0;
  bool IsEmpty() const { return left >= right || top >= bottom; }
  friend bool operator==(const Box64&, const Box64&) = default;
};

inline Box64 Intersect(const Box64& a, const Box64& b) {
  return Box64{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

// The characters DrawText shows for `text` when prefixes are processed, as GDI reads
// them:
//   - '&' and U+001E (the alphabet prefix) hide themselves and underline the next
//     character shown, unless '&' follows them: then that '&' is shown as itself
//     (so "&&" shows one '&');
//   - U+001F (the katakana prefix) hides itself and the character after it (of a
//     character beyond U+FFFF only the first UTF-16 half, so the second half shows
//     as a missing glyph);
//   - any of the three that ends the text is shown as a character: a text ending in
//     one '&' shows it, a final U+001E or U+001F draws the missing-glyph box.
// Only the last underlined character is kept, as one underline per line is all the
// line carries.
struct PrefixedText {
  std::u32string text;
  std::int64_t underline = -1;  // index in `text`, or -1
};
PrefixedText StripPrefixes(std::u32string_view text);

// Where the top-left corner of the unrotated text cell goes, for a cell of cx by cy
// pixels in `rect` under `format` (DT_CENTER / DT_RIGHT, and with DT_SINGLELINE
// DT_VCENTER / DT_BOTTOM). A rotated line keeps this point as its origin.
struct TextOrigin {
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(const TextOrigin&, const TextOrigin&) = default;
};
inline TextOrigin PlaceText(const RECT& rect, unsigned format, std::int64_t cx, std::int64_t cy) {
  const std::int64_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
  TextOrigin origin{left, top};
  if ((format & DT_RIGHT) != 0) {
    origin.x = right - cx;
  } else if ((format & DT_CENTER) != 0) {
    origin.x = (left + right - cx) / 2;
  }
  // Vertical alignment applies to single-line text only.
  if ((format & DT_SINGLELINE) != 0) {
    if ((format & DT_BOTTOM) != 0) {
      origin.y = bottom - cy;
    } else if ((format & DT_VCENTER) != 0) {
      origin.y = top + (bottom - top) / 2 - cy / 2;
    }
  }
  return origin;
}

// An escapement in tenths of a degree as a number of quarter turns counter-clockwise
// (0..3): the nearest one, since glyph masks are turned by exact pixel transposition.
inline int QuarterTurns(std::int32_t escapement) {
  // Upright, nearly every line, without the divisions.
  if (escapement == 0) return 0;
  std::int64_t tenths = escapement % 3600;
  if (tenths < 0) tenths += 3600;
  return static_cast<int>(((tenths + 450) / 900) % 4);
}

// Maps a point of the unrotated line (u along the baseline from the cell's left edge,
// v down from its top edge) to the device pixel it covers, for the line turned by
// `quarter` quarter turns counter-clockwise about `origin`; and back.
struct LineFrame {
  TextOrigin origin;
  int quarter = 0;

  void ToDevice(std::int64_t u, std::int64_t v, std::int64_t* x, std::int64_t* y) const;
  // The same for a pixel corner rather than a pixel: the device point where the
  // line point (u, v) goes.
  void CornerToDevice(std::int64_t u, std::int64_t v, std::int64_t* x, std::int64_t* y) const;
  void ToLine(std::int64_t x, std::int64_t y, std::int64_t* u, std::int64_t* v) const;
  // The device box covered by the line box [u0, u1) x [v0, v1).
  Box64 DeviceBox(std::int64_t u0, std::int64_t v0, std::int64_t u1, std::int64_t v1) const;
};

}  // namespace plotvane
