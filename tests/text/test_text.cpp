// SPDX-License-Identifier: MIT
// DrawText on the drawing surface: layout arithmetic, painting modes, clipping,
// fonts that cannot be found, the chart fonts' glyphs built into the library, and
// contexts drawing on several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gdi/gdi.h"
#include "text/built_glyphs.h"
#include "text/glyph_face.h"
#include "text/text_encoding.h"
#include "text/text_layout.h"
#include "text/text_renderer.h"

namespace plotvane {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kPaper = RGB(10, 200, 30);  // a canvas colour no text colour equals

// ---- Layout arithmetic -------------------------------------------------------------

struct PrefixCase {
  const char* name;
  const char* text;
  const char32_t* shown;  // as characters: a lone UTF-16 half is none of UTF-8's
  std::int64_t underline;
};

void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.name; }

class Prefixes : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(Prefixes, StripAsDrawTextShows) {
  const PrefixCase& c = GetParam();
  const PrefixedText out = StripPrefixes(DecodeText(c.text));
  EXPECT_EQ(out.text, std::u32string(c.shown));
  EXPECT_EQ(out.underline, c.underline);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Prefixes,
    ::testing::Values(PrefixCase{"plain", "Sales", U"Sales", -1},
                      PrefixCase{"mnemonic", "R&D", U"RD", 1},
                      PrefixCase{"doubled_is_literal", "R&&D", U"R&D", -1},
                      PrefixCase{"trailing_shown", "Sales&", U"Sales&", -1},
                      PrefixCase{"lone", "&", U"&", -1},
                      PrefixCase{"doubled_then_trailing", "Q&&&", U"Q&&", -1},
                      PrefixCase{"last_mnemonic_wins", "&a&b", U"ab", 1},
                      PrefixCase{"doubled_then_mnemonic", "&&&x", U"&x", 1},
                      PrefixCase{"alpha_prefix_underlines", "A\x1E" "B", U"AB", 1},
                      PrefixCase{"alpha_prefix_before_amp_is_literal", "A\x1E&B", U"A&B", -1},
                      PrefixCase{"kana_prefix_hides_the_next", "A\x1F" "BC", U"AC", -1},
                      PrefixCase{"kana_prefix_hides_a_prefix", "A\x1F&BC", U"ABC", -1},
                      // The mark waits for the next character shown, past the hidden one.
                      PrefixCase{"mark_passes_a_hidden_character", "A&\x1F" "BC", U"AC", 1},
                      PrefixCase{"mark_lands_on_a_literal_amp", "A&\x1E&B", U"A&B", 1},
                      PrefixCase{"mark_with_nothing_after_it", "AB&\x1F" "C", U"AB", -1},
                      PrefixCase{"earlier_mark_kept", "AB&\x1F" "CD&\x1F" "E", U"ABD", 2},
                      PrefixCase{"trailing_controls_shown", "A&\x1E", U"A\x1E", 1},
                      PrefixCase{"trailing_kana_prefix_shown", "A\x1F", U"A\x1F", -1},
                      // U+1D400 is two UTF-16 units; the prefix hides the first only.
                      PrefixCase{"kana_prefix_hides_half_a_pair", "A\x1F\xF0\x9D\x90\x80" "B",
                                 U"A\xDC00" "B", -1},
                      PrefixCase{"empty", "", U"", -1}),
    [](const auto& param) { return std::string(param.param.name); });

struct PlaceCase {
  const char* name;
  RECT rect;
  unsigned format;
  std::int64_t cx, cy;
  TextOrigin origin;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, PutsTheCellWhereGdiDoes) {
  const PlaceCase& c = GetParam();
  EXPECT_EQ(PlaceText(c.rect, c.format, c.cx, c.cy), c.origin);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    ::testing::Values(
        PlaceCase{"left_top", {10, 20, 110, 60}, 0x20, 30, 15, {10, 20}},
        PlaceCase{"right_bottom", {10, 20, 110, 60}, 0x2A, 30, 15, {80, 45}},
        // Slack 70 and 25: the box and the cell heights are halved apart, so the odd
        // vertical pixel goes above the text.
        PlaceCase{"centre_both", {10, 20, 110, 60}, 0x25, 30, 15, {45, 33}},
        // (left + right - cx) / 2: 28 pixels stick out on the left, 27 on the right.
        PlaceCase{"centre_wider_than_box", {40, 340, 60, 380}, 0x21, 75, 12, {12, 340}},
        PlaceCase{"vcentre_taller_than_box", {150, 350, 170, 360}, 0x25, 6, 15, {157, 348}},
        // Without DT_SINGLELINE the vertical alignment flags do nothing.
        PlaceCase{"multiline_ignores_vertical", {10, 20, 110, 60}, 0x0A, 30, 15, {80, 20}},
        PlaceCase{"whole_int32_range", {kMin, kMin, kMax, kMax}, 0x25, 31, 15, {-16, -8}},
        PlaceCase{"right_of_int32_max", {0, 0, kMax, kMax}, 0x2A, 100, 15,
                  {std::int64_t{kMax} - 100, std::int64_t{kMax} - 15}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(QuarterTurns, RoundsEscapementToTheNearestQuarter) {
  const struct {
    std::int32_t escapement;
    int quarter;
  } cases[] = {{0, 0},    {900, 1},  {1800, 2}, {2700, 3},  {3600, 0},   {-900, 3},
               {449, 0},  {450, 1},  {3150, 0}, {-3599, 0}, {kMax, 1},   {kMin, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(QuarterTurns(c.escapement), c.quarter) << "escapement " << c.escapement;
  }
}

TEST(LineFrame, DeviceAndLineCoordinatesAreInverse) {
  for (int quarter = 0; quarter < 4; ++quarter) {
    const LineFrame frame{{197, 34}, quarter};
    for (std::int64_t u = -3; u < 8; ++u) {
      for (std::int64_t v = -2; v < 14; ++v) {
        std::int64_t x = 0, y = 0, u2 = 0, v2 = 0;
        frame.ToDevice(u, v, &x, &y);
        frame.ToLine(x, y, &u2, &v2);
        ASSERT_EQ(u2, u) << "quarter " << quarter;
        ASSERT_EQ(v2, v) << "quarter " << quarter;
      }
    }
  }
}

TEST(LineFrame, CellTurnedCounterClockwiseRunsUpFromTheOrigin) {
  // A 6 x 12 cell at (197, 34): turned a quarter, its baseline runs up from row 33 and
  // its top edge lies along column 197.
  EXPECT_EQ((LineFrame{{197, 34}, 1}.DeviceBox(0, 0, 6, 12)), (Box64{197, 28, 209, 34}));
  EXPECT_EQ((LineFrame{{197, 34}, 2}.DeviceBox(0, 0, 6, 12)), (Box64{191, 22, 197, 34}));
  EXPECT_EQ((LineFrame{{197, 34}, 3}.DeviceBox(0, 0, 6, 12)), (Box64{185, 34, 197, 40}));
}

// ---- Drawing -----------------------------------------------------------------------

void CreateArial(CFont* font, int height, int escapement = 0) {
  font->CreateFont(height, 0, escapement, 0, FW_NORMAL, 0, 0, 0, 0, 4, 0x20, 2, 0, "Arial");
}

// A bitmap filled with one colour (and its row padding with a sentinel byte), with a
// context selecting it.
class Canvas {
 public:
  explicit Canvas(int width = 200, int height = 120, int bits = 24, COLORREF fill = kWhite) {
    EXPECT_TRUE(m_bitmap.CreateBitmap(width, height, 1, static_cast<unsigned>(bits), nullptr));
    const std::size_t bytes = static_cast<std::size_t>(bits / 8);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = m_bitmap.Row(y);
      std::fill_n(row, m_bitmap.Stride(), kPad);
      if (bytes < 3) continue;
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = row + static_cast<std::size_t>(x) * bytes;
        p[0] = GetBValue(fill);
        p[1] = GetGValue(fill);
        p[2] = GetRValue(fill);
        if (bytes == 4) p[3] = 0;
      }
    }
    m_dc.CreateCompatibleDC(nullptr);
    m_dc.SelectObject(&m_bitmap);
  }
  CDC& dc() { return m_dc; }
  CBitmap& bitmap() { return m_bitmap; }
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < m_bitmap.Height(); ++y) {
      bytes.insert(bytes.end(), m_bitmap.Row(y), m_bitmap.Row(y) + m_bitmap.Stride());
    }
    return bytes;
  }
  // The smallest box holding every pixel that is not `fill`; empty when none.
  Box64 Changed(COLORREF fill) const {
    Box64 box{kMax, kMax, kMin, kMin};
    for (int y = 0; y < m_bitmap.Height(); ++y) {
      for (int x = 0; x < m_bitmap.Width(); ++x) {
        if (m_bitmap.GetPixel(x, y) == fill) continue;
        box = Box64{std::min<std::int64_t>(box.left, x), std::min<std::int64_t>(box.top, y),
                    std::max<std::int64_t>(box.right, x + 1),
                    std::max<std::int64_t>(box.bottom, y + 1)};
      }
    }
    return box.IsEmpty() ? Box64{} : box;
  }
  // Every padding byte after the last pixel of a row still holds the sentinel.
  bool PaddingIntact() const {
    const std::size_t used =
        static_cast<std::size_t>(m_bitmap.Width()) * static_cast<std::size_t>(m_bitmap.BitsPixel() / 8);
    for (int y = 0; y < m_bitmap.Height(); ++y) {
      for (std::size_t i = used; i < m_bitmap.Stride(); ++i) {
        if (m_bitmap.Row(y)[i] != kPad) return false;
      }
    }
    return true;
  }

  static constexpr std::uint8_t kPad = 0xA5;

 private:
  CBitmap m_bitmap;
  CDC m_dc;
};

bool Inside(const Box64& inner, const Box64& outer) {
  return inner.IsEmpty() || (inner.left >= outer.left && inner.top >= outer.top &&
                             inner.right <= outer.right && inner.bottom <= outer.bottom);
}

int Draw(CDC& dc, const char* text, RECT rect, unsigned format) {
  return dc.DrawText(text, -1, &rect, format);
}

TEST(DrawText, OpaqueModePaintsTheTextCellInTheBackgroundColour) {
  for (const int escapement : {0, 900}) {
    SCOPED_TRACE("escapement " + std::to_string(escapement));
    CFont font;
    CreateArial(&font, 15, escapement);
    Canvas canvas;
    canvas.dc().SelectObject(&font);
    canvas.dc().SetBkColor(RGB(255, 0, 0));
    ASSERT_EQ(canvas.dc().GetBkMode(), OPAQUE);
    const SIZE extent = canvas.dc().GetTextExtent("Units", -1);
    // Centred at 20 + 80 / 2 - 15 / 2 = 53, so the text ends 48 below the top.
    ASSERT_EQ(Draw(canvas.dc(), "Units", RECT{20, 20, 180, 100}, 0x25), 48);
    // The cell is placed as upright text and, turned, keeps that point as its origin.
    const TextOrigin origin = PlaceText(RECT{20, 20, 180, 100}, 0x25, extent.cx, extent.cy);
    const Box64 cell = LineFrame{origin, escapement / 900}.DeviceBox(0, 0, extent.cx, extent.cy);
    EXPECT_EQ(canvas.Changed(kWhite), cell);
    int background = 0;
    for (std::int64_t y = cell.top; y < cell.bottom; ++y) {
      for (std::int64_t x = cell.left; x < cell.right; ++x) {
        const COLORREF c = canvas.bitmap().GetPixel(static_cast<int>(x), static_cast<int>(y));
        // Red paper and black ink mix to pure reds only: a white pixel was left unpainted.
        ASSERT_TRUE(GetGValue(c) == 0 && GetBValue(c) == 0) << "cell pixel " << x << "," << y;
        background += c == RGB(255, 0, 0);
      }
    }
    EXPECT_GT(background, extent.cx * extent.cy / 2);
  }
}

TEST(DrawText, TransparentModeChangesOnlyInkPixels) {
  CFont font;
  CreateArial(&font, 15);
  Canvas canvas;
  canvas.dc().SelectObject(&font);
  canvas.dc().SetBkColor(RGB(255, 0, 0));
  canvas.dc().SetBkMode(TRANSPARENT);
  Draw(canvas.dc(), "Units", RECT{20, 20, 180, 100}, 0x25);
  const Box64 ink = canvas.Changed(kWhite);
  ASSERT_FALSE(ink.IsEmpty());
  for (int y = 0; y < canvas.bitmap().Height(); ++y) {
    for (int x = 0; x < canvas.bitmap().Width(); ++x) {
      ASSERT_NE(canvas.bitmap().GetPixel(x, y), RGB(255, 0, 0)) << "background painted at " << x << "," << y;
    }
  }
}

// GDI draws the chart's text without anti-aliasing: a pixel is the text colour or
// what it was, in either mode and every quarter turn.
TEST(DrawText, EveryPixelIsTheTextColourOrUntouched) {
  const COLORREF ink = RGB(0, 60, 240);
  for (const int escapement : {0, 900, 1800, 2700}) {
    SCOPED_TRACE("escapement " + std::to_string(escapement));
    CFont font;
    CreateArial(&font, 15, escapement);
    Canvas canvas(200, 200, 24, kPaper);
    canvas.dc().SelectObject(&font);
    canvas.dc().SetBkMode(TRANSPARENT);
    canvas.dc().SetTextColor(ink);
    Draw(canvas.dc(), "Wg|fi \xE9\xB0", RECT{0, 0, 200, 200}, 0x25);
    int inked = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 200; ++x) {
        const COLORREF c = canvas.bitmap().GetPixel(x, y);
        if (c == kPaper) continue;
        ASSERT_EQ(c, ink) << "pixel " << x << "," << y << " is a mix";
        ++inked;
      }
    }
    EXPECT_GT(inked, 20);
  }
}

TEST(DrawText, ThirtyTwoBitPixelsMatchTwentyFourAndKeepTheFourthByte) {
  CFont font;
  CreateArial(&font, 12);
  Canvas c24(120, 40, 24), c32(120, 40, 32);
  for (Canvas* c : {&c24, &c32}) {
    c->dc().SelectObject(&font);
    c->dc().SetBkColor(RGB(200, 220, 240));
    c->dc().SetTextColor(RGB(90, 0, 20));
    Draw(c->dc(), "Sales by month", RECT{0, 0, 120, 40}, 0x25);
  }
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 120; ++x) {
      ASSERT_EQ(c24.bitmap().GetPixel(x, y), c32.bitmap().GetPixel(x, y)) << x << "," << y;
      ASSERT_EQ(c32.bitmap().Row(y)[4 * x + 3], 0);
    }
  }
}

struct ClipCase {
  const char* name;
  int width, height;
  RECT rect;
  unsigned format;
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class Clipping : public ::testing::TestWithParam<ClipCase> {};

// Opaque mode with a long text: the cell covers more than the rectangle, so any pixel
// changed outside the rectangle or the bitmap (or any padding byte) is a clipping
// fault. The address sanitizer catches writes beyond the pixels.
TEST_P(Clipping, NothingOutsideTheRectangleOrTheBitmapChanges) {
  const ClipCase& c = GetParam();
  for (const int escapement : {0, 900, 1800, 2700}) {
    for (const int height : {12, 15, 200}) {
      SCOPED_TRACE("escapement " + std::to_string(escapement) + " height " + std::to_string(height));
      CFont font;
      CreateArial(&font, height, escapement);
      Canvas canvas(c.width, c.height, 24, kPaper);
      canvas.dc().SelectObject(&font);
      canvas.dc().SetBkColor(RGB(255, 0, 0));
      RECT rect = c.rect;
      canvas.dc().DrawText("Quarterly revenue (kEUR)", -1, &rect, c.format);
      const Box64 allowed = Intersect(Box64{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom},
                                      Box64{0, 0, c.width, c.height});
      const Box64 changed = canvas.Changed(kPaper);
      EXPECT_TRUE(Inside(changed, allowed))
          << "changed [" << changed.left << "," << changed.right << ")x[" << changed.top << ","
          << changed.bottom << ")";
      EXPECT_TRUE(canvas.PaddingIntact());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Clipping,
    ::testing::Values(ClipCase{"inside_small_box", 200, 120, {60, 40, 90, 50}, 0x25},
                      ClipCase{"over_left_edge", 50, 30, {-40, 0, 30, 30}, 0x28},
                      ClipCase{"over_right_edge_with_padding", 13, 30, {0, 0, 400, 30}, 0x20},
                      ClipCase{"over_bottom_edge", 60, 30, {0, 10, 60, 300}, 0x20},
                      ClipCase{"over_top_edge", 60, 30, {0, -300, 60, 20}, 0x29},
                      ClipCase{"whole_int32_range", 37, 21, {kMin, kMin, kMax, kMax}, 0x25},
                      ClipCase{"far_right_bottom", 37, 21, {kMax - 5, kMax - 5, kMax, kMax}, 0x2A},
                      ClipCase{"far_left_top", 37, 21, {kMin, kMin, kMin + 5, kMin + 5}, 0x20},
                      ClipCase{"inverted_rectangle", 60, 30, {50, 25, 10, 5}, 0x25},
                      ClipCase{"empty_rectangle", 60, 30, {10, 10, 10, 30}, 0x20}),
    [](const auto& param) { return std::string(param.param.name); });

// Drawing stops once the rest of a line cannot show: a long line, in every quarter
// turn, changes exactly the pixels its beginning changes when the rest lies past the
// bitmap.
TEST(DrawText, LongLineDrawsWhatItsVisibleBeginningDraws) {
  std::string longLine;
  for (int i = 0; i < 400; ++i) longLine += "Wig|j_fiAV ";
  for (const int escapement : {0, 900, 1800, 2700}) {
    SCOPED_TRACE("escapement " + std::to_string(escapement));
    CFont font;
    CreateArial(&font, 15, escapement);
    // Placed so that the line's origin does not depend on its length, and clipped by
    // the bitmap alone, each turn's line runs out of the 200 x 200 bitmap well before
    // its 66th character.
    const struct {
      RECT rect;
      unsigned format;
    } placements[4] = {{{20, 20, 30, 30}, 0x20}, {{20, 0, 30, 195}, 0x28},
                       {{180, 20, 190, 30}, 0x20}, {{40, 20, 50, 30}, 0x20}};
    const RECT rect = placements[escapement / 900].rect;
    const unsigned format = placements[escapement / 900].format | DT_NOCLIP | DT_NOPREFIX;
    // The beginning alone, drawn on a bitmap large enough to hold all of it, shifted
    // so that the small bitmap is its window at (600, 600).
    constexpr int kShift = 600;
    Canvas whole(200, 200), start(1400, 1400);
    for (Canvas* c : {&whole, &start}) {
      c->dc().SelectObject(&font);
      c->dc().SetBkMode(TRANSPARENT);
    }
    RECT a = rect;
    RECT b{rect.left + kShift, rect.top + kShift, rect.right + kShift, rect.bottom + kShift};
    whole.dc().DrawText(longLine.c_str(), -1, &a, format);
    start.dc().DrawText(longLine.substr(0, 66).c_str(), -1, &b, format);
    int inked = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 200; ++x) {
        const COLORREF expected = start.bitmap().GetPixel(x + kShift, y + kShift);
        ASSERT_EQ(whole.bitmap().GetPixel(x, y), expected) << x << "," << y;
        inked += expected != kWhite;
      }
    }
    EXPECT_GT(inked, 200);
  }
}

TEST(DrawText, NoClipDrawsPastTheRectangleButNotPastTheBitmap) {
  CFont font;
  CreateArial(&font, 15);
  Canvas canvas(41, 30, 24, kPaper);
  canvas.dc().SelectObject(&font);
  RECT rect{10, 5, 20, 25};
  canvas.dc().DrawText("Sales by month", -1, &rect, 0x25 | DT_NOCLIP);
  const Box64 changed = canvas.Changed(kPaper);
  EXPECT_LT(changed.left, 10);
  EXPECT_GT(changed.right, 20);
  EXPECT_TRUE(canvas.PaddingIntact());
}

struct ReturnCase {
  const char* name;
  const char* text;
  RECT rect;
  unsigned format;
  int result;
};

void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

class DrawTextResult : public ::testing::TestWithParam<ReturnCase> {};

// GDI returns the cell height, except that with DT_VCENTER or DT_BOTTOM it returns
// how far below the rectangle's top the text ends.
TEST_P(DrawTextResult, IsHeightOrOffsetOfTheTextBottom) {
  const ReturnCase& c = GetParam();
  CFont font;
  CreateArial(&font, 15);
  Canvas canvas;
  canvas.dc().SelectObject(&font);
  RECT rect = c.rect;
  EXPECT_EQ(canvas.dc().DrawText(c.text, -1, &rect, c.format), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DrawTextResult,
    ::testing::Values(ReturnCase{"top", "Units", {20, 100, 380, 130}, 0x21, 15},
                      ReturnCase{"vcentre", "Units", {20, 20, 380, 60}, 0x25, 13 + 15},
                      ReturnCase{"bottom", "Units", {20, 150, 100, 200}, 0x2A, 50},
                      ReturnCase{"vcentre_short_box", "Units", {150, 350, 170, 360}, 0x25, 13},
                      ReturnCase{"clipped_away_still_measured", "Units", {500, 500, 600, 600}, 0x20, 15},
                      ReturnCase{"vertical_ignored_without_singleline", "Units", {0, 0, 100, 100}, 0x08, 15},
                      ReturnCase{"empty_text", "", {0, 0, 100, 100}, 0x20, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DrawText, NullRectangleOrTextDrawsNothing) {
  CFont font;
  CreateArial(&font, 15);
  Canvas canvas;
  canvas.dc().SelectObject(&font);
  EXPECT_EQ(canvas.dc().DrawText("Units", 5, nullptr, 0x20), 0);
  RECT rect{0, 0, 100, 100};
  EXPECT_EQ(canvas.dc().DrawText(nullptr, 5, &rect, 0x20), 0);
  EXPECT_TRUE(canvas.Changed(kWhite).IsEmpty());
}

TEST(DrawText, CountLimitsTheTextAndMinusOneMeansUpToTheNul) {
  CFont font;
  CreateArial(&font, 15);
  CDC dc;
  dc.SelectObject(&font);
  EXPECT_EQ(dc.GetTextExtent("Units", 2), dc.GetTextExtent("Un", -1));
  Canvas a, b;
  a.dc().SelectObject(&font);
  b.dc().SelectObject(&font);
  RECT rect{0, 0, 200, 120};
  a.dc().DrawText("Unitsxyz", 5, &rect, 0x25);
  b.dc().DrawText("Units", -1, &rect, 0x25);
  EXPECT_EQ(a.Bytes(), b.Bytes());
}

TEST(DrawText, WithoutAUsableBitmapMeasuresButDrawsNothing) {
  CFont font;
  CreateArial(&font, 15);
  CDC bare;
  bare.SelectObject(&font);
  RECT rect{0, 0, 100, 40};
  EXPECT_EQ(bare.DrawText("Units", -1, &rect, 0x20), 15);

  Canvas eight(40, 20, 8);
  eight.dc().SelectObject(&font);
  const std::vector<std::uint8_t> before = eight.Bytes();
  EXPECT_EQ(eight.dc().DrawText("Units", -1, &rect, 0x20), 15);
  EXPECT_EQ(eight.Bytes(), before);
}

TEST(DrawText, PrefixesAreProcessedUnlessNoPrefixIsGiven) {
  CFont font;
  CreateArial(&font, 15);
  Canvas doubled, literal, mnemonic, plain;
  for (Canvas* c : {&doubled, &literal, &mnemonic, &plain}) c->dc().SelectObject(&font);
  const RECT rect{0, 0, 200, 120};
  Draw(doubled.dc(), "R&&D", rect, 0x25);
  Draw(literal.dc(), "R&D", rect, 0x25 | DT_NOPREFIX);
  Draw(mnemonic.dc(), "R&D", rect, 0x25);
  Draw(plain.dc(), "RD", rect, 0x25);
  EXPECT_EQ(doubled.Bytes(), literal.Bytes());
  // The mnemonic shows "RD", placed by its own width, with D underlined below the
  // baseline: above the underline it is pixel for pixel the plain text.
  const Box64 a = mnemonic.Changed(kWhite), b = plain.Changed(kWhite);
  ASSERT_FALSE(b.IsEmpty());
  EXPECT_GT(a.bottom, b.bottom);
  for (std::int64_t y = b.bottom; y < a.bottom; ++y) {
    for (std::int64_t x = 0; x < (b.left + b.right) / 2; ++x) {
      EXPECT_EQ(mnemonic.bitmap().GetPixel(static_cast<int>(x), static_cast<int>(y)), kWhite)
          << "the underline is under D only";
    }
  }
  for (int y = 0; y < b.bottom; ++y) {
    for (int x = 0; x < 200; ++x) {
      ASSERT_EQ(mnemonic.bitmap().GetPixel(x, y), plain.bitmap().GetPixel(x, y)) << x << "," << y;
    }
  }
}

TEST(DrawText, UnderlineAndStrikeOutSpanTheText) {
  CFont plain, decorated;
  CreateArial(&plain, 15);
  decorated.CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 1, 1, 0, 4, 0x20, 2, 0, "Arial");
  Canvas a, b;
  a.dc().SelectObject(&plain);
  b.dc().SelectObject(&decorated);
  a.dc().SetBkMode(TRANSPARENT);
  b.dc().SetBkMode(TRANSPARENT);
  Draw(a.dc(), "Units", RECT{0, 0, 200, 120}, 0x25);
  Draw(b.dc(), "Units", RECT{0, 0, 200, 120}, 0x25);
  EXPECT_GT(b.Changed(kWhite).bottom, a.Changed(kWhite).bottom);
  EXPECT_EQ(b.Changed(kWhite).right - b.Changed(kWhite).left,
            a.dc().GetTextExtent("Units", -1).cx);
}

// Each quarter turn draws inside its turned cell (ink may reach a pixel beyond it: an
// upright pen moves by hinted advances, the cell is the measured extent) with the
// upright ink's proportions, transposed for a quarter or three.
TEST(DrawText, QuarterTurnsDrawTheLineTurnedAboutItsOrigin) {
  const RECT rect{0, 0, 200, 200};
  Box64 upright;
  for (int quarter = 0; quarter < 4; ++quarter) {
    SCOPED_TRACE("quarter " + std::to_string(quarter));
    CFont font;
    CreateArial(&font, 15, 900 * quarter);
    Canvas canvas(200, 200, 24);
    canvas.dc().SelectObject(&font);
    canvas.dc().SetBkMode(TRANSPARENT);
    Draw(canvas.dc(), "Wg fifty", rect, 0x25);
    const SIZE extent = canvas.dc().GetTextExtent("Wg fifty", -1);
    const LineFrame frame{PlaceText(rect, 0x25, extent.cx, extent.cy), quarter};
    const Box64 cell = frame.DeviceBox(0, 0, extent.cx, extent.cy);
    const Box64 ink = canvas.Changed(kWhite);
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_TRUE(Inside(ink, Box64{cell.left - 1, cell.top - 1, cell.right + 1, cell.bottom + 1}));
    if (quarter == 0) {
      upright = ink;
      continue;
    }
    const std::int64_t along = quarter % 2 == 0 ? ink.right - ink.left : ink.bottom - ink.top;
    const std::int64_t across = quarter % 2 == 0 ? ink.bottom - ink.top : ink.right - ink.left;
    EXPECT_LE(std::abs(along - (upright.right - upright.left)), 3);
    EXPECT_LE(std::abs(across - (upright.bottom - upright.top)), 2);
  }
}

TEST(DrawText, SameContextDrawsTheSameAfterOtherSizes) {
  // One context's cache holds both heights; drawing 15 in between must not disturb
  // the glyphs or metrics of 12.
  CFont small, large;
  CreateArial(&small, 12);
  CreateArial(&large, 15);
  const RECT rect{0, 0, 200, 120};
  Canvas fresh;
  fresh.dc().SelectObject(&small);
  Draw(fresh.dc(), "12345 Month", rect, 0x25);

  Canvas reused;
  reused.dc().SelectObject(&small);
  Draw(reused.dc(), "12345 Month", rect, 0x25);
  reused.dc().SelectObject(&large);
  Draw(reused.dc(), "12345 Month", rect, 0x25);
  reused.dc().SelectObject(&small);
  Canvas target;
  reused.dc().SelectObject(&target.bitmap());
  Draw(reused.dc(), "12345 Month", rect, 0x25);
  EXPECT_EQ(target.Bytes(), fresh.Bytes());
}

// ---- Fonts -------------------------------------------------------------------------

TEST(Fonts, NegativeHeightIsTheEmInPixels) {
  CFont font;
  CreateArial(&font, -11);
  CDC dc;
  dc.SelectObject(&font);
  TEXTMETRIC m;
  ASSERT_TRUE(dc.GetTextMetrics(&m));
  EXPECT_EQ(m.tmHeight - m.tmInternalLeading, 11);
  EXPECT_EQ(m.tmHeight, m.tmAscent + m.tmDescent);
  // Arial at 11 pixels per em is the 12-pixel cell.
  EXPECT_EQ(m.tmHeight, 12);
}

TEST(Fonts, StockFontDrawsTheDefaultFaceAtSixteenPixels) {
  CDC dc;
  TEXTMETRIC m;
  ASSERT_TRUE(dc.GetTextMetrics(&m));
  EXPECT_EQ(m.tmHeight, 16);
  Canvas canvas;
  EXPECT_EQ(Draw(canvas.dc(), "Units", RECT{0, 0, 200, 120}, 0x20), 16);
  EXPECT_FALSE(canvas.Changed(kWhite).IsEmpty());
}

TEST(Fonts, UnknownFaceFallsBackToAnInstalledOne) {
  CFont font;
  font.CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 4, 0x20, 2, 0, "No Such Face 8c1f");
  Canvas canvas;
  canvas.dc().SelectObject(&font);
  TEXTMETRIC m;
  ASSERT_TRUE(canvas.dc().GetTextMetrics(&m));
  EXPECT_EQ(m.tmHeight, 15);
  EXPECT_EQ(Draw(canvas.dc(), "Units", RECT{0, 0, 200, 120}, 0x20), 15);
  EXPECT_FALSE(canvas.Changed(kWhite).IsEmpty());
}

TEST(Fonts, HugeAndBoldRequestsStillDraw) {
  for (const auto& [height, weight] : {std::pair{kMax, FW_NORMAL}, std::pair{kMin, FW_NORMAL},
                                       std::pair{15, 700}, std::pair{15, -5}, std::pair{1, FW_NORMAL}}) {
    SCOPED_TRACE("height " + std::to_string(height) + " weight " + std::to_string(weight));
    CFont font;
    font.CreateFont(height, 0, 0, 0, weight, 0, 0, 0, 0, 4, 0x20, 2, 0, "Arial");
    Canvas canvas(64, 48);
    canvas.dc().SelectObject(&font);
    TEXTMETRIC m;
    ASSERT_TRUE(canvas.dc().GetTextMetrics(&m));
    // Requests are limited to 1024 pixels (cell height, or em for a negative one).
    EXPECT_GT(m.tmHeight, 0);
    EXPECT_LE(m.tmHeight, 1200);
    EXPECT_EQ(m.tmHeight, m.tmAscent + m.tmDescent);
    EXPECT_EQ(Draw(canvas.dc(), "W", RECT{0, 0, 64, 48}, 0x20), m.tmHeight);
  }
}

// Every font draws with the built-in face: the face name, weight and slant a font
// asks for change nothing, so no machine's font set can change a picture.
TEST(Fonts, EveryRequestDrawsTheBuiltInFace) {
  const auto draw = [](const char* face, int weight, int italic) {
    CFont font;
    font.CreateFont(15, 0, 0, 0, weight, static_cast<std::uint8_t>(italic), 0, 0, 0, 4, 0x20, 2, 0, face);
    Canvas canvas;
    canvas.dc().SelectObject(&font);
    Draw(canvas.dc(), "Quarterly revenue", RECT{0, 0, 200, 120}, 0x25);
    return canvas.Bytes();
  };
  const std::vector<std::uint8_t> arial = draw("Arial", FW_NORMAL, 0);
  EXPECT_EQ(draw("", FW_NORMAL, 0), arial);
  EXPECT_EQ(draw("No Such Face 8c1f", FW_NORMAL, 0), arial);
  EXPECT_EQ(draw("Times New Roman", 700, 1), arial);
}

// ---- Glyphs built into the library ---------------------------------------------------
// The chart fonts' glyphs made at build time: the same as the face renders at run
// time, found for every Windows-1252 character, and never rendered again by a context.

std::string Picture(const Glyph& g, const std::uint8_t* mask) {
  std::ostringstream out;
  out << "advance " << g.advance << ", hinted " << g.hinted << ", at (" << g.left << ", " << g.top
      << "), " << g.width << " x " << g.rows << "\n";
  for (int r = 0; r < g.rows; ++r) {
    for (int c = 0; c < g.width; ++c) out << (mask[r * g.width + c] != 0 ? '#' : '.');
    out << "\n";
  }
  return out.str();
}

// A FreeType or face other than the one the library was built with would draw other
// pictures than the data compiled in; the whole set is compared, glyph by glyph.
TEST(BuiltGlyphs, EqualWhatTheFaceRendersAtRunTime) {
  const auto face = GlyphFace::Open();
  ASSERT_TRUE(face);
  ASSERT_EQ(kBuiltGlyphSets.size(), kBuiltHeights.size() * static_cast<std::size_t>(kBuiltQuarters));
  for (const BuiltGlyphSet& set : kBuiltGlyphSets) {
    SCOPED_TRACE("height " + std::to_string(set.height) + ", quarter " + std::to_string(set.quarter));
    EXPECT_EQ(FindBuiltGlyphs(set.height, set.quarter), &set);
    SizeMetrics size;
    ASSERT_TRUE(face->Measure(set.height, &size));
    EXPECT_EQ(set.size.ppem, size.ppem);
    EXPECT_EQ(set.size.metrics.tmHeight, size.metrics.tmHeight);
    EXPECT_EQ(set.size.metrics.tmAscent, size.metrics.tmAscent);
    EXPECT_EQ(set.size.metrics.tmDescent, size.metrics.tmDescent);
    EXPECT_EQ(set.size.metrics.tmInternalLeading, size.metrics.tmInternalLeading);
    EXPECT_EQ(set.size.metrics.tmExternalLeading, size.metrics.tmExternalLeading);
    EXPECT_EQ(set.size.underlineTop, size.underlineTop);
    EXPECT_EQ(set.size.underlineRows, size.underlineRows);
    EXPECT_EQ(set.size.strikeTop, size.strikeTop);
    EXPECT_EQ(set.size.strikeRows, size.strikeRows);
    int differing = 0;
    for (unsigned byte = 0; byte < 256; ++byte) {
      const char32_t c = Windows1252ToUnicode(static_cast<unsigned char>(byte));
      std::vector<std::uint8_t> masks;
      const Glyph now = face->Render(c, size, set.quarter, &masks);
      const Glyph& built = set.glyphs[byte];
      const std::size_t area = static_cast<std::size_t>(built.width) * static_cast<std::size_t>(built.rows);
      ASSERT_LE(built.mask + area, kBuiltGlyphMasks_size) << "byte " << byte;
      const std::string expected = Picture(now, masks.data() + now.mask);
      const std::string actual = Picture(built, kBuiltGlyphMasks + built.mask);
      if (expected != actual && ++differing <= 5) {
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " (byte 0x" << byte
                      << ") rendered now:\n" << expected << "built in:\n" << actual;
      }
    }
    EXPECT_EQ(differing, 0) << "glyphs that differ in this set";
  }
}

struct RenderCase {
  const char* name;
  int height;
  int escapement;
  std::string text;
  std::size_t rendered;  // glyphs the context renders itself
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

std::string EveryWindows1252Byte() {
  std::string text;
  for (unsigned byte = 1; byte < 256; ++byte) text.push_back(static_cast<char>(byte));
  return text;
}

// Every Windows-1252 character read as UTF-8: the inverse mapping must find the built
// glyph of U+20AC as of byte 0x80.
std::string EveryWindows1252CharacterAsUtf8() {
  std::string text;
  for (unsigned byte = 1; byte < 256; ++byte) {
    const char32_t c = Windows1252ToUnicode(static_cast<unsigned char>(byte));
    if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      text.push_back(static_cast<char>(0xC0 | (c >> 6)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xE0 | (c >> 12)));
      text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return text;
}

class ContextRendering : public ::testing::TestWithParam<RenderCase> {};

TEST_P(ContextRendering, OnlyWhatTheBuiltSetsLack) {
  const RenderCase& c = GetParam();
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(400, 400, 1, 24, nullptr));
  LOGFONT font;
  font.lfHeight = c.height;
  font.lfEscapement = c.escapement;
  TextRenderer renderer;
  const RECT rect{0, 0, 400, 400};
  // Twice: a glyph a context rendered is rendered once.
  for (int i = 0; i < 2; ++i) {
    renderer.DrawText(font, c.text, rect, DT_NOPREFIX, TextPaint{}, &bitmap);
    EXPECT_EQ(renderer.RenderedGlyphCount(), c.rendered);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, ContextRendering,
    ::testing::Values(
        RenderCase{"Height12Upright", 12, 0, EveryWindows1252Byte(), 0},
        RenderCase{"Height12Turned", 12, 900, EveryWindows1252Byte(), 0},
        RenderCase{"Height15Upright", 15, 0, EveryWindows1252Byte(), 0},
        RenderCase{"Height15Turned", 15, 900, EveryWindows1252Byte(), 0},
        RenderCase{"Height15AsUtf8", 15, 0, EveryWindows1252CharacterAsUtf8(), 0},
        RenderCase{"Height12TurnedAsUtf8", 12, 900, EveryWindows1252CharacterAsUtf8(), 0},
        // U+2192 and U+03A9 lie beyond Windows-1252; U+0080 is no character of it.
        RenderCase{"BeyondWindows1252", 15, 0, "a\xE2\x86\x92 \xCE\xA9\xC2\x80 b", 3},
        RenderCase{"OtherHeight", 13, 0, "abca", 3},
        RenderCase{"OtherTurn", 12, 1800, "abca", 3}),
    [](const ::testing::TestParamInfo<RenderCase>& param) { return std::string(param.param.name); });

// ---- Threads -----------------------------------------------------------------------

std::vector<std::uint8_t> RenderLabels() {
  CFont title, labels, axis;
  CreateArial(&title, 15);
  CreateArial(&labels, 12);
  CreateArial(&axis, 12, 900);
  Canvas canvas(300, 200, 24);
  CDC& dc = canvas.dc();
  dc.SetBkColor(RGB(230, 230, 250));
  dc.SelectObject(&title);
  Draw(dc, "Quarterly revenue (kEUR)", RECT{0, 0, 300, 30}, 0x25);
  dc.SetBkMode(TRANSPARENT);
  dc.SelectObject(&labels);
  for (int i = 0; i < 8; ++i) {
    const std::string value = std::to_string(i * 125);
    Draw(dc, value.c_str(), RECT{5, 40 + 18 * i, 44, 58 + 18 * i}, 0x2A);
    Draw(dc, value.c_str(), RECT{50 + 30 * i, 180, 110 + 30 * i, 200}, 0x21);
  }
  dc.SelectObject(&axis);
  Draw(dc, "Units", RECT{0, 40, 39, 180}, 0x28);
  return canvas.Bytes();
}

// The threads start before any text was drawn in the process, so that they also race
// for the first font lookup.
TEST(DrawTextThreads, ContextsOnTwoThreadsDrawIdenticalPixels) {
  std::vector<std::uint8_t> results[2][4];
  std::thread threads[2];
  for (int t = 0; t < 2; ++t) {
    threads[t] = std::thread([&results, t] {
      for (auto& result : results[t]) result = RenderLabels();
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::uint8_t> expected = RenderLabels();
  for (const auto& perThread : results) {
    for (const auto& result : perThread) EXPECT_TRUE(result == expected);
  }
}

}  // namespace
}  // namespace plotvane
