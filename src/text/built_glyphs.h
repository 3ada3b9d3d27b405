// SPDX-License-Identifier: MIT
// The glyphs of the chart's four fonts (cell heights 12 and 15, upright and turned a
// quarter) for the 256 characters of Windows-1252, rendered at build time by
// make_built_glyphs.cpp with the renderer's own GlyphFace and compiled into the
// library as read-only data: a call draws the chart's text without opening the face
// or rendering a glyph, and the first call of a process costs what any other does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/glyph_face.h"

namespace plotvane {

inline constexpr std::array<std::int32_t, 2> kBuiltHeights = {12, 15};
inline constexpr int kBuiltQuarters = 2;
inline constexpr std::size_t kBuiltSetCount = kBuiltHeights.size() * kBuiltQuarters;

// One font: its metrics and its glyphs, indexed by the Windows-1252 byte of the
// character (control characters hold the face's missing glyph).
struct BuiltGlyphSet {
  std::int32_t height = 0;
  std::int32_t quarter = 0;
  SizeMetrics size;
  std::array<Glyph, 256> glyphs;
};

// Defined by the generated source; the masks of every set, one byte a pixel.
extern const std::array<BuiltGlyphSet, kBuiltSetCount> kBuiltGlyphSets;
extern const std::uint8_t kBuiltGlyphMasks[];
extern const std::size_t kBuiltGlyphMasks_size;

// The set of a cell height and quarter turn; null for any other font.
inline const BuiltGlyphSet* FindBuiltGlyphs(std::int32_t height, int quarter) {
  for (const BuiltGlyphSet& set : kBuiltGlyphSets) {
    if (set.height == height && set.quarter == quarter) return &set;
  }
  return nullptr;
}

}  // namespace plotvane
