// FreeType faces, GDI-compatible metrics, the glyph cache and the glyph blitter.
//
// Metrics follow GDI's rules for a TrueType face (checked against GDI's own figures
// for "Arial" at cell heights 12 and 15, resolved to Liberation Sans):
//   - a positive lfHeight is the cell height; the em is scaled so that usWinAscent +
//     usWinDescent fills the cell, and rounded to whole pixels per em (ppem);
//     a negative lfHeight is the ppem itself;
//   - tmAscent is usWinAscent scaled to the cell and rounded, tmDescent the rest;
//     tmInternalLeading = cell - ppem;
//   - a measured advance is the unhinted design advance scaled to the integer ppem
//     and rounded, per glyph; an extent is the plain sum of those (no kerning).
//
// Drawing differs from measuring as GDI's does. Glyphs are hinted at the integer
// ppem with full TrueType hinting for one-bit output, in the orientation they are
// drawn in (a turned line is hinted turned, not turned after hinting). An upright
// line's pen moves by each glyph's hinted advance, so it can be drawn a pixel or two
// shorter or longer than its extent; a turned line's pen moves by the measured
// advances. The extent alone decides where a line is placed.
//
// GLYPH-GREY: a glyph mask is grey, built from two renderings of the same hinted
// outline. The pixels GDI's one-bit rule lights (pixel centre inside the outline)
// carry at least kLitCoverage; around them the grey coverage is kept where it is
// kFringeCoverage or more and dropped below. So every pixel GDI draws is drawn, and
// the anti-aliased fringe never strays further than a strong partial pixel beyond
// GDI's ink: a faint fringe would show as ink of its own where a clip edge hides
// the glyph it belongs to.
#include "platform/text/text_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_GLYPH_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "platform/text/text_layout.h"

namespace plotvane {

namespace {

// The cell height a LOGFONT gets when it asks for none (lfHeight 0), as the stock
// font has; and the largest cell drawn, which bounds the glyph cache (a larger
// request is drawn at this size).
constexpr std::int32_t kDefaultCellHeight = 16;
constexpr std::int32_t kMaxPixelHeight = 1024;
// GLYPH-GREY levels, of 255.
constexpr unsigned kLitCoverage = 160;
constexpr unsigned kFringeCoverage = 100;
// The face a LOGFONT without a face name gets.
constexpr const char* kDefaultFace = "Arial";

struct LibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;

struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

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

// What of a LOGFONT decides the face and its size.
struct FontKey {
  std::string face;
  std::int32_t height = 0;  // lfHeight with the default and the limit applied
  std::int32_t weight = FW_NORMAL;
  bool italic = false;
  friend bool operator==(const FontKey&, const FontKey&) = default;
};

FontKey MakeKey(const LOGFONT& font) {
  FontKey key;
  key.face = font.lfFaceName.empty() ? kDefaultFace : font.lfFaceName;
  const std::int64_t h = font.lfHeight == 0 ? kDefaultCellHeight : font.lfHeight;
  key.height = static_cast<std::int32_t>(Clamp64(h, -kMaxPixelHeight, kMaxPixelHeight));
  key.weight = font.lfWeight <= 0 ? FW_NORMAL : font.lfWeight;
  key.italic = font.lfItalic != 0;
  return key;
}

// A glyph as drawn in one orientation: its mask in device orientation.
struct Glyph {
  bool loaded = false;
  int advance = 0;  // hinted advance along the baseline
  int left = 0;     // mask's left column right of the pen's device point
  int top = 0;      // mask's top row above the pen's device point
  int width = 0;
  int rows = 0;
  std::vector<std::uint8_t> coverage;  // width x rows, 0 (none) .. 255 (full)
};
using GlyphSet = std::array<Glyph, 256>;

// One face at one cell height.
struct SizedFont {
  FT_Size size = nullptr;  // owned by the face
  std::int32_t ppem = 0;
  std::int64_t upem = 0;
  bool symbol = false;  // the face is mapped by the symbol charmap
  TEXTMETRIC metrics;
  // The glyph index and measured advance of each byte value, looked up when the byte
  // is first met: a chart uses a few dozen of them.
  std::array<int, 256> advances{};
  std::array<FT_UInt, 256> glyphIndex{};
  std::array<bool, 256> known{};
  std::array<std::unique_ptr<GlyphSet>, 4> glyphs;  // per quarter turn, made on first use
  // Decoration bars, in rows below the cell top.
  std::int32_t underlineTop = 0;
  std::int32_t underlineRows = 1;
  std::int32_t strikeTop = 0;
  std::int32_t strikeRows = 1;

  void Know(unsigned char ch) {
    if (known[ch]) return;
    known[ch] = true;
    FT_Face face = size->face;
    const FT_ULong code = symbol ? 0xF000u | ch : AnsiToUnicode(ch);
    const FT_UInt index = FT_Get_Char_Index(face, code);
    glyphIndex[ch] = index;
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance) == 0 && advance > 0) {
      advances[ch] = static_cast<int>(MulDivRound(advance, ppem, upem));
    }
  }
  int Advance(unsigned char ch) {
    Know(ch);
    return advances[ch];
  }
  FT_UInt GlyphIndex(unsigned char ch) {
    Know(ch);
    return glyphIndex[ch];
  }
};

struct OpenFace {
  FontFile file;
  FacePtr face;
  std::vector<std::pair<std::int32_t, std::unique_ptr<SizedFont>>> sizes;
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
      for (std::int64_t x = box.left; x < box.right; ++x, p += m_nBytes) {
        p[0] = GetBValue(color);
        p[1] = GetGValue(color);
        p[2] = GetRValue(color);
      }
    }
  }

  // Blends the mask of `glyph` in `color`, its top-left pixel at device (x0, y0).
  void Blend(const Glyph& glyph, std::int64_t x0, std::int64_t y0, COLORREF color) {
    const Box64 box = Intersect(Box64{x0, y0, x0 + glyph.width, y0 + glyph.rows}, m_clip);
    if (box.IsEmpty()) return;
    const unsigned r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    for (std::int64_t y = box.top; y < box.bottom; ++y) {
      const std::uint8_t* mask = glyph.coverage.data() +
                                 static_cast<std::size_t>((y - y0) * glyph.width + (box.left - x0));
      std::uint8_t* p = PixelAt(box.left, y);
      for (std::int64_t x = box.left; x < box.right; ++x, p += m_nBytes, ++mask) {
        const unsigned a = *mask;
        if (a == 0) continue;
        p[0] = Mix(p[0], b, a);
        p[1] = Mix(p[1], g, a);
        p[2] = Mix(p[2], r, a);
      }
    }
  }

 private:
  static std::uint8_t Mix(unsigned under, unsigned over, unsigned alpha) {
    return static_cast<std::uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255);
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

class TextRenderer::Impl {
 public:
  explicit Impl(FontLocator locator) : m_locator(std::move(locator)) {}

  SizedFont* Resolve(const LOGFONT& font);
  const Glyph& GlyphOf(SizedFont& sized, int quarter, unsigned char ch);
  static std::int64_t Width(SizedFont& sized, std::string_view text);

 private:
  OpenFace* FindFace(const FontKey& key);
  OpenFace* Open(const FontFile& file);
  SizedFont* Size(OpenFace& face, std::int32_t height);

  FontLocator m_locator;
  LibraryPtr m_library;
  bool m_bLibraryFailed = false;
  // Destroyed in reverse order: the lookups point into the faces.
  std::vector<std::unique_ptr<OpenFace>> m_aFaces;
  struct Match {
    std::string face;
    std::int32_t weight;
    bool italic;
    OpenFace* open;  // null: no usable face
  };
  std::vector<Match> m_aMatches;
  std::vector<std::pair<FontKey, SizedFont*>> m_aResolved;
};

SizedFont* TextRenderer::Impl::Resolve(const LOGFONT& font) {
  const FontKey key = MakeKey(font);
  for (const auto& [known, sized] : m_aResolved) {
    if (known == key) return sized;
  }
  SizedFont* sized = nullptr;
  if (OpenFace* face = FindFace(key)) sized = Size(*face, key.height);
  m_aResolved.emplace_back(key, sized);
  return sized;
}

OpenFace* TextRenderer::Impl::FindFace(const FontKey& key) {
  for (const Match& match : m_aMatches) {
    if (match.face == key.face && match.weight == key.weight && match.italic == key.italic) {
      return match.open;
    }
  }
  OpenFace* open = nullptr;
  if (!m_library && !m_bLibraryFailed) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) == 0) {
      m_library.reset(library);
      // Pin the hinting engine: the environment may choose another, and the glyph
      // shapes and drawn advances (not the metrics) depend on it.
      FT_UInt version = TT_INTERPRETER_VERSION_35;
      FT_Property_Set(library, "truetype", "interpreter-version", &version);
    } else {
      m_bLibraryFailed = true;
    }
  }
  if (m_library && m_locator) {
    LOGFONT request;
    request.lfFaceName = key.face;
    request.lfHeight = key.height;
    request.lfWeight = key.weight;
    request.lfItalic = key.italic ? 1 : 0;
    if (const std::optional<FontFile> file = m_locator(request)) open = Open(*file);
  }
  m_aMatches.push_back(Match{key.face, key.weight, key.italic, open});
  return open;
}

OpenFace* TextRenderer::Impl::Open(const FontFile& file) {
  for (const auto& face : m_aFaces) {
    if (face->file == file) return face->face ? face.get() : nullptr;
  }
  auto entry = std::make_unique<OpenFace>();
  entry->file = file;
  FT_Face face = nullptr;
  if (FT_New_Face(m_library.get(), file.path.c_str(), file.index, &face) == 0) {
    entry->face.reset(face);
    // Only outlines scale to any cell height, and only a face with units per em and a
    // vertical extent can be sized.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0 ||
        (face->charmap == nullptr && FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) != 0)) {
      entry->face.reset();
    }
  }
  m_aFaces.push_back(std::move(entry));
  OpenFace* added = m_aFaces.back().get();
  return added->face ? added : nullptr;
}

SizedFont* TextRenderer::Impl::Size(OpenFace& open, std::int32_t height) {
  for (const auto& [known, sized] : open.sizes) {
    if (known == height) return sized.get();
  }
  FT_Face face = open.face.get();
  const std::int64_t upem = face->units_per_EM;
  std::int64_t winAscent = 0, winDescent = 0;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF) {
    winAscent = os2->usWinAscent;
    winDescent = os2->usWinDescent;
  }
  if (winAscent + winDescent <= 0) {
    winAscent = std::max<std::int64_t>(face->ascender, 0);
    winDescent = std::max<std::int64_t>(-std::int64_t{face->descender}, 0);
  }
  const std::int64_t extent = winAscent + winDescent;
  if (extent <= 0) return nullptr;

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

  auto sized = std::make_unique<SizedFont>();
  if (FT_New_Size(face, &sized->size) != 0) return nullptr;
  if (FT_Activate_Size(sized->size) != 0 ||
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem)) != 0) {
    FT_Done_Size(sized->size);
    return nullptr;
  }
  sized->ppem = static_cast<std::int32_t>(ppem);

  TEXTMETRIC& tm = sized->metrics;
  tm.tmAscent = static_cast<std::int32_t>(ascent);
  tm.tmDescent = static_cast<std::int32_t>(descent);
  tm.tmHeight = static_cast<std::int32_t>(ascent + descent);
  tm.tmInternalLeading = static_cast<std::int32_t>(ascent + descent - ppem);
  // The line gap beyond what the Windows ascent and descent already hold.
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  if (hhea != nullptr) {
    const std::int64_t gap = std::int64_t{hhea->Line_Gap} -
                             (extent - (std::int64_t{hhea->Ascender} - hhea->Descender));
    tm.tmExternalLeading = gap > 0 ? static_cast<std::int32_t>(MulDivRound(gap, ppem, upem)) : 0;
  }

  sized->upem = upem;
  sized->symbol = face->charmap != nullptr && face->charmap->encoding == FT_ENCODING_MS_SYMBOL;

  // Underline below the baseline at the face's position, strike-out above it; both
  // at least one row thick.
  const auto scale = [&](std::int64_t units) { return MulDivRound(units < 0 ? -units : units, ppem, upem); };
  sized->underlineTop = static_cast<std::int32_t>(
      ascent + std::max<std::int64_t>(face->underline_position < 0 ? scale(face->underline_position) : 0, 1));
  sized->underlineRows = static_cast<std::int32_t>(std::max<std::int64_t>(scale(face->underline_thickness), 1));
  const std::int64_t strikeUnits = os2 != nullptr && os2->version != 0xFFFF && os2->yStrikeoutPosition > 0
                                       ? os2->yStrikeoutPosition
                                       : upem / 4;
  sized->strikeRows = static_cast<std::int32_t>(std::max<std::int64_t>(
      os2 != nullptr && os2->version != 0xFFFF ? scale(os2->yStrikeoutSize) : 0, 1));
  sized->strikeTop = static_cast<std::int32_t>(ascent - scale(strikeUnits));

  open.sizes.emplace_back(height, std::move(sized));
  return open.sizes.back().second.get();
}

namespace {
struct GlyphDeleter {
  void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
using GlyphPtr = std::unique_ptr<FT_GlyphRec_, GlyphDeleter>;

// Renders a copy of `outline` in `mode`; null when it cannot.
const FT_BitmapGlyphRec* Render(const GlyphPtr& outline, FT_Render_Mode mode, GlyphPtr* holder) {
  FT_Glyph copy = nullptr;
  if (FT_Glyph_Copy(outline.get(), &copy) != 0) return nullptr;
  if (FT_Glyph_To_Bitmap(&copy, mode, nullptr, 1) != 0) {
    FT_Done_Glyph(copy);
    return nullptr;
  }
  holder->reset(copy);
  if (copy->format != FT_GLYPH_FORMAT_BITMAP) return nullptr;
  const auto* bitmap = reinterpret_cast<const FT_BitmapGlyphRec*>(copy);
  // Rows are read top down below; a bottom-up bitmap is not expected from rendering.
  return bitmap->bitmap.pitch < 0 ? nullptr : bitmap;
}

bool MonoBit(const FT_Bitmap& bitmap, std::int64_t column, std::int64_t row) {
  if (column < 0 || row < 0 || column >= bitmap.width || row >= bitmap.rows) return false;
  const std::uint8_t byte = bitmap.buffer[row * bitmap.pitch + column / 8];
  return (byte & (0x80u >> (column % 8))) != 0;
}

std::uint8_t GreyLevel(const FT_Bitmap& bitmap, std::int64_t column, std::int64_t row) {
  if (column < 0 || row < 0 || column >= bitmap.width || row >= bitmap.rows) return 0;
  const unsigned levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1u : 255u;
  const unsigned level = bitmap.buffer[row * bitmap.pitch + column];
  return static_cast<std::uint8_t>(std::min(level * 255u / levels, 255u));
}

// Transforms taking the upright outline to each quarter turn counter-clockwise
// (FreeType's y axis points up).
constexpr FT_Fixed kOne = 0x10000;
constexpr FT_Matrix kTurns[4] = {
    {kOne, 0, 0, kOne}, {0, -kOne, kOne, 0}, {-kOne, 0, 0, -kOne}, {0, kOne, -kOne, 0}};
}  // namespace

const Glyph& TextRenderer::Impl::GlyphOf(SizedFont& sized, int quarter, unsigned char ch) {
  std::unique_ptr<GlyphSet>& set = sized.glyphs[static_cast<std::size_t>(quarter)];
  if (!set) set = std::make_unique<GlyphSet>();
  Glyph& glyph = (*set)[ch];
  if (glyph.loaded) return glyph;
  glyph.loaded = true;
  glyph.advance = sized.Advance(ch);

  FT_Face face = sized.size->face;
  if (FT_Activate_Size(sized.size) != 0) return glyph;
  FT_Matrix turn = kTurns[quarter];
  FT_Set_Transform(face, quarter == 0 ? nullptr : &turn, nullptr);
  const FT_Error loaded =
      FT_Load_Glyph(face, sized.GlyphIndex(ch), FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP);
  FT_Set_Transform(face, nullptr, nullptr);
  if (loaded != 0) return glyph;
  if (quarter == 0) glyph.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return glyph;

  FT_Glyph raw = nullptr;
  if (FT_Get_Glyph(face->glyph, &raw) != 0) return glyph;
  const GlyphPtr outline(raw);
  GlyphPtr greyHolder, monoHolder;
  const FT_BitmapGlyphRec* grey = Render(outline, FT_RENDER_MODE_NORMAL, &greyHolder);
  const FT_BitmapGlyphRec* mono = Render(outline, FT_RENDER_MODE_MONO, &monoHolder);
  if (grey == nullptr || mono == nullptr || grey->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY ||
      mono->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
    return glyph;
  }
  // The mask covers both renderings (GLYPH-GREY); the one-bit one can reach a pixel
  // further, for its dropout control.
  const std::int64_t left = std::min(grey->left, mono->left);
  const std::int64_t top = std::max(grey->top, mono->top);
  const std::int64_t right = std::max<std::int64_t>(grey->left + std::int64_t{grey->bitmap.width},
                                                    mono->left + std::int64_t{mono->bitmap.width});
  const std::int64_t bottom = std::min<std::int64_t>(grey->top - std::int64_t{grey->bitmap.rows},
                                                     mono->top - std::int64_t{mono->bitmap.rows});
  if (left >= right || bottom >= top) return glyph;
  const std::int64_t width = right - left, rows = top - bottom;
  glyph.coverage.assign(static_cast<std::size_t>(width * rows), 0);
  bool any = false;
  for (std::int64_t r = 0; r < rows; ++r) {
    for (std::int64_t c = 0; c < width; ++c) {
      const std::int64_t x = left + c, y = top - r;  // pixel column, row top in FreeType space
      const unsigned level = GreyLevel(grey->bitmap, x - grey->left, grey->top - y);
      const bool lit = MonoBit(mono->bitmap, x - mono->left, mono->top - y);
      const unsigned kept = lit ? std::max(level, kLitCoverage) : (level >= kFringeCoverage ? level : 0);
      glyph.coverage[static_cast<std::size_t>(r * width + c)] = static_cast<std::uint8_t>(kept);
      any = any || kept != 0;
    }
  }
  if (!any) {
    glyph.coverage.clear();
    return glyph;
  }
  glyph.width = static_cast<int>(width);
  glyph.rows = static_cast<int>(rows);
  glyph.left = static_cast<int>(left);
  glyph.top = static_cast<int>(top);
  return glyph;
}

std::int64_t TextRenderer::Impl::Width(SizedFont& sized, std::string_view text) {
  std::int64_t width = 0;
  for (const char c : text) width += sized.Advance(static_cast<unsigned char>(c));
  return width;
}

TextRenderer::TextRenderer() : TextRenderer(FontLocator(&LocateFontWithFontconfig)) {}

TextRenderer::TextRenderer(FontLocator locator)
    : m_pImpl(std::make_unique<Impl>(std::move(locator))) {}

TextRenderer::~TextRenderer() = default;

bool TextRenderer::GetTextMetrics(const LOGFONT& font, TEXTMETRIC* metrics) {
  const SizedFont* sized = m_pImpl->Resolve(font);
  if (sized == nullptr) return false;
  if (metrics != nullptr) *metrics = sized->metrics;
  return true;
}

std::optional<SIZE> TextRenderer::GetTextExtent(const LOGFONT& font, std::string_view text) {
  SizedFont* sized = m_pImpl->Resolve(font);
  if (sized == nullptr) return std::nullopt;
  return SIZE{SaturateInt(Impl::Width(*sized, text)), sized->metrics.tmHeight};
}

int TextRenderer::DrawText(const LOGFONT& font, std::string_view text, const RECT& rect,
                           unsigned format, const TextPaint& paint, CBitmap* target) {
  if (text.empty()) return 0;
  SizedFont* sized = m_pImpl->Resolve(font);
  if (sized == nullptr) return 0;

  PrefixedText shown;
  if ((format & DT_NOPREFIX) != 0) {
    shown.text.assign(text);
  } else {
    shown = StripPrefixes(text);
  }
  const std::int64_t cx = Impl::Width(*sized, shown.text);
  const std::int64_t cy = sized->metrics.tmHeight;
  const TextOrigin origin = PlaceText(rect, format, cx, cy);
  const bool aligned = (format & DT_SINGLELINE) != 0 && (format & (DT_VCENTER | DT_BOTTOM)) != 0;
  const int result = aligned ? SaturateInt(origin.y + cy - rect.top) : static_cast<int>(cy);

  if (target == nullptr || (target->BitsPixel() != 24 && target->BitsPixel() != 32)) return result;
  Box64 clip{0, 0, target->Width(), target->Height()};
  if ((format & DT_NOCLIP) == 0) clip = Intersect(clip, Box64{rect.left, rect.top, rect.right, rect.bottom});
  if (clip.IsEmpty()) return result;

  const LineFrame frame{origin, QuarterTurns(font.lfEscapement)};
  Canvas canvas(target, clip, frame);
  if (paint.opaque) canvas.Fill(0, 0, cx, cy, paint.background);
  std::int64_t pen = 0;
  std::int64_t underlineFrom = 0, underlineTo = 0;
  for (std::size_t i = 0; i < shown.text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(shown.text[i]);
    const Glyph& glyph = m_pImpl->GlyphOf(*sized, frame.quarter, ch);
    if (!glyph.coverage.empty()) {
      std::int64_t x = 0, y = 0;
      frame.CornerToDevice(pen, sized->metrics.tmAscent, &x, &y);
      canvas.Blend(glyph, x + glyph.left, y - glyph.top, paint.text);
    }
    // A turned line's pen moves by the measured advances.
    const int advance = frame.quarter == 0 ? glyph.advance : sized->Advance(ch);
    if (static_cast<std::int64_t>(i) == shown.underline) {
      underlineFrom = pen;
      underlineTo = pen + advance;
    }
    pen += advance;
  }
  if (font.lfUnderline != 0) {
    underlineFrom = 0;
    underlineTo = pen;
  }
  canvas.Fill(underlineFrom, sized->underlineTop, underlineTo,
              std::int64_t{sized->underlineTop} + sized->underlineRows, paint.text);
  if (font.lfStrikeOut != 0) {
    canvas.Fill(0, sized->strikeTop, pen, std::int64_t{sized->strikeTop} + sized->strikeRows,
                paint.text);
  }
  return result;
}

}  // namespace plotvane
