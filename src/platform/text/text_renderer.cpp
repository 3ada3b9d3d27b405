// The built-in face through FreeType: GDI-compatible metrics, monochrome glyphs, the
// glyphs shared by the whole process and the blitter.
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
// the face's dropout control: a pixel is set or left alone, and a set pixel is
// painted in the text colour. The extent alone decides where a line is placed; an
// upright line's pen then moves by the hinted advances, a turned line's by the
// measured ones, as GDI's do (checked glyph for glyph against GDI's pictures).
#include "platform/text/text_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/text/embedded_face.h"
#include "platform/text/text_encoding.h"
#include "platform/text/text_layout.h"

namespace plotvane {

namespace {

// The cell height a LOGFONT gets when it asks for none (lfHeight 0), as the stock
// font has; and the largest cell drawn (a larger request is drawn at this size).
constexpr std::int32_t kDefaultCellHeight = 16;
constexpr std::int32_t kMaxPixelHeight = 1024;
// The widest and tallest glyph box rasterized: a 1024-pixel em with room for the
// widest glyph and its dropout margin.
constexpr FT_Pos kMaxGlyphPixels = 4 * kMaxPixelHeight;

// a * b / c rounded half up, for non-negative a, b and positive c.
std::int64_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c) {
  return (2 * a * b + c) / (2 * c);
}

std::int64_t Clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return std::min(std::max(v, lo), hi);
}

int SaturateInt(std::int64_t v) {
  return static_cast<int>(Clamp64(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The cell height a LOGFONT asks for, with the default and the limit applied.
std::int32_t CellHeightOf(const LOGFONT& font) {
  const std::int64_t h = font.lfHeight == 0 ? kDefaultCellHeight : font.lfHeight;
  return static_cast<std::int32_t>(Clamp64(h, -kMaxPixelHeight, kMaxPixelHeight));
}

// A glyph as drawn in one orientation, its mask in device orientation.
struct Glyph {
  int advance = 0;  // measured advance along the baseline
  int hinted = 0;   // hinted advance along the baseline
  int left = 0;     // mask's left column right of the pen's device point
  int top = 0;      // mask's top row above the pen's device point
  int width = 0;
  int rows = 0;
  std::vector<std::uint8_t> mask;  // width x rows, 1 where the pixel is set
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

// One FreeType library holding the built-in face, for one thread at a time.
class Face {
 public:
  // Null when FreeType cannot be set up (out of memory).
  static std::unique_ptr<Face> Open() {
    auto face = std::unique_ptr<Face>(new Face);
    return face->m_face != nullptr ? std::move(face) : nullptr;
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face() {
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

  // The glyph of `character` at `ppem`, turned `quarter` quarter turns; a character
  // the face lacks is its .notdef glyph. A glyph FreeType cannot render keeps its
  // advance and draws nothing.
  Glyph Render(char32_t character, std::int32_t ppem, int quarter) {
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

    // Kept as the smallest box of the set pixels, one byte a pixel.
    const auto isSet = [&](unsigned c, unsigned r) {
      return (bits[static_cast<std::size_t>(r) * pitch + c / 8] & (0x80u >> (c % 8))) != 0;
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
    glyph.mask.assign(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.rows), 0);
    for (unsigned r = r0; r < r1; ++r) {
      for (unsigned c = c0; c < c1; ++c) {
        glyph.mask[static_cast<std::size_t>(r - r0) * static_cast<std::size_t>(glyph.width) + (c - c0)] =
            isSet(c, r) ? 1 : 0;
      }
    }
    // Row 0 of the bitmap is its top; FreeType's y axis points up.
    glyph.left = static_cast<int>(left + c0);
    glyph.top = static_cast<int>(top - r0);
    return glyph;
  }

 private:
  Face() {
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

  FT_MemoryRec_ m_memory{};
  FT_Library m_library = nullptr;
  FT_Face m_face = nullptr;
  std::int32_t m_nPpem = 0;
};

// The glyphs of one font: a cell height in one orientation.
struct GlyphSet {
  SizeMetrics size;
  std::unordered_map<char32_t, Glyph> glyphs;
  // The glyphs of characters below U+0100, the bulk of any chart's text, found
  // without hashing (element pointers of an unordered_map stay valid as it grows).
  std::array<const Glyph*, 256> low{};

  const Glyph* Find(char32_t c) const {
    if (c < low.size()) return low[c];
    const auto found = glyphs.find(c);
    return found != glyphs.end() ? &found->second : nullptr;
  }
  const Glyph* Add(char32_t c, Glyph glyph) {
    const Glyph* added = &glyphs.emplace(c, std::move(glyph)).first->second;
    if (c < low.size()) low[c] = added;
    return added;
  }
};

// The characters made ahead for the chart's fonts: the 256 characters of Windows-1252
// (control characters draw the face's missing glyph), so that any text read byte by
// byte, and most Western UTF-8, finds its glyphs made.
std::vector<char32_t> Windows1252Repertoire() {
  std::vector<char32_t> characters;
  for (unsigned byte = 0; byte < 0x100; ++byte) {
    characters.push_back(Windows1252ToUnicode(static_cast<unsigned char>(byte)));
  }
  return characters;
}

// The chart's four fonts: cell heights 12 and 15, upright and turned a quarter. Each
// is made once per process, when it is first asked for, and never changed after.
class SharedGlyphs {
 public:
  static constexpr std::array<std::int32_t, 2> kHeights = {12, 15};
  static constexpr int kQuarters = 2;

  static SharedGlyphs& Get() {
    static SharedGlyphs shared;
    return shared;
  }

  // The set of a cell height and quarter turn; null for other fonts, or when the
  // face could not be set up.
  const GlyphSet* Find(std::int32_t height, int quarter) {
    if (quarter < 0 || quarter >= kQuarters) return nullptr;
    for (std::size_t h = 0; h < kHeights.size(); ++h) {
      if (kHeights[h] != height) continue;
      const std::size_t at = h * kQuarters + static_cast<std::size_t>(quarter);
      std::call_once(m_aOnce[at], [&] { Make(kHeights[h], quarter, &m_aSets[at]); });
      return m_aSets[at].size.ppem > 0 ? &m_aSets[at] : nullptr;
    }
    return nullptr;
  }

 private:
  SharedGlyphs() = default;

  // Leaves `set` without a size (ppem 0) when the face cannot be set up; glyphs that
  // fail for lack of memory are simply not made, and the context makes its own.
  static void Make(std::int32_t height, int quarter, GlyphSet* set) {
    try {
      std::unique_ptr<Face> face = Face::Open();
      SizeMetrics size;
      if (!face || !face->Measure(height, &size)) return;
      const std::vector<char32_t> repertoire = Windows1252Repertoire();
      set->glyphs.reserve(repertoire.size());
      for (const char32_t c : repertoire) set->Add(c, face->Render(c, size.ppem, quarter));
      set->size = size;
    } catch (const std::bad_alloc&) {
      set->glyphs.clear();
      set->low.fill(nullptr);
    }
  }

  std::array<std::once_flag, kHeights.size() * kQuarters> m_aOnce;
  std::array<GlyphSet, kHeights.size() * kQuarters> m_aSets;
};

// The device pixels a line of text may change, and how they are written.
class Canvas {
 public:
  Canvas(CBitmap* bitmap, const Box64& clip, const LineFrame& frame)
      : m_pBitmap(bitmap), m_clip(clip), m_frame(frame),
        m_nBytes(static_cast<std::size_t>(bitmap->BitsPixel() / 8)) {}

  // Fills the line box [u0, u1) x [v0, v1) in `color`.
  void Fill(std::int64_t u0, std::int64_t v0, std::int64_t u1, std::int64_t v1, COLORREF color) {
    const Box64 box = Intersect(m_frame.DeviceBox(u0, v0, u1, v1), m_clip);
    if (box.IsEmpty()) return;
    for (std::int64_t y = box.top; y < box.bottom; ++y) {
      std::uint8_t* p = PixelAt(box.left, y);
      for (std::int64_t x = box.left; x < box.right; ++x, p += m_nBytes) Put(p, color);
    }
  }

  // Sets the pixels of the mask of `glyph` in `color`, its top-left pixel at device
  // (x0, y0).
  void Paint(const Glyph& glyph, std::int64_t x0, std::int64_t y0, COLORREF color) {
    const Box64 box = Intersect(Box64{x0, y0, x0 + glyph.width, y0 + glyph.rows}, m_clip);
    if (box.IsEmpty()) return;
    for (std::int64_t y = box.top; y < box.bottom; ++y) {
      const std::uint8_t* mask = glyph.mask.data() +
                                 static_cast<std::size_t>((y - y0) * glyph.width + (box.left - x0));
      std::uint8_t* p = PixelAt(box.left, y);
      for (std::int64_t x = box.left; x < box.right; ++x, p += m_nBytes, ++mask) {
        if (*mask != 0) Put(p, color);
      }
    }
  }

 private:
  static void Put(std::uint8_t* p, COLORREF color) {
    p[0] = GetBValue(color);
    p[1] = GetGValue(color);
    p[2] = GetRValue(color);
  }
  std::uint8_t* PixelAt(std::int64_t x, std::int64_t y) {
    return m_pBitmap->Row(static_cast<int>(y)) + static_cast<std::size_t>(x) * m_nBytes;
  }

  CBitmap* m_pBitmap;
  Box64 m_clip;
  LineFrame m_frame;
  std::size_t m_nBytes;
};

}  // namespace

// A context's fonts: the shared sets where the font is one of the chart's, and sets
// of its own, rendered from its own face, for everything else.
class TextRenderer::Impl {
 public:
  // The font a LOGFONT draws with, in a quarter turn; null when the face cannot be
  // sized.
  struct Font {
    const GlyphSet* shared = nullptr;
    GlyphSet* own = nullptr;  // made on first use when `shared` lacks a character
    std::int32_t height = 0;
    int quarter = 0;
    const SizeMetrics& Size() const { return shared != nullptr ? shared->size : own->size; }
  };

  bool Resolve(const LOGFONT& font, int quarter, Font* out);
  const Glyph* GlyphOf(Font& font, char32_t character);
  int Advance(Font& font, char32_t character) {
    const Glyph* glyph = GlyphOf(font, character);
    return glyph != nullptr ? glyph->advance : 0;
  }

 private:
  GlyphSet* OwnSet(std::int32_t height, int quarter);

  std::unique_ptr<Face> m_pFace;
  bool m_bFaceFailed = false;
  struct OwnKey {
    std::int32_t height;
    int quarter;
    friend bool operator==(const OwnKey&, const OwnKey&) = default;
  };
  std::vector<std::pair<OwnKey, std::unique_ptr<GlyphSet>>> m_aOwnSets;
};

bool TextRenderer::Impl::Resolve(const LOGFONT& font, int quarter, Font* out) {
  Font resolved;
  resolved.height = CellHeightOf(font);
  resolved.quarter = quarter;
  resolved.shared = SharedGlyphs::Get().Find(resolved.height, quarter);
  if (resolved.shared == nullptr) {
    resolved.own = OwnSet(resolved.height, quarter);
    if (resolved.own == nullptr) return false;
  }
  *out = resolved;
  return true;
}

GlyphSet* TextRenderer::Impl::OwnSet(std::int32_t height, int quarter) {
  const OwnKey key{height, quarter};
  for (const auto& [known, set] : m_aOwnSets) {
    if (known == key) return set.get();
  }
  if (!m_pFace && !m_bFaceFailed) {
    m_pFace = Face::Open();
    m_bFaceFailed = !m_pFace;
  }
  if (!m_pFace) return nullptr;
  auto set = std::make_unique<GlyphSet>();
  if (!m_pFace->Measure(height, &set->size)) return nullptr;
  m_aOwnSets.emplace_back(key, std::move(set));
  return m_aOwnSets.back().second.get();
}

const Glyph* TextRenderer::Impl::GlyphOf(Font& font, char32_t character) {
  if (font.shared != nullptr) {
    if (const Glyph* glyph = font.shared->Find(character)) return glyph;
    if (font.own == nullptr) font.own = OwnSet(font.height, font.quarter);
    if (font.own == nullptr) return nullptr;
  }
  if (const Glyph* glyph = font.own->Find(character)) return glyph;
  return font.own->Add(character, m_pFace->Render(character, font.own->size.ppem, font.quarter));
}

TextRenderer::TextRenderer() : m_pImpl(std::make_unique<Impl>()) {}

TextRenderer::~TextRenderer() = default;

bool TextRenderer::GetTextMetrics(const LOGFONT& font, TEXTMETRIC* metrics) {
  Impl::Font resolved;
  if (!m_pImpl->Resolve(font, 0, &resolved)) return false;
  if (metrics != nullptr) *metrics = resolved.Size().metrics;
  return true;
}

std::optional<SIZE> TextRenderer::GetTextExtent(const LOGFONT& font, std::string_view text) {
  Impl::Font resolved;
  if (!m_pImpl->Resolve(font, 0, &resolved)) return std::nullopt;
  std::int64_t width = 0;
  for (const char32_t c : DecodeText(text)) width += m_pImpl->Advance(resolved, c);
  return SIZE{SaturateInt(width), resolved.Size().metrics.tmHeight};
}

int TextRenderer::DrawText(const LOGFONT& font, std::string_view text, const RECT& rect,
                           unsigned format, const TextPaint& paint, CBitmap* target) {
  if (text.empty()) return 0;
  const int quarter = QuarterTurns(font.lfEscapement);
  Impl::Font resolved;
  if (!m_pImpl->Resolve(font, quarter, &resolved)) return 0;
  const SizeMetrics& size = resolved.Size();

  PrefixedText shown;
  if ((format & DT_NOPREFIX) != 0) {
    shown.text = DecodeText(text);
  } else {
    shown = StripPrefixes(DecodeText(text));
  }
  // The extent sums the measured advances; so does the underline of a prefixed
  // character.
  std::int64_t cx = 0;
  std::int64_t prefixFrom = 0, prefixTo = 0;
  for (std::size_t i = 0; i < shown.text.size(); ++i) {
    const int advance = m_pImpl->Advance(resolved, shown.text[i]);
    if (static_cast<std::int64_t>(i) == shown.underline) {
      prefixFrom = cx;
      prefixTo = cx + advance - 1;
    }
    cx += advance;
  }
  const std::int64_t cy = size.metrics.tmHeight;
  const TextOrigin origin = PlaceText(rect, format, cx, cy);
  const bool aligned = (format & DT_SINGLELINE) != 0 && (format & (DT_VCENTER | DT_BOTTOM)) != 0;
  const int result = aligned ? SaturateInt(origin.y + cy - rect.top) : static_cast<int>(cy);

  if (target == nullptr || (target->BitsPixel() != 24 && target->BitsPixel() != 32)) return result;
  Box64 clip{0, 0, target->Width(), target->Height()};
  if ((format & DT_NOCLIP) == 0) clip = Intersect(clip, Box64{rect.left, rect.top, rect.right, rect.bottom});
  if (clip.IsEmpty()) return result;

  const LineFrame frame{origin, quarter};
  Canvas canvas(target, clip, frame);
  if (paint.opaque) canvas.Fill(0, 0, cx, cy, paint.background);
  // An upright line's pen moves by the hinted advances, a turned line's by the
  // measured ones. Pens only move forward along the line, and no glyph's ink reaches
  // back more than an em or two behind its pen, so once the pen is that far past the
  // clip's far edge nothing later can show: a long text costs what its visible part
  // does.
  std::int64_t farEdge = 0;
  switch (quarter) {
    case 1: farEdge = origin.y - clip.top; break;
    case 2: farEdge = origin.x - clip.left; break;
    case 3: farEdge = clip.bottom - origin.y; break;
    default: farEdge = clip.right - origin.x; break;
  }
  const std::int64_t lastPen = farEdge + 2 * std::int64_t{size.ppem} + 2;
  std::int64_t pen = 0;
  for (const char32_t c : shown.text) {
    if (pen > lastPen) break;
    const Glyph* glyph = m_pImpl->GlyphOf(resolved, c);
    if (glyph == nullptr) continue;
    if (!glyph->mask.empty()) {
      std::int64_t x = 0, y = 0;
      frame.CornerToDevice(pen, size.metrics.tmAscent, &x, &y);
      canvas.Paint(*glyph, x + glyph->left, y - glyph->top, paint.text);
    }
    pen += quarter == 0 ? glyph->hinted : glyph->advance;
  }
  if (font.lfUnderline != 0) {
    canvas.Fill(0, size.underlineTop, cx, std::int64_t{size.underlineTop} + size.underlineRows,
                paint.text);
  }
  if (font.lfStrikeOut != 0) {
    canvas.Fill(0, size.strikeTop, cx, std::int64_t{size.strikeTop} + size.strikeRows,
                paint.text);
  }
  // The underline of a prefixed character is a line from the character's start to
  // one pixel short of its end, drawn upright from the line's origin whatever the
  // line's turn, as GDI draws it.
  if (prefixTo > prefixFrom) {
    Canvas upright(target, clip, LineFrame{origin, 0});
    upright.Fill(prefixFrom, size.underlineTop, prefixTo,
                 std::int64_t{size.underlineTop} + size.underlineRows, paint.text);
  }
  return result;
}

}  // namespace plotvane
