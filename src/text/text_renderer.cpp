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
#include <bit>
#include <cstddef>
#include <cstring>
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

// The advances of a built font's characters as a label's pass reads them, one word a
// character: the hinted advance in the high half and the measured one in the low, so
// that one sum over a label holds both its last pen and its extent (a label of
// LabelPaint::kMaxLength characters stays far below 2^31 in each half). A character
// no label may hold (a control, a byte beyond ASCII, '&' where it is a prefix) has
// kNotLabel. `reachLeft` and `reachRight` bound the ink of every glyph from its pen.
struct LabelAdvances {
  static constexpr std::uint64_t kNotLabel = std::uint64_t{1} << 63;
  static constexpr std::int32_t kMaxAdvance = 1 << 24;
  const BuiltGlyphSet* font = nullptr;
  bool prefixes = false;
  bool usable = false;  // every advance in [0, kMaxAdvance): pens never move back
  std::int64_t reachLeft = 0;
  std::int64_t reachRight = 0;
  std::array<std::uint64_t, 256> packed{};

  void Make(const BuiltGlyphSet* set, bool withPrefixes) {
    font = set;
    prefixes = withPrefixes;
    usable = true;
    reachLeft = 0;
    reachRight = 0;
    packed.fill(kNotLabel);
    for (std::size_t c = 0x20; c <= 0x7E; ++c) {
      if (c == '&' && withPrefixes) continue;
      const Glyph& glyph = set->glyphs[c];
      if (glyph.advance < 0 || glyph.advance >= kMaxAdvance || glyph.hinted < 0 ||
          glyph.hinted >= kMaxAdvance) {
        usable = false;
      }
      packed[c] = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(glyph.hinted)) << 32) |
                  static_cast<std::uint32_t>(glyph.advance);
      if (glyph.width > 0 && glyph.rows > 0) {
        reachLeft = std::min<std::int64_t>(reachLeft, glyph.left);
        reachRight = std::max<std::int64_t>(reachRight, std::int64_t{glyph.left} + glyph.width);
      }
    }
  }
};

// The call that painted the last upright label, as it asked: while the next call asks
// for the same font, box, format and paint on the same target with nothing written
// since, only its text can make it paint differently, and one pass over the text
// tells (RepeatsLabel). The clip is kept in the frame of the painted label's pen.
struct LabelCall {
  const CBitmap* target = nullptr;  // null: no label to repeat
  const BuiltGlyphSet* font = nullptr;
  RECT rect;
  unsigned format = 0;
  std::int32_t height = 0;
  std::int32_t escapement = 0;
  TextPaint paint;
  int result = 0;
  std::int64_t baseX = 0;  // device x of the painted label's first pen
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  std::int64_t lastPen = 0;
  std::int64_t cx = 0;
  // Only a glyph whose pen is in [reachFrom, reachFrom + reach) can reach into the
  // clip across the line.
  std::int64_t reachFrom = 0;
  std::uint64_t reach = 0;
  // The painted label's text, and the characters of it whose pens are in that reach:
  // a text of its length that differs only elsewhere, each other character of the
  // same advances, has every pen and its extent where the painted one had them and
  // shows the same glyphs.
  std::array<char, LabelPaint::kMaxLength> text{};
  std::size_t length = 0;
  std::uint32_t nearMask = 0;

  bool Asks(const LOGFONT& logFont, const RECT& box, unsigned textFormat, COLORREF textColor,
            COLORREF background, bool opaque, const CBitmap* on) const {
    return target == on && std::memcmp(&rect, &box, sizeof(RECT)) == 0 && format == textFormat &&
           height == logFont.lfHeight && escapement == logFont.lfEscapement &&
           (logFont.lfUnderline | logFont.lfStrikeOut) == 0 && paint.text == textColor &&
           paint.opaque == opaque && (!opaque || paint.background == background);
  }
};
static_assert(LabelPaint::kMaxLength <= 32, "LabelCall::nearMask holds a bit a character");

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
  // (x0, y0). The rows are stepped through from the first one's pixels: one hand-out
  // of the bitmap's rows for the glyph, not one a row.
  void Paint(const Glyph& glyph, const std::uint8_t* glyphMask, std::int64_t x0, std::int64_t y0,
             COLORREF color) {
    const Box64 box = Intersect(Box64{x0, y0, x0 + glyph.width, y0 + glyph.rows}, m_clip);
    if (box.IsEmpty()) return;
    const auto columns = static_cast<std::size_t>(box.right - box.left);
    const auto maskStride = static_cast<std::size_t>(glyph.width);
    const std::size_t stride = m_pBitmap->Stride();
    const std::uint8_t* mask =
        glyphMask + static_cast<std::size_t>((box.top - y0) * glyph.width + (box.left - x0));
    std::uint8_t* row = PixelAt(box.left, box.top);
    for (std::int64_t y = box.top; y < box.bottom; ++y, row += stride, mask += maskStride) {
      std::uint8_t* p = row;
      for (std::size_t x = 0; x < columns; ++x, p += m_nBytes) {
        if (mask[x] != 0) Put(p, color);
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
  // label being drawn: two places that trade roles when a label paints, rather than
  // one copied into the other. (The context holds its Impl by pointer: it never moves.)
  std::array<LabelPaint, 2> m_aLabels;
  LabelPaint* m_pLastLabel = &m_aLabels[0];
  LabelPaint* m_pLabel = &m_aLabels[1];
  std::uint64_t m_nLastLabelGeneration = 0;
  LabelCall m_lastCall;
  LabelAdvances m_advances;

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

// A count of leading characters `text` shares with `other` (which has at least as
// many), not always the longest: the comparison is by the word and stops at the first
// word that differs, where it tells the first differing character only on a
// little-endian machine.
std::size_t EqualPrefix(std::string_view text, const char* other) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  std::uint64_t diff = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, text.data() + i, 8);
    std::memcpy(&b, other + i, 8);
    diff = a ^ b;
    if (diff != 0) break;
  }
  if (diff == 0 && i + 4 <= n) {
    std::uint32_t a = 0, b = 0;
    std::memcpy(&a, text.data() + i, 4);
    std::memcpy(&b, other + i, 4);
    diff = a ^ b;
    if (diff == 0) return i + 4;
  }
  if (diff == 0) return i;
  if constexpr (std::endian::native == std::endian::little) {
    return i + static_cast<std::size_t>(std::countr_zero(diff) / 8);
  }
  return i;
}

// True when `text`, drawn by a call that asks what `call` asked, would paint what
// `painted` (the label that call painted) did: the same glyphs at the same places,
// and its extent, so its place in the box, unchanged. Only the few glyphs whose pens
// come near the clip are placed, as LayOutLabel's upright pass places them, and
// compared as they come rather than stored.
bool RepeatsLabel(const LabelCall& call, const LabelAdvances& advances, const LabelPaint& painted,
                  std::string_view text) {
  if (text.size() > LabelPaint::kMaxLength) return false;
  if (text.size() == call.length) {
    // The characters the texts share are passed over by the word first: a category's
    // label differs from the one painted in its last digits.
    std::size_t i = EqualPrefix(text, call.text.data());
    for (; i < text.size(); ++i) {
      const char c = text[i];
      const char was = call.text[i];
      if (c != was && (((call.nearMask >> i) & 1U) != 0 ||
                       advances.packed[static_cast<unsigned char>(c)] !=
                           advances.packed[static_cast<unsigned char>(was)])) {
        break;
      }
    }
    if (i == text.size()) return true;
  }
  const std::array<Glyph, 256>& glyphs = call.font->glyphs;
  std::uint64_t sum = 0;  // pen << 32 | extent
  std::size_t count = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const std::uint64_t packed = advances.packed[byte];
    if (packed == LabelAdvances::kNotLabel) return false;
    const auto pen = static_cast<std::int64_t>(sum >> 32);
    if (static_cast<std::uint64_t>(pen - call.reachFrom) < call.reach && pen <= call.lastPen) {
      const Glyph& glyph = glyphs[byte];
      const std::int64_t x = pen + glyph.left;
      const std::int64_t y = -std::int64_t{glyph.top};
      if (glyph.width > 0 && glyph.rows > 0 && x < call.right && x + glyph.width > call.left &&
          y < call.bottom && y + glyph.rows > call.top) {
        if (count == painted.count || painted.shown[count].glyph != &glyph ||
            painted.shown[count].x != call.baseX + x) {
          return false;
        }
        ++count;
      }
    }
    sum += packed;
  }
  return count == painted.count && static_cast<std::int64_t>(sum & 0xFFFFFFFFu) == call.cx;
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

// What RepeatsLabel needs of the call that painted `painted`; nothing for a turned
// label, or a font whose pens could move back.
void RememberCall(const LOGFONT& font, std::string_view text, const RECT& rect, unsigned format,
                  const TextPaint& paint, int result, const LabelPaint& painted,
                  const BuiltGlyphSet* set, LabelAdvances& advances, LabelCall& call) {
  const bool prefixes = (format & DT_NOPREFIX) == 0;
  if (advances.font != set || advances.prefixes != prefixes) advances.Make(set, prefixes);
  if (set->quarter != 0 || !advances.usable) {
    call = LabelCall{};
    return;
  }
  const std::int64_t baseX = painted.origin.x;
  const std::int64_t baseY = painted.origin.y + set->size.metrics.tmAscent;
  call.target = painted.target;
  call.font = set;
  call.rect = rect;
  call.format = format;
  call.height = font.lfHeight;
  call.escapement = font.lfEscapement;
  call.paint = paint;
  call.result = result;
  call.baseX = baseX;
  call.left = painted.clip.left - baseX;
  call.right = painted.clip.right - baseX;
  call.top = painted.clip.top - baseY;
  call.bottom = painted.clip.bottom - baseY;
  call.lastPen = LastPen(LineFrame{painted.origin, 0}, painted.clip, set->size.ppem);
  call.cx = painted.cx;
  // A glyph at pen p reaches into [left, right) only if p + reachLeft < right and
  // p + reachRight > left.
  call.reachFrom = call.left - advances.reachRight + 1;
  const std::int64_t reachTo = call.right - advances.reachLeft;
  call.reach = reachTo > call.reachFrom ? static_cast<std::uint64_t>(reachTo - call.reachFrom) : 0;
  // The text was laid out as a label: every character has its advances.
  call.length = text.size();
  call.nearMask = 0;
  std::int64_t pen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    call.text[i] = text[i];
    if (static_cast<std::uint64_t>(pen - call.reachFrom) < call.reach && pen <= call.lastPen) {
      call.nearMask |= std::uint32_t{1} << i;
    }
    pen += static_cast<std::int64_t>(advances.packed[byte] >> 32);
  }
}

}  // namespace

void TextRenderer::ForgetPainted() noexcept {
  *m_pImpl->m_pLastLabel = LabelPaint{};
  m_pImpl->m_lastCall = LabelCall{};
}

// Without a context's call the text is laid out: a label that repeats the last one
// still paints nothing, after its layout.
int TextRenderer::DrawText(const LOGFONT& font, std::string_view text, const RECT& rect,
                           unsigned format, const TextPaint& paint, CBitmap* target) {
  if (text.empty()) return 0;
  return DrawAnew(font, text, rect, format, paint, target);
}

int TextRenderer::DrawText(const CDC& dc, std::string_view text, const RECT& rect, unsigned format) {
  if (text.empty()) return 0;
  // The next of a run of labels that show the same glyphs in the same box costs one
  // pass over its text: no font to find, no clip or place to work out. The context's
  // state is compared as it stands; a label repeats only in a font of its own.
  const CFont* selected = dc.GetCurrentFont();
  const CBitmap* target = dc.GetCurrentBitmap();
  const LabelCall& call = m_pImpl->m_lastCall;
  if (target != nullptr && selected != nullptr && selected->IsCreated() &&
      call.Asks(selected->GetLogFont(), rect, format, dc.GetTextColor(), dc.GetBkColor(),
                dc.GetBkMode() == OPAQUE, target) &&
      target->Generation() == m_pImpl->m_nLastLabelGeneration &&
      RepeatsLabel(call, m_pImpl->m_advances, *m_pImpl->m_pLastLabel, text)) {
    return call.result;
  }
  const TextPaint paint{dc.GetTextColor(), dc.GetBkColor(), dc.GetBkMode() == OPAQUE};
  return DrawAnew(SelectedLogFont(selected), text, rect, format, paint, dc.GetCurrentBitmap());
}

// Kept out of DrawText, so that a repeated label does not pay for this part's
// registers and frame.
[[gnu::noinline]] int TextRenderer::DrawAnew(const LOGFONT& font, std::string_view text,
                                              const RECT& rect, unsigned format,
                                              const TextPaint& paint, CBitmap* target) {
  const int quarter = QuarterTurns(font.lfEscapement);
  Impl::Font resolved;
  if (!m_pImpl->Resolve(font, quarter, &resolved)) return 0;
  const SizeMetrics& size = resolved.Size();

  // A label off the picture, or one that paints what the last label painted with
  // nothing written since, costs its layout alone.
  if (target != nullptr && (target->BitsPixel() == 24 || target->BitsPixel() == 32)) {
    LabelPaint& laidOut = *m_pImpl->m_pLabel;
    int labelResult = 0;
    const bool label =
        LayOutLabel(resolved.built, font, text, rect, format, paint, *target, laidOut, &labelResult);
    if (label && (laidOut.clip.IsEmpty() || (laidOut == *m_pImpl->m_pLastLabel &&
                                             target->Generation() == m_pImpl->m_nLastLabelGeneration))) {
      return labelResult;
    }
    // The layout holds what the general way below would paint: the cell when opaque,
    // then the glyphs that reach into the clip (the others paint nothing).
    if (label) {
      Canvas canvas(target, laidOut.clip, LineFrame{laidOut.origin, quarter});
      if (paint.opaque) canvas.Fill(0, 0, laidOut.cx, size.metrics.tmHeight, paint.background);
      for (std::size_t i = 0; i < laidOut.count; ++i) {
        const PlacedGlyph& placed = laidOut.shown[i];
        canvas.Paint(*placed.glyph, kBuiltGlyphMasks + placed.glyph->mask, placed.x, placed.y, paint.text);
      }
      std::swap(m_pImpl->m_pLastLabel, m_pImpl->m_pLabel);
      m_pImpl->m_nLastLabelGeneration = target->Generation();
      RememberCall(font, text, rect, format, paint, labelResult, laidOut,
                   resolved.built, m_pImpl->m_advances, m_pImpl->m_lastCall);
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
  return result;
}

}  // namespace plotvane
