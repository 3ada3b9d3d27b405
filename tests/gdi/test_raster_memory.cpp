// SPDX-License-Identifier: MIT
// What a context remembers between primitives, and the shortcuts it takes with it:
// RECT-SOLID (a 1-pixel pen of the brush's colour paints the whole box) and
// RECT-REPEAT (a solid box over the last one paints only what lies outside it, as
// long as nothing was written in between) and MARKER-STAMP (small solid shapes
// stamped from their pixels found once).
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "support/raster_canvas.h"

namespace plotvane::testing {
namespace {

// A 1-pixel pen and a brush both of `color`, selected for the life of this object.
class SolidTools : public Tools {
 public:
  SolidTools(CDC& dc, COLORREF color) : Tools(dc, 1, color, color) {}
};

Picture BrushAsPen(Picture picture) {
  for (std::string& row : picture) {
    for (char& c : row) {
      if (c == 'B') c = 'P';
    }
  }
  return picture;
}

struct BoxCase {
  const char* name;
  RECT box;
};

class SolidRectangle : public ::testing::TestWithParam<BoxCase> {};

// RECT-SOLID: the same pixels as the outline and the fill drawn in two colours.
TEST_P(SolidRectangle, PaintsWhatOutlineAndFillPaint) {
  const RECT& b = GetParam().box;
  Canvas solid(8, 6);
  {
    const SolidTools tools(solid.Dc(), kPenColor);
    solid.Dc().Rectangle(b.left, b.top, b.right, b.bottom);
  }
  Canvas twoColours(8, 6);
  {
    const Tools tools(twoColours.Dc(), 1);
    twoColours.Dc().Rectangle(b.left, b.top, b.right, b.bottom);
  }
  const Picture expected = BrushAsPen(twoColours.All());
  EXPECT_EQ(solid.All(), expected) << SideBySide(expected, solid.All());
}

INSTANTIATE_TEST_SUITE_P(
    RECT_SOLID, SolidRectangle,
    ::testing::Values(BoxCase{"OneByOne", {2, 2, 3, 3}}, BoxCase{"OneColumn", {2, 1, 3, 5}},
                      BoxCase{"OneRow", {1, 2, 6, 3}}, BoxCase{"TwoByTwo", {2, 2, 4, 4}},
                      BoxCase{"FiveByThree", {1, 1, 6, 4}}, BoxCase{"Swapped", {6, 4, 1, 1}},
                      BoxCase{"ZeroWidth", {3, 1, 3, 5}}, BoxCase{"ClippedLeftTop", {-3, -2, 2, 3}},
                      BoxCase{"ClippedRightBottom", {5, 3, 12, 9}},
                      BoxCase{"ColumnClippedToOneRow", {4, -5, 5, 1}},
                      BoxCase{"OneByOneOnTheEdge", {7, 5, 8, 6}}, BoxCase{"OffTheBitmap", {9, 1, 12, 4}}),
    [](const ::testing::TestParamInfo<BoxCase>& param) { return std::string(param.param.name); });

// RECT-REPEAT: a run of solid bars, drawn as a chart draws them, leaves the picture
// that drawing each of them whole leaves. The reference takes writable pixels after
// every bar, which makes its context forget what it painted.
TEST(RectangleRepeat, BarsOverBarsLeaveThePictureOfWholeBars) {
  const std::vector<RECT> bars = {
      {3, 2, 4, 9},  {3, 5, 4, 9},  {3, 1, 4, 9},  {3, 1, 4, 4},   {3, 9, 4, 11}, {3, 0, 4, 2},
      {4, 6, 5, 9},  {4, 3, 5, 9},  {4, 9, 5, 12}, {4, 12, 5, 14}, {4, 5, 5, 9},  {2, 4, 6, 9},
      {3, 2, 5, 9},  {3, 1, 5, 10}, {5, -3, 6, 4}, {5, 2, 6, 20},  {6, 7, 7, 7},  {6, 7, 7, 8},
      {6, 3, 7, 12}, {6, 5, 7, 6}};
  Canvas remembered(10, 16);
  Canvas reference(10, 16);
  const SolidTools a(remembered.Dc(), kPenColor);
  const SolidTools b(reference.Dc(), kPenColor);
  for (const RECT& bar : bars) {
    remembered.Dc().Rectangle(bar.left, bar.top, bar.right, bar.bottom);
    reference.Dc().Rectangle(bar.left, bar.top, bar.right, bar.bottom);
    (void)reference.Bitmap().Row(0);
    ASSERT_EQ(remembered.All(), reference.All())
        << "after the bar at column " << bar.left << ", rows " << bar.top << " to " << bar.bottom
        << "\n" << SideBySide(reference.All(), remembered.All());
  }
}

// Rectangles: a run of boxes leaves the picture that drawing each with Rectangle in
// turn leaves, whether the boxes are solid (where boxes in the same columns whose rows
// meet are painted as one) or not, and whatever was painted just before them.
struct BoxRunCase {
  const char* name;
  int penWidth;
  COLORREF penColor;
  std::vector<RECT> before;  // drawn with Rectangle first, with the same tools
  std::vector<RECT> boxes;
};

class BoxRun : public ::testing::TestWithParam<BoxRunCase> {};

TEST_P(BoxRun, PaintsWhatEachBoxPaintsInTurn) {
  const BoxRunCase& c = GetParam();
  Canvas batch(12, 14);
  Canvas oneByOne(12, 14);
  {
    const Tools a(batch.Dc(), c.penWidth, c.penColor, kPenColor);
    const Tools b(oneByOne.Dc(), c.penWidth, c.penColor, kPenColor);
    for (const RECT& box : c.before) {
      batch.Dc().Rectangle(box.left, box.top, box.right, box.bottom);
      oneByOne.Dc().Rectangle(box.left, box.top, box.right, box.bottom);
    }
    batch.Dc().Rectangles(c.boxes.data(), c.boxes.size());
    for (const RECT& box : c.boxes) oneByOne.Dc().Rectangle(box.left, box.top, box.right, box.bottom);
  }
  EXPECT_EQ(batch.All(), oneByOne.All()) << SideBySide(oneByOne.All(), batch.All());
}

constexpr int kMinInt32 = std::numeric_limits<int>::min();
constexpr int kMaxInt32 = std::numeric_limits<int>::max();

INSTANTIATE_TEST_SUITE_P(
    Rectangles, BoxRun,
    ::testing::Values(
        BoxRunCase{"BarsOnOneBase", 1, kPenColor, {}, {{3, 5, 4, 12}, {3, 2, 4, 12}, {3, 8, 4, 12}, {4, 6, 5, 12}}},
        BoxRunCase{"BarsAboveAndBelowOneBase", 1, kPenColor, {}, {{3, 5, 4, 8}, {3, 8, 4, 11}, {3, 2, 4, 8}}},
        BoxRunCase{"UpsideDownBoxes", 1, kPenColor, {}, {{4, 12, 3, 5}, {3, 2, 4, 6}, {4, 9, 3, 13}}},
        BoxRunCase{"RowsWithAGap", 1, kPenColor, {}, {{3, 1, 4, 4}, {3, 6, 4, 9}, {3, 2, 4, 3}}},
        BoxRunCase{"RowsThatTouch", 1, kPenColor, {}, {{3, 1, 4, 4}, {3, 4, 4, 7}, {3, 7, 4, 9}}},
        // A 1 x 1 box and a box without rows paint nothing: between two boxes they must
        // not join them into one.
        BoxRunCase{"OneByOneBetween", 1, kPenColor, {}, {{3, 1, 4, 4}, {3, 4, 4, 5}, {3, 5, 4, 9}}},
        BoxRunCase{"NoRowsBetween", 1, kPenColor, {}, {{3, 1, 4, 4}, {3, 4, 4, 4}, {3, 6, 4, 9}}},
        BoxRunCase{"OneByOneAlone", 1, kPenColor, {}, {{3, 4, 4, 5}, {5, 4, 6, 5}}},
        BoxRunCase{"NoColumns", 1, kPenColor, {}, {{3, 1, 3, 9}, {3, 2, 3, 12}}},
        BoxRunCase{"WiderBoxesInOneColumnSet", 1, kPenColor, {}, {{2, 3, 5, 9}, {2, 1, 5, 4}, {2, 10, 5, 13}}},
        BoxRunCase{"OtherColumns", 1, kPenColor, {}, {{3, 1, 4, 9}, {3, 5, 5, 12}, {2, 2, 4, 6}}},
        BoxRunCase{"ClippedAtTheEdges", 1, kPenColor, {}, {{-2, -5, 1, 4}, {-2, 3, 1, 20}, {10, 12, 14, 30}}},
        BoxRunCase{"OffTheBitmap", 1, kPenColor, {}, {{20, 1, 21, 9}, {20, 2, 21, 12}, {3, -9, 4, -1}}},
        BoxRunCase{"Int32Limits", 1, kPenColor, {},
                   {{3, kMinInt32, 4, 8}, {3, 8, 4, kMaxInt32}, {kMinInt32, 2, kMaxInt32, 3}}},
        BoxRunCase{"AfterABoxOverThem", 1, kPenColor, {{1, 0, 8, 14}}, {{3, 5, 4, 12}, {3, 2, 4, 12}}},
        BoxRunCase{"AfterAnotherBoxInTheirColumn", 1, kPenColor, {{3, 0, 4, 3}}, {{3, 5, 4, 12}, {3, 2, 4, 12}}},
        // Not solid: a pen of another colour, or a wide one, draws each box's outline.
        BoxRunCase{"PenOfAnotherColour", 1, kBrushColor, {}, {{3, 5, 4, 12}, {3, 2, 4, 12}, {2, 3, 6, 8}}},
        BoxRunCase{"WidePen", 3, kPenColor, {}, {{3, 5, 4, 12}, {3, 2, 4, 12}, {2, 3, 6, 8}}}),
    [](const ::testing::TestParamInfo<BoxRunCase>& param) { return std::string(param.param.name); });

// Each case writes something over a bar between two draws of the same bar; the
// second draw must paint the bar again.
struct Interruption {
  const char* name;
  void (*between)(Canvas& canvas);
};

class RectangleRepeatAfter : public ::testing::TestWithParam<Interruption> {};

TEST_P(RectangleRepeatAfter, PaintsTheBarAgain) {
  Canvas canvas(6, 8);
  {
    const SolidTools tools(canvas.Dc(), kPenColor);
    canvas.Dc().Rectangle(2, 1, 3, 7);
  }
  GetParam().between(canvas);
  {
    const SolidTools tools(canvas.Dc(), kPenColor);
    canvas.Dc().Rectangle(2, 1, 3, 7);
  }
  const Picture expected = {"......", "..P...", "..P...", "..P...",
                            "..P...", "..P...", "..P...", "......"};
  EXPECT_EQ(canvas.All(), expected) << SideBySide(expected, canvas.All());
}

INSTANTIATE_TEST_SUITE_P(
    RECT_REPEAT, RectangleRepeatAfter,
    ::testing::Values(
        Interruption{"DirectWrite",
                     [](Canvas& canvas) {
                       for (int y = 1; y < 7; ++y) canvas.Bitmap().Row(y)[2 * 3] = 0x12;
                     }},
        Interruption{"LineOfAnotherColour",
                     [](Canvas& canvas) {
                       CPen pen(PS_SOLID, 1, kWhite);
                       CPen* old = canvas.Dc().SelectObject(&pen);
                       canvas.Dc().MoveTo(2, 0);
                       canvas.Dc().LineTo(2, 8);
                       canvas.Dc().SelectObject(old);
                     }},
        Interruption{"SolidBoxOfAnotherColour",
                     [](Canvas& canvas) {
                       const SolidTools tools(canvas.Dc(), kWhite);
                       canvas.Dc().Rectangle(0, 0, 6, 8);
                     }},
        Interruption{"AnotherContext",
                     [](Canvas& canvas) {
                       CDC other;
                       other.CreateCompatibleDC(nullptr);
                       other.SelectObject(&canvas.Bitmap());
                       other.FillSpan(3, 0, 6, kWhite);
                     }},
        Interruption{"SpanOfTheContext",
                     [](Canvas& canvas) { canvas.Dc().FillSpan(4, 0, 6, kWhite); }},
        Interruption{"BitmapMadeAgain",
                     [](Canvas& canvas) {
                       canvas.Bitmap().CreateBitmap(6, 8, 1, 24, nullptr);
                       for (int y = 0; y < 8; ++y) canvas.Dc().FillSpan(y, 0, 6, kWhite);
                     }}),
    [](const ::testing::TestParamInfo<Interruption>& param) { return std::string(param.param.name); });

// MARKER-STAMP: a small shape whose pen and brush have one colour is stamped from
// its pixels found once; it must paint what the same shape drawn with a pen and a
// brush of two colours paints, the two colours taken as one. The shapes lie on the
// bitmap, across each edge and off it.
struct StampCase {
  const char* name;
  bool ellipse;
  std::vector<POINT> points;  // an ellipse's box corners, or a polygon's vertices
};

void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }

class MarkerStamp : public ::testing::TestWithParam<StampCase> {};

TEST_P(MarkerStamp, PaintsWhatFillAndOutlinePaint) {
  const StampCase& c = GetParam();
  for (const POINT offset : {POINT{10, 8}, POINT{-3, 9}, POINT{28, 10}, POINT{12, -4}, POINT{13, 22},
                             POINT{-40, 8}}) {
    std::vector<POINT> points = c.points;
    for (POINT& p : points) p = POINT{p.x + offset.x, p.y + offset.y};
    const auto draw = [&c, &points](CDC& dc) {
      if (c.ellipse) {
        dc.Ellipse(points[0].x, points[0].y, points[1].x, points[1].y);
      } else {
        dc.Polygon(points.data(), static_cast<int>(points.size()));
      }
    };
    Canvas stamped(36, 28);
    {
      const SolidTools tools(stamped.Dc(), kPenColor);
      // Twice: the second time the shape's pixels are known.
      draw(stamped.Dc());
      draw(stamped.Dc());
    }
    Canvas twoColours(36, 28);
    {
      const Tools tools(twoColours.Dc(), 1);
      draw(twoColours.Dc());
    }
    const Picture expected = BrushAsPen(twoColours.All());
    EXPECT_EQ(stamped.All(), expected) << "at " << offset.x << ", " << offset.y << "\n"
                                       << SideBySide(expected, stamped.All());
  }
}

INSTANTIATE_TEST_SUITE_P(
    MARKER_STAMP, MarkerStamp,
    ::testing::Values(StampCase{"Circle4", true, {{0, 0}, {4, 4}}}, StampCase{"Circle9", true, {{0, 0}, {9, 9}}},
                      StampCase{"Ellipse3x7", true, {{0, 0}, {3, 7}}},
                      StampCase{"Ellipse20x11", true, {{0, 0}, {20, 11}}},
                      StampCase{"EllipseLargest", true, {{0, 0}, {32, 17}}},
                      StampCase{"EllipseTooLarge", true, {{0, 0}, {33, 14}}},
                      StampCase{"Triangle", false, {{2, 0}, {4, 4}, {0, 4}}},
                      StampCase{"Square", false, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
                      StampCase{"Diamond", false, {{2, 0}, {4, 2}, {2, 4}, {0, 2}}},
                      StampCase{"Concave", false, {{0, 0}, {9, 0}, {9, 9}, {5, 3}, {0, 9}}},
                      StampCase{"SelfCrossing", false, {{0, 0}, {12, 8}, {12, 0}, {0, 8}}},
                      StampCase{"Flat", false, {{0, 0}, {7, 3}, {14, 6}}},
                      StampCase{"TwoPoints", false, {{0, 0}, {5, 2}}},
                      StampCase{"LargestPolygon", false, {{0, 0}, {31, 4}, {20, 17}}},
                      StampCase{"TooLargePolygon", false, {{0, 0}, {32, 4}, {20, 17}}}),
    [](const ::testing::TestParamInfo<StampCase>& param) { return std::string(param.param.name); });

// The context remembers a box of the bitmap it painted; on another bitmap the same
// box must be painted.
TEST(RectangleRepeat, AnotherBitmapGetsItsOwnBar) {
  Canvas canvas(6, 8);
  CBitmap other;
  other.CreateBitmap(6, 8, 1, 24, nullptr);
  const SolidTools tools(canvas.Dc(), kPenColor);
  canvas.Dc().Rectangle(2, 1, 3, 7);
  CBitmap* first = canvas.Dc().SelectObject(&other);
  canvas.Dc().Rectangle(2, 1, 3, 7);
  canvas.Dc().SelectObject(first);
  for (int y = 1; y < 7; ++y) EXPECT_EQ(other.GetPixel(2, y), kPenColor) << "row " << y;
}

}  // namespace
}  // namespace plotvane::testing
