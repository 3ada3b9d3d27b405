// SPDX-License-Identifier: MIT
// The built-in face through FreeType: GDI-compatible metrics and monochrome glyphs.
// Used by the text renderer for what it renders itself, and at build time by the
// program that makes the chart fonts' glyphs ahead (make_built_glyphs.cpp), so that
// both come from the very same code.
//
// Metrics follow GDI's rules for a TrueType face (checked against GDI's own figures
// for "Arial" at cell heights 12 and 15, drawn with this face):
//   - a positive lfHeight is the cell height; the em is scaled so that usWinAscent +
//     usWinDescent fills the cell, and rounded to whole pixels per em (ppem);
//     a negative lfHeight is the ppem itself;
//   - tmAscent is usWinAscent scaled to the cell and rounded, tmDescent the rest;
//     tmInternalLeading = cell - ppem;
//   - a measured advance is the unhinted design advance scaled to the integer ppem
//     and rounded, per glyph; an extent is the plain sum of those (no kerning).
//
// Glyphs are hinted at the integer ppem by the TrueType interpreter (version 40, for
// one-bit output) in the orientation they are drawn in, and rendered monochrome with
// the face's dropout control: a pixel is set or left alone. A glyph keeps only its
// pixels inside the cell, as GDI draws them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gdi/gdi.h"

namespace plotvane {

// The largest cell drawn (a larger request is drawn at this size).
inline constexpr std::int32_t kMaxPixelHeight = 1024;

// A glyph as drawn in one orientation, its mask in device orientation. The mask is
// `width` x `rows` bytes, 1 where the pixel is set, at offset `mask` of the mask
// bytes of the set holding the glyph (an offset, so that sets made ahead are plain
// read-only data).
struct Glyph {
  std::int32_t advance = 0;  // measured advance along the baseline
  std::int32_t hinted = 0;   // hinted advance along the baseline
  std::int32_t left = 0;     // mask's left column right of the pen's device point
  std::int32_t top = 0;      // mask's top row above the pen's device point
  std::int32_t width = 0;
  std::int32_t rows = 0;
  std::uint32_t mask = 0;
};

// The face sized for one cell height.
struct SizeMetrics {
  std::int32_t ppem = 0;
  TEXTMETRIC metrics;
  // Decoration bars, in rows below the cell top.
  std::int32_t underlineTop = 0;
  std::int32_t underlineRows = 1;
  std::int32_t strikeTop = 0;
  std::int32_t strikeRows = 1;
};

// One FreeType library holding the built-in face, for one thread at a time.
class GlyphFace {
 public:
  // Null when FreeType cannot be set up (out of memory).
  static std::unique_ptr<GlyphFace> Open();
  GlyphFace(const GlyphFace&) = delete;
  GlyphFace& operator=(const GlyphFace&) = delete;
  ~GlyphFace();

  // The metrics of a cell height (negative: pixels per em); false when FreeType
  // cannot size the face.
  bool Measure(std::int32_t height, SizeMetrics* out);

  // The glyph of `character` in the font `size` measured, turned `quarter` quarter
  // turns counter-clockwise, its mask appended to `masks`; a character the face lacks
  // is its .notdef glyph. The mask holds only the pixels inside the font's cell (from
  // tmAscent above the baseline to tmDescent below it), as GDI draws no glyph pixel
  // outside it: the accents of capitals and the tails of descenders that stick out
  // of the cell are cut off. A glyph FreeType cannot render keeps its advance and
  // draws nothing. Throws std::bad_alloc when `masks` cannot grow.
  Glyph Render(char32_t character, const SizeMetrics& size, int quarter,
               std::vector<std::uint8_t>* masks);

 private:
  class Impl;
  explicit GlyphFace(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_pImpl;
};

}  // namespace plotvane
