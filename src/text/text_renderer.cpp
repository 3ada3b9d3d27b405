// SPDX-License-Identifier: MIT
// The text operations on the built-in face: the chart's fonts from the glyphs made at
// build time (built_glyphs.h), everything else rendered by the context through
// GlyphFace (glyph_face.h, which states the metric and hinting rules), and the
// blitter.
//
// The extent alone decides where a line is placed; an upright line's pen then moves
// by the hinted advances, a turned line's by the measured ones, as GDI's do (checked
// glyph for glyph against GDI's pictures).
#include "text/text_renderer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text/built_glyphs.h"
#include "text/glyph_face.h"
#include "text/text_encoding.h"
#include "text/text_layout.h"

namespace plotvane {

namespace {

// The cell height a LOGFONT gets when it asks for none (lfHeight 0), as the stock
// font has.
constexpr std::int32_t kDefaultCellHeight = 16;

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

// A glyph and its mask bytes.
struct GlyphRef {
  const Glyph* glyph = nullptr;
  const std::uint8_t* mask = nullptr;
};

// The glyphs a context renders itself for one font: a cell height in one
// orientation.
struct GlyphSet {
  SizeMetrics size;
  std::unordered_map<char32_t, Glyph> glyphs;
  std::vector<std::uint8_t> masks;
  // The glyphs of characters below U+0100 found without hashing (element pointers of
  // an unordered_map stay valid as it grows).
  std::array<const Glyph*, 256> low{};

  const Glyph* Find(char32_t c) const {
    if (c < low.size()) return low[c];
    const auto found = glyphs.find(c);
    return found != glyphs.end() ? &found->second : nullptr;
  }
  const Glyph* Add(char32_t c, Glyph glyph) {
    const Glyph* added = &glyphs.emplace(c, glyph).first->second;
    if (c < low.size()) low[c] = added;
    return added;
  }
  GlyphRef Ref(const Glyph* glyph) const { return {glyph, masks.data() + glyph->mask}; }
};

// The glyph of a character in a set made at build time; null for a character beyond
// Windows-1252.
const Glyph* FindBuilt(const BuiltGlyphSet& set, char32_t c) {
  // Latin-1 outside 0x80-0x9F, the bulk of any text, is its own byte.
  if (c < 0x80 || (c >= 0xA0 && c < 0x100)) return &set.glyphs[c];
  const int byte = Windows1252FromUnicode(c);
  return byte >= 0 ? &set.glyphs[static_cast<std::size_t>(byte)] : nullptr;
}

// A glyph as a line places it: its mask's top-left device pixel.
struct PlacedGlyph {
  const Glyph* glyph = nullptr;
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(const PlacedGlyph&, const PlacedGlyph&) = default;
};

// Where the glyph whose pen is `pen` along the line goes; the next pen is `pen` plus
// the hinted advance on an upright line, the measured one on a turned line.
PlacedGlyph Place(const Glyph& glyph, const LineFrame& frame, std::int64_t pen, std::int64_t ascent) {
  // Upright, the common case, without the call.
  if (frame.quarter == 0) {
    return PlacedGlyph{&glyph, frame.origin.x + pen + glyph.left, frame.origin.y + ascent - glyph.top};
  }
  std::int64_t x = 0, y = 0;
  frame.CornerToDevice(pen, ascent, &x, &y);
  return PlacedGlyph{&glyph, x + glyph.left, y - glyph.top};
}

std::int64_t NextPen(const Glyph& glyph, int quarter, std::int64_t pen) {
  return pen + (quarter == 0 ? glyph.hinted : glyph.advance);
}

// Pens only move forward along the line, and no glyph's ink reaches back more than an
// em or two behind its pen, so once the pen is past this nothing later can show in
// `clip`: a long text costs what its visible part does.
std::int64_t LastPen(const LineFrame& frame, const Box64& clip, std::int32_t ppem) {
  std::int64_t farEdge = 0;
  switch (frame.quarter) {
    case 1: farEdge = frame.origin.y - clip.top; break;
    case 2: farEdge = frame.origin.x - clip.left; break;
    case 3: farEdge = clip.bottom - frame.origin.y; break;
    default: farEdge = clip.right - frame.origin.x; break;
  }
  return farEdge + 2 * std::int64_t{ppem} + 2;
}

// Everything that decides the pixels a short label of printable ASCII paints: the
// target and its clip, the cell, the paint and the glyphs that reach into the clip.
// Two labels with the same paint the same pixels in the same colours, so while the
// bitmap's generation says nothing was written since the first, the second has
// nothing left to change (a category label per category draws the same few digits
// in the same narrow box dozens of times in a row). A context keeps two, the last
// label and the one being drawn, so that laying out a label writes no more than it
// must.
struct LabelPaint {
  static constexpr std::size_t kMaxLength = 32;
  const CBitmap* target = nullptr;
  const BuiltGlyphSet* font = nullptr;
  Box64 clip;
  TextOrigin origin;
  std::int64_t cx = 0;
  TextPaint paint;
  std::size_t count = 0;  // the glyphs in `shown`
  std::array<PlacedGlyph, kMaxLength> shown{};
  bool operator==(const LabelPaint& other) const {
    return target == other.target && font == other.font && clip == other.clip &&
           origin == other.origin && cx == other.cx && paint.text == other.paint.text &&
           paint.opaque == other.paint.opaque &&
           (!paint.opaque || paint.background == other.paint.background) && count == other.count &&
           std::equal(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(count),
                      other.shown.begin());
  }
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
  void Paint(const Glyph& glyph, const std::uint8_t* glyphMask, std::int64_t x0, std::int64_t y0,
             COLORREF color) {
    const Box64 box = Intersect(Box64{x0, y0, x0 + glyph.width, y0 + glyph.rows}, m_clip);
    if (box.IsEmpty()) return;
    for (std::int64_t y = box.top; y < box.bottom; ++y) {
      const std::uint8_t* mask = glyphMask +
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

// A context's fonts: the sets made at build time where the font is one of the
// chart's, and sets of its own, rendered from its own face, for everything else.
class TextRenderer::Impl {
 public:
  // The font a LOGFONT draws with, in a quarter turn; null when the face cannot be
  // sized.
  struct Font {
    const BuiltGlyphSet* built = nullptr;
    GlyphSet* own = nullptr;  // made on first use when `built` lacks a character
    std::int32_t height = 0;
    int quarter = 0;
    const SizeMetrics& Size() const { return built != nullptr ? built->size : own->size; }
  };

  bool Resolve(const LOGFONT& font, int quarter, Font* out);
  GlyphRef GlyphOf(Font& font, char32_t character);
  int Advance(Font& font, char32_t character) {
    const GlyphRef ref = GlyphOf(font, character);
    return ref.glyph != nullptr ? ref.glyph->advance : 0;
  }
  std::size_t RenderedGlyphs() const { return m_nRendered; }

  // The label that was painted last and the bitmap's generation right after, and the
  // label being drawn.
  LabelPaint m_lastLabel;
  std::uint64_t m_nLastLabelGeneration = 0;
  LabelPaint m_label;

 private:
  GlyphSet* OwnSet(std::int32_t height, int quarter);

  std::unique_ptr<GlyphFace> m_pFace;
  bool m_bFaceFailed = false;
  std::size_t m_nRendered = 0;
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
  resolved.built = FindBuiltGlyphs(resolved.height, quarter);
  if (resolved.built == nullptr) {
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
    m_pFace = GlyphFace::Open();
    m_bFaceFailed = !m_pFace;
  }
  if (!m_pFace) return nullptr;
  auto set = std::make_unique<GlyphSet>();
  if (!m_pFace->Measure(height, &set->size)) return nullptr;
  m_aOwnSets.emplace_back(key, std::move(set));
  return m_aOwnSets.back().second.get();
}

GlyphRef TextRenderer::Impl::GlyphOf(Font& font, char32_t character) {
  if (font.built != nullptr) {
    if (const Glyph* glyph = FindBuilt(*font.built, character)) {
      return {glyph, kBuiltGlyphMasks + glyph->mask};
    }
    if (font.own == nullptr) font.own = OwnSet(font.height, font.quarter);
    if (font.own == nullptr) return {};
  }
  if (const Glyph* glyph = font.own->Find(character)) return font.own->Ref(glyph);
  const Glyph rendered = m_pFace->Render(character, font.own->size, font.quarter, &font.own->masks);
  ++m_nRendered;
  return font.own->Ref(font.own->Add(character, rendered));
}

TextRenderer::TextRenderer() : m_pImpl(std::make_unique<Impl>()) {}

TextRenderer::~TextRenderer() = default;

std::size_t TextRenderer::RenderedGlyphCount() const { return m_pImpl->RenderedGlyphs(); }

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

namespace {

// What DrawText returns for a line of cy rows placed at `origin`.
int DrawTextResult(const RECT& rect, unsigned format, const TextOrigin& origin, std::int64_t cy) {
  const bool aligned = (format & DT_SINGLELINE) != 0 && (format & (DT_VCENTER | DT_BOTTOM)) != 0;
  return aligned ? SaturateInt(origin.y + cy - rect.top) : static_cast<int>(cy);
}

// The pixels of a 24- or 32-bit target that a line in `rect` may change.
Box64 TextClip(const CBitmap& target, const RECT& rect, unsigned format) {
  const Box64 bitmap{0, 0, target.Width(), target.Height()};
  if ((format & DT_NOCLIP) != 0) return bitmap;
  return Intersect(bitmap, Box64{rect.left, rect.top, rect.right, rect.bottom});
}

// The pixels the underline of a prefixed character may change: GDI clips it to the
// box with the row below the box included, so that an underline on that row shows (a
// title's, in a box shorter than its font) and one further down does not.
Box64 PrefixUnderlineClip(const CBitmap& target, const RECT& rect, unsigned format) {
  const Box64 bitmap{0, 0, target.Width(), target.Height()};
  if ((format & DT_NOCLIP) != 0) return bitmap;
  return Intersect(bitmap, Box64{rect.left, rect.top, rect.right, std::int64_t{rect.bottom} + 1});
}

// A label of at most LabelPaint::kMaxLength printable ASCII characters, with no
// prefix to process, in a font made at build time and without decorations, laid out
// as DrawText lays it out (ASCII decodes to itself): what it paints on `target` into
// `label`, and in `result` what DrawText returns. False for any other text.
bool LayOutLabel(const BuiltGlyphSet* set, const LOGFONT& font, std::string_view text, const RECT& rect,
                 unsigned format, const TextPaint& paint, const CBitmap& target, LabelPaint& label,
                 int* result) {
  if (set == nullptr || font.lfUnderline != 0 || font.lfStrikeOut != 0 || text.size() > LabelPaint::kMaxLength) {
    return false;
  }
  // One pass finds the extent and each glyph's pen, the hinted advances upright and
  // the measured ones turned. The layout is kept in locals and stored once: most
  // labels are compared and dropped, and storing glyph by glyph into the context
  // costs more than the comparison.
  const int quarter = set->quarter;
  const bool prefixes = (format & DT_NOPREFIX) == 0;
  const std::size_t n = text.size();
  std::array<const Glyph*, LabelPaint::kMaxLength> glyphs;
  std::array<std::int64_t, LabelPaint::kMaxLength> pens;
  std::int64_t cx = 0;
  std::int64_t hinted = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c < 0x20 || c > 0x7E || (c == '&' && prefixes)) return false;
    const Glyph& glyph = set->glyphs[static_cast<std::size_t>(c)];
    glyphs[i] = &glyph;
    pens[i] = quarter == 0 ? hinted : cx;
    cx += glyph.advance;
    hinted += glyph.hinted;
  }
  const std::int64_t cy = set->size.metrics.tmHeight;
  const Box64 clip = TextClip(target, rect, format);
  const TextOrigin origin = PlaceText(rect, format, cx, cy);
  *result = DrawTextResult(rect, format, origin, cy);
  const LineFrame frame{origin, quarter};
  const std::int64_t lastPen = LastPen(frame, clip, set->size.ppem);
  const std::int64_t ascent = set->size.metrics.tmAscent;
  std::size_t count = 0;
  if (quarter == 0) {
    // Upright, the clip moved to the pen's frame once: a glyph's mask starts at
    // (pen + left, -top) from the cell's ascent point.
    const std::int64_t baseX = origin.x;
    const std::int64_t baseY = origin.y + ascent;
    const std::int64_t left = clip.left - baseX, right = clip.right - baseX;
    const std::int64_t top = clip.top - baseY, bottom = clip.bottom - baseY;
    for (std::size_t i = 0; i < n && pens[i] <= lastPen; ++i) {
      const Glyph& glyph = *glyphs[i];
      if (glyph.width <= 0 || glyph.rows <= 0) continue;
      const std::int64_t x = pens[i] + glyph.left;
      const std::int64_t y = -std::int64_t{glyph.top};
      if (x < right && x + glyph.width > left && y < bottom && y + glyph.rows > top) {
        label.shown[count++] = PlacedGlyph{&glyph, baseX + x, baseY + y};
      }
    }
  } else {
    for (std::size_t i = 0; i < n && pens[i] <= lastPen; ++i) {
      const Glyph& glyph = *glyphs[i];
      if (glyph.width <= 0 || glyph.rows <= 0) continue;
      const PlacedGlyph placed = Place(glyph, frame, pens[i], ascent);
      if (placed.x < clip.right && placed.x + glyph.width > clip.left && placed.y < clip.bottom &&
          placed.y + glyph.rows > clip.top) {
        label.shown[count++] = placed;
      }
    }
  }
  label.target = &target;
  label.font = set;
  label.clip = clip;
  label.origin = origin;
  label.cx = cx;
  label.paint = paint;
  label.count = count;
  return true;
}

}  // namespace

void TextRenderer::ForgetPainted() noexcept { m_pImpl->m_lastLabel = LabelPaint{}; }

int TextRenderer::DrawText(const LOGFONT& font, std::string_view text, const RECT& rect,
                           unsigned format, const TextPaint& paint, CBitmap* target) {
  if (text.empty()) return 0;
  const int quarter = QuarterTurns(font.lfEscapement);
  Impl::Font resolved;
  if (!m_pImpl->Resolve(font, quarter, &resolved)) return 0;
  const SizeMetrics& size = resolved.Size();

  // A label off the picture, or one that paints what the last label painted with
  // nothing written since, costs its layout alone.
  bool label = false;
  if (target != nullptr && (target->BitsPixel() == 24 || target->BitsPixel() == 32)) {
    int labelResult = 0;
    LabelPaint& laidOut = m_pImpl->m_label;
    label = LayOutLabel(resolved.built, font, text, rect, format, paint, *target, laidOut, &labelResult);
    if (label && (laidOut.clip.IsEmpty() || (laidOut == m_pImpl->m_lastLabel &&
                                             target->Generation() == m_pImpl->m_nLastLabelGeneration))) {
      return labelResult;
    }
  }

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
  const int result = DrawTextResult(rect, format, origin, cy);

  if (target == nullptr || (target->BitsPixel() != 24 && target->BitsPixel() != 32)) return result;
  const Box64 clip = TextClip(*target, rect, format);
  if (clip.IsEmpty()) return result;

  const LineFrame frame{origin, quarter};
  Canvas canvas(target, clip, frame);
  if (paint.opaque) canvas.Fill(0, 0, cx, cy, paint.background);
  // An upright line's pen moves by the hinted advances, a turned line's by the
  // measured ones.
  const std::int64_t lastPen = LastPen(frame, clip, size.ppem);
  std::int64_t pen = 0;
  for (const char32_t c : shown.text) {
    if (pen > lastPen) break;
    const GlyphRef ref = m_pImpl->GlyphOf(resolved, c);
    const Glyph* glyph = ref.glyph;
    if (glyph == nullptr) continue;
    if (glyph->width > 0 && glyph->rows > 0) {
      const PlacedGlyph placed = Place(*glyph, frame, pen, size.metrics.tmAscent);
      canvas.Paint(*glyph, ref.mask, placed.x, placed.y, paint.text);
    }
    pen = NextPen(*glyph, quarter, pen);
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
    Canvas upright(target, PrefixUnderlineClip(*target, rect, format), LineFrame{origin, 0});
    upright.Fill(prefixFrom, size.underlineTop, prefixTo,
                 std::int64_t{size.underlineTop} + size.underlineRows, paint.text);
  }
  if (label) {
    m_pImpl->m_lastLabel = m_pImpl->m_label;
    m_pImpl->m_nLastLabelGeneration = target->Generation();
  }
  return result;
}

}  // namespace plotvane
