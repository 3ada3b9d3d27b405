// SPDX-License-Identifier: MIT
#include "text/glyph_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

#include "text/embedded_face.h"

namespace plotvane {

namespace {

// The widest and tallest glyph box rasterized: a 1024-pixel em with room for the
// widest glyph and its dropout margin.
constexpr FT_Pos kMaxGlyphPixels = 4 * kMaxPixelHeight;

// a * b / c rounded half up, for non-negative a, b and positive c.
std::int64_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c) {
  return (2 * a * b + c) / (2 * c);
}

// FreeType's allocator for our library instances: the C heap, as FreeType's own
// default is, but set up without reading FREETYPE_PROPERTIES from the environment, so
// that nothing outside the call can change how a glyph is hinted.
void* FtAlloc(FT_Memory, long size) { return std::malloc(static_cast<std::size_t>(size)); }
void FtFree(FT_Memory, void* block) { std::free(block); }
void* FtRealloc(FT_Memory, long, long size, void* block) {
  return std::realloc(block, static_cast<std::size_t>(size));
}

// Transforms taking the upright outline to each quarter turn counter-clockwise
// (FreeType's y axis points up).
constexpr FT_Fixed kOne = 0x10000;
constexpr FT_Matrix kTurns[4] = {
    {kOne, 0, 0, kOne}, {0, -kOne, kOne, 0}, {-kOne, 0, 0, -kOne}, {0, kOne, -kOne, 0}};

}  // namespace

class GlyphFace::Impl {
 public:
  Impl() {
    m_memory.user = nullptr;
    m_memory.alloc = &FtAlloc;
    m_memory.free = &FtFree;
    m_memory.realloc = &FtRealloc;
    if (FT_New_Library(&m_memory, &m_library) != 0) {
      m_library = nullptr;
      return;
    }
    FT_Add_Default_Modules(m_library);
    // The hinting engine of one-bit output, whatever FreeType's build defaults to.
    FT_UInt version = TT_INTERPRETER_VERSION_40;
    FT_Property_Set(m_library, "truetype", "interpreter-version", &version);
    if (FT_New_Memory_Face(m_library, kEmbeddedFace, static_cast<FT_Long>(kEmbeddedFace_size), 0,
                           &m_face) != 0) {
      m_face = nullptr;
      return;
    }
    if (FT_Select_Charmap(m_face, FT_ENCODING_UNICODE) != 0) {
      FT_Done_Face(m_face);
      m_face = nullptr;
    }
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (m_face != nullptr) FT_Done_Face(m_face);
    if (m_library != nullptr) FT_Done_Library(m_library);
  }

  // The metrics of a cell height (negative: pixels per em); false when FreeType
  // cannot size the face.
  bool Measure(std::int32_t height, SizeMetrics* out) {
    const std::int64_t upem = m_face->units_per_EM;
    std::int64_t winAscent = 0, winDescent = 0;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2));
    const bool hasOs2 = os2 != nullptr && os2->version != 0xFFFF;
    if (hasOs2) {
      winAscent = os2->usWinAscent;
      winDescent = os2->usWinDescent;
    }
    if (winAscent + winDescent <= 0) {
      winAscent = std::max<std::int64_t>(m_face->ascender, 0);
      winDescent = std::max<std::int64_t>(-std::int64_t{m_face->descender}, 0);
    }
    const std::int64_t extent = winAscent + winDescent;
    if (extent <= 0 || upem <= 0) return false;

    std::int64_t ppem = 0, ascent = 0, descent = 0;
    if (height > 0) {
      ppem = std::max<std::int64_t>(MulDivRound(height, upem, extent), 1);
      ascent = MulDivRound(winAscent, height, extent);
      descent = height - ascent;
    } else {
      ppem = -std::int64_t{height};
      ascent = MulDivRound(winAscent, ppem, upem);
      descent = MulDivRound(winDescent, ppem, upem);
    }
    ppem = std::min<std::int64_t>(ppem, kMaxPixelHeight);

    SizeMetrics m;
    m.ppem = static_cast<std::int32_t>(ppem);
    TEXTMETRIC& tm = m.metrics;
    tm.tmAscent = static_cast<std::int32_t>(ascent);
    tm.tmDescent = static_cast<std::int32_t>(descent);
    tm.tmHeight = static_cast<std::int32_t>(ascent + descent);
    tm.tmInternalLeading = static_cast<std::int32_t>(ascent + descent - ppem);
    // The line gap beyond what the Windows ascent and descent already hold.
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_HHEA));
    if (hhea != nullptr) {
      const std::int64_t gap = std::int64_t{hhea->Line_Gap} -
                               (extent - (std::int64_t{hhea->Ascender} - hhea->Descender));
      tm.tmExternalLeading = gap > 0 ? static_cast<std::int32_t>(MulDivRound(gap, ppem, upem)) : 0;
    }
    // Underline below the baseline at the face's position, strike-out above it; both
    // at least one row thick.
    const auto scale = [&](std::int64_t units) {
      return MulDivRound(units < 0 ? -units : units, ppem, upem);
    };
    m.underlineTop = static_cast<std::int32_t>(
        ascent + std::max<std::int64_t>(m_face->underline_position < 0 ? scale(m_face->underline_position) : 0, 1));
    m.underlineRows = static_cast<std::int32_t>(std::max<std::int64_t>(scale(m_face->underline_thickness), 1));
    const std::int64_t strikeUnits = hasOs2 && os2->yStrikeoutPosition > 0 ? os2->yStrikeoutPosition : upem / 4;
    m.strikeRows = static_cast<std::int32_t>(std::max<std::int64_t>(hasOs2 ? scale(os2->yStrikeoutSize) : 0, 1));
    m.strikeTop = static_cast<std::int32_t>(ascent - scale(strikeUnits));
    *out = m;
    return true;
  }

  // The glyph of `character` in the font of `size`, turned `quarter` quarter turns,
  // cut to the font's cell; a character the face lacks is its .notdef glyph. A glyph
  // FreeType cannot render keeps its advance and draws nothing.
  Glyph Render(char32_t character, const SizeMetrics& size, int quarter,
               std::vector<std::uint8_t>* masks) {
    const std::int32_t ppem = size.ppem;
    Glyph glyph;
    if (ppem != m_nPpem) {
      if (FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(ppem)) != 0) {
        m_nPpem = 0;
        return glyph;
      }
      m_nPpem = ppem;
    }
    const FT_UInt index = FT_Get_Char_Index(m_face, character);
    FT_Fixed advance = 0;
    if (FT_Get_Advance(m_face, index, FT_LOAD_NO_SCALE, &advance) == 0 && advance > 0) {
      glyph.advance = static_cast<int>(MulDivRound(advance, ppem, m_face->units_per_EM));
    }
    FT_Matrix turn = kTurns[quarter];
    FT_Set_Transform(m_face, quarter == 0 ? nullptr : &turn, nullptr);
    const FT_Error loaded = FT_Load_Glyph(m_face, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP);
    FT_Set_Transform(m_face, nullptr, nullptr);
    if (loaded != 0 || m_face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return glyph;
    if (quarter == 0) glyph.hinted = static_cast<int>((m_face->glyph->advance.x + 32) >> 6);
    // Rasterized into a box one pixel wider than the outline on every side: the
    // dropout control of thin strokes may set a pixel whose centre lies just outside
    // the outline (the ring of a small degree sign), and FreeType's own glyph bitmap,
    // rounded to the outline's box, would cut that pixel off.
    FT_Outline& outline = m_face->glyph->outline;
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    const FT_Pos left = (box.xMin >> 6) - 1, bottom = (box.yMin >> 6) - 1;
    const FT_Pos right = ((box.xMax + 63) >> 6) + 1, top = ((box.yMax + 63) >> 6) + 1;
    if (right - left > kMaxGlyphPixels || top - bottom > kMaxGlyphPixels) return glyph;
    const auto width = static_cast<unsigned>(right - left), rows = static_cast<unsigned>(top - bottom);
    const unsigned pitch = (width + 7) / 8;
    std::vector<unsigned char> bits(static_cast<std::size_t>(pitch) * rows, 0);
    FT_Bitmap bitmap{};
    bitmap.width = width;
    bitmap.rows = rows;
    bitmap.pitch = static_cast<int>(pitch);
    bitmap.buffer = bits.data();
    bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    bitmap.num_grays = 2;
    FT_Outline_Translate(&outline, -left * 64, -bottom * 64);
    if (FT_Outline_Get_Bitmap(m_library, &outline, &bitmap) != 0) return glyph;

    // The pixel of column c and row r lies (dx, dy) device pixels right of and below
    // the pen's device point, which sits tmAscent below the top of the cell (in the
    // cell's own orientation); it is drawn when it falls within the cell's height.
    const std::int64_t ascent = size.metrics.tmAscent, cell = size.metrics.tmHeight;
    const auto inCell = [&](unsigned c, unsigned r) {
      const std::int64_t dx = left + std::int64_t{c}, dy = std::int64_t{r} - top;
      std::int64_t v = 0;  // rows below the cell's top edge
      switch (quarter) {
        case 1: v = ascent + dx; break;
        case 2: v = ascent - 1 - dy; break;
        case 3: v = ascent - 1 - dx; break;
        default: v = ascent + dy; break;
      }
      return v >= 0 && v < cell;
    };
    // Kept as the smallest box of the pixels drawn, one byte a pixel.
    const auto isSet = [&](unsigned c, unsigned r) {
      return (bits[static_cast<std::size_t>(r) * pitch + c / 8] & (0x80u >> (c % 8))) != 0 &&
             inCell(c, r);
    };
    unsigned c0 = width, r0 = rows, c1 = 0, r1 = 0;
    for (unsigned r = 0; r < rows; ++r) {
      for (unsigned c = 0; c < width; ++c) {
        if (!isSet(c, r)) continue;
        c0 = std::min(c0, c), r0 = std::min(r0, r), c1 = std::max(c1, c + 1), r1 = std::max(r1, r + 1);
      }
    }
    if (c0 >= c1) return glyph;
    glyph.width = static_cast<int>(c1 - c0);
    glyph.rows = static_cast<int>(r1 - r0);
    // Offsets are 32-bit: a set never holds 4 GiB of masks, but one that would is out of memory.
    if (masks->size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    glyph.mask = static_cast<std::uint32_t>(masks->size());
    for (unsigned r = r0; r < r1; ++r) {
      for (unsigned c = c0; c < c1; ++c) masks->push_back(isSet(c, r) ? 1 : 0);
    }
    // Row 0 of the bitmap is its top; FreeType's y axis points up.
    glyph.left = static_cast<int>(left + c0);
    glyph.top = static_cast<int>(top - r0);
    return glyph;
  }

 public:
  FT_MemoryRec_ m_memory{};
  FT_Library m_library = nullptr;
  FT_Face m_face = nullptr;
  std::int32_t m_nPpem = 0;
};


std::unique_ptr<GlyphFace> GlyphFace::Open() {
  auto impl = std::make_unique<Impl>();
  if (impl->m_face == nullptr) return nullptr;
  return std::unique_ptr<GlyphFace>(new GlyphFace(std::move(impl)));
}

GlyphFace::GlyphFace(std::unique_ptr<Impl> impl) : m_pImpl(std::move(impl)) {}

GlyphFace::~GlyphFace() = default;

bool GlyphFace::Measure(std::int32_t height, SizeMetrics* out) { return m_pImpl->Measure(height, out); }

Glyph GlyphFace::Render(char32_t character, const SizeMetrics& size, int quarter,
                        std::vector<std::uint8_t>* masks) {
  return m_pImpl->Render(character, size, quarter, masks);
}

}  // namespace plotvane
