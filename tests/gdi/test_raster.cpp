// SPDX-License-Identifier: MIT
// The raster rules that the reference pictures do not pin down on their own:
// clipping and int32 extremes, other bitmap depths, the span routine, and rule
// properties over many sizes. Tags refer to the rule list in raster.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/raster.h"
#include "support/raster_canvas.h"

namespace plotvane {
namespace {

using testing::Canvas;
using testing::kPenColor;
using testing::Picture;
using testing::SideBySide;
using testing::Tools;

// The two ends of the coordinate range. The distance between them is 4294967295, which does not
// fit an int, so a shape that spans both breaks arithmetic done in 32 bits.
constexpr int kMin = std::numeric_limits<int>::min();
constexpr int kMax = std::numeric_limits<int>::max();

// A picture is indexed [row][column]. In these tests '.' is an untouched pixel, 'P' the pen's
// colour and 'B' the brush's. Both sizes must be zero or more, since a negative one would turn
// into a huge size_t.
Picture Filled(int width, int height, char c) {
  return Picture(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), c));
}

// ---- FillSpan: CLIP-SURFACE -------------------------------------------------------

struct SpanCase {
  // Also becomes the test's name, with every character that is not a letter or digit turned into
  // '_'. Two names that differ just in such characters would collide.
  const char* name;
  int y, x0, x1;
  const char* row1;  // the middle row of an 8 x 3 canvas afterwards; "" when untouched
};

// Runs once for each SpanCase in the table below.
class FillSpanCase : public ::testing::TestWithParam<SpanCase> {};

TEST_P(FillSpanCase, CoversItsHalfOpenColumnsClippedToTheBitmap) {
  const SpanCase& c = GetParam();
  Canvas canvas(8, 3);
  canvas.Dc().FillSpan(c.y, c.x0, c.x1, kPenColor);
  // Starts from an untouched canvas and replaces the middle row at most. Rows 0 and 2 are
  // therefore compared too, so a span for row -1 or 3 that was moved to the nearest row instead of
  // dropped would fail.
  Picture expected = Filled(8, 3, '.');
  if (*c.row1 != '\0') expected[1] = c.row1;
  EXPECT_EQ(canvas.All(), expected) << c.name << "\n" << SideBySide(expected, canvas.All());
}

// Columns run from x0 up to but not including x1, on a canvas with columns 0 to 7. So -4 to 3
// leaves 0, 1 and 2, 6 to 100 leaves 6 and 7, and a span that starts at 8 or ends at 0 leaves
// nothing.
INSTANTIATE_TEST_SUITE_P(
    CLIP_SURFACE, FillSpanCase,
    ::testing::Values(SpanCase{"inside", 1, 2, 5, "..PPP..."},
                      SpanCase{"one pixel", 1, 7, 8, ".......P"}, SpanCase{"empty", 1, 3, 3, ""},
                      SpanCase{"reversed ends draw nothing", 1, 5, 2, ""},
                      SpanCase{"clipped on the left", 1, -4, 3, "PPP....."},
                      SpanCase{"clipped on the right", 1, 6, 100, "......PP"},
                      SpanCase{"int32 extremes cover the row", 1, kMin, kMax, "PPPPPPPP"},
                      SpanCase{"wholly left", 1, kMin, 0, ""},
                      SpanCase{"wholly right", 1, 8, kMax, ""}, SpanCase{"row above", -1, 0, 8, ""},
                      SpanCase{"row below", 3, 0, 8, ""}, SpanCase{"lowest row", kMin, 0, 8, ""}),
    [](const auto& param) {
      // GoogleTest accepts only letters, digits and underscores in a parameter's name, so "one
      // pixel" becomes "one_pixel".
      std::string name = param.param.name;
      std::replace_if(
          name.begin(), name.end(),
          [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
      return name;
    });

TEST(FillSpan, WritesThirtyTwoBitPixelsAsBlueGreenRedAndZero) {
  // Three pixels of four bytes. The filler is not zero, so the test can tell a fourth byte written
  // as 0 from one left alone.
  const std::vector<std::uint8_t> initial(12, 0xEE);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(3, 1, 1, 32, initial.data()));
  dc.SelectObject(&bitmap);
  // Columns 1 and 2 are written and column 0 keeps its filler. The colour's red 0x11, green 0x22
  // and blue 0x33 land in memory as 33 22 11 00.
  dc.FillSpan(0, 1, 3, RGB(0x11, 0x22, 0x33));
  const std::uint8_t* row = bitmap.Row(0);
  EXPECT_EQ(std::vector<std::uint8_t>(row, row + 12),
            (std::vector<std::uint8_t>{0xEE, 0xEE, 0xEE, 0xEE, 0x33, 0x22, 0x11, 0, 0x33, 0x22,
                                       0x11, 0}));
}

// Every primitive, spilling over every edge, with pens from 1 to 10 pixels.
void DrawEverythingAcrossTheEdges(CDC& dc) {
  // Each round starts with its own MoveTo, so it does not depend on where the last one ended.
  // Every round leaves the current position at (kMax, kMin), because the shapes after the lines do
  // not move it; a test below relies on that.
  for (const int width : {1, 2, 5, 10}) {
    const Tools tools(dc, width);
    dc.MoveTo(-9, 2);
    dc.LineTo(14, 4);
    dc.LineTo(2, -9);
    dc.LineTo(3, 14);
    // Starts at (3, 14), so the vertical distance, kMin - 14, is already outside int32.
    dc.LineTo(kMax, kMin);
    dc.Rectangle(-4, -4, 9, 9);
    dc.Rectangle(kMin, kMin, kMax, kMax);
    dc.Ellipse(-6, 1, 11, 7);
    dc.Ellipse(kMin, kMin, kMax, kMax);
    // All three corners lie outside the small canvases used here, while the inside of the triangle
    // crosses them.
    const POINT triangle[] = {{-20, 2}, {30, 3}, {2, 40}};
    dc.Polygon(triangle, 3);
  }
}

TEST(FillSpan, NeverWritesTheRowPadding) {
  // 5 pixels of 3 bytes leave one padding byte in each 16-byte row.
  const int width = 5;
  const int height = 5;
  const std::vector<std::uint8_t> initial(16 * height, 0xAB);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(width, height, 1, 24, initial.data()));
  // The check at the end looks at byte 15, which is padding only while a row takes 16 bytes, so
  // the stride is settled first.
  ASSERT_EQ(bitmap.Stride(), 16u);
  dc.SelectObject(&bitmap);
  DrawEverythingAcrossTheEdges(dc);
  // Pixels take bytes 0 to 14 and may hold anything by now. A fill that ran one column too far
  // would write column 5 from byte 15 on and change the filler.
  for (int y = 0; y < height; ++y) EXPECT_EQ(bitmap.Row(y)[15], 0xAB) << "row " << y;
}

TEST(Drawing, OtherDepthsAndMissingBitmapsDrawNothing) {
  // Eight pixels of one byte fill an 8-byte row with no padding, so the single comparison below,
  // which reads 48 bytes on from row 0, covers all six rows.
  const std::vector<std::uint8_t> initial(8 * 6, 0x5A);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(8, 6, 1, 8, initial.data()));
  dc.SelectObject(&bitmap);
  DrawEverythingAcrossTheEdges(dc);
  dc.FillSpan(1, 0, 8, kPenColor);
  EXPECT_EQ(std::vector<std::uint8_t>(bitmap.Row(0), bitmap.Row(0) + initial.size()), initial);

  // No bitmap is ever selected here. The drawing calls must still return, and the lines must still
  // move the current position.
  CDC empty;
  empty.CreateCompatibleDC(nullptr);
  DrawEverythingAcrossTheEdges(empty);
  empty.FillSpan(0, 0, 10, kPenColor);
  // The end of the last LineTo in the helper. The position is kept as given, neither clipped nor
  // lost for want of a surface.
  EXPECT_EQ(empty.GetCurrentPosition(), (POINT{kMax, kMin}));
}

// Both canvases get the same calls, so a difference can come only from how a depth stores or reads
// back its pixels.
TEST(Drawing, ThirtyTwoBitCanvasShowsTheSamePicture) {
  Canvas deep(12, 12, 32);
  Canvas normal(12, 12, 24);
  DrawEverythingAcrossTheEdges(deep.Dc());
  DrawEverythingAcrossTheEdges(normal.Dc());
  EXPECT_EQ(deep.All(), normal.All()) << SideBySide(normal.All(), deep.All());
}

// ---- Lines ------------------------------------------------------------------------

TEST(LineTo, MovesTheCurrentPosition) {
  Canvas canvas(4, 4);
  CDC& dc = canvas.Dc();
  // MoveTo returns the position it replaces, which is (0, 0) at first. The second call shows that
  // the first one was stored.
  EXPECT_EQ(dc.MoveTo(1, 2), (POINT{0, 0}));
  EXPECT_EQ(dc.MoveTo(3, 3), (POINT{1, 2}));
  // The end is off the 4 x 4 canvas, yet the position becomes that end and not the point where the
  // line leaves the canvas.
  EXPECT_TRUE(dc.LineTo(-7, 9));
  EXPECT_EQ(dc.GetCurrentPosition(), (POINT{-7, 9}));
  EXPECT_TRUE(dc.LineTo(-7, 9));  // zero length still lands on its end
  EXPECT_EQ(dc.GetCurrentPosition(), (POINT{-7, 9}));
}

// LINE-TIE: the tie rule depends on the octant, so that a line and its reverse
// light the same pixels; only which end is left off (LINE-END) differs.
TEST(LineTo, ReversedLineLightsTheSamePixelsApartFromItsEnds) {
  // The fixed seed gives the same pairs on every run with a given standard library, so a failure
  // can be repeated. The distribution's mapping is left to the library, so another one may draw
  // other pairs.
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> coordinate(0, 23);
  for (int i = 0; i < 2000; ++i) {
    const POINT p{coordinate(random), coordinate(random)};
    const POINT q{coordinate(random), coordinate(random)};
    // Equal points have no direction to reverse.
    if (p == q) continue;
    Canvas forward(24, 24);
    Canvas backward(24, 24);
    {
      const Tools tools(forward.Dc(), 1);
      forward.Dc().MoveTo(p.x, p.y);
      forward.Dc().LineTo(q.x, q.y);
      // LineTo leaves out its end pixel, so it is added by hand, here and in the backward picture.
      // For (0, 0) to (3, 0) the forward line lights columns 0 to 2 and gains 3, the backward one
      // lights 3 to 1 and gains 0, and both show four pixels.
      forward.Dc().FillSpan(q.y, q.x, q.x + 1, kPenColor);
    }
    {
      const Tools tools(backward.Dc(), 1);
      backward.Dc().MoveTo(q.x, q.y);
      backward.Dc().LineTo(p.x, p.y);
      backward.Dc().FillSpan(p.y, p.x, p.x + 1, kPenColor);
    }
    ASSERT_EQ(forward.All(), backward.All())
        << "(" << p.x << ", " << p.y << ") to (" << q.x << ", " << q.y << ")\n"
        << SideBySide(forward.All(), backward.All());
  }
}

// LINE-CLIP: which pixel lights in a column (or row) depends only on the infinite
// line through the ends and on the direction, so a line between far lattice points
// of that line lights, on the canvas, exactly what a short one does. The far ends
// reach the int32 limits; a walk from them would take billions of steps.
struct LatticeLine {
  // A direction in lowest terms: the anchor plus any whole multiple of it lies exactly on the
  // line. The two must not both be zero, because the larger one is used as a divisor.
  int dx, dy;
};

class FarLine : public ::testing::TestWithParam<LatticeLine> {};

TEST_P(FarLine, LightsTheSamePixelsAsANearOne) {
  const LatticeLine d = GetParam();
  const POINT anchor{17, 11};
  // The longer of the two components decides how many multiples fit a given distance.
  const int step = std::max(std::abs(d.dx), std::abs(d.dy));
  // Puts both near ends more than 100 pixels from the anchor along the longer axis, well off the
  // 40 x 30 canvas even with the widest pen. For {3, 7} that is 100 / 7 + 1 = 15 steps, or 105
  // rows.
  const int nearSteps = 100 / step + 1;
  // The spare 100 leaves room for the anchor, so no end overflows. For {1, 0} there are 2147483547
  // steps and the right end is 17 more, 2147483564, still below kMax.
  const int farSteps = (kMax - 100) / step;
  for (const int width : {1, 2, 3, 6, 10}) {
    // Draws the line both ways, because the tie rule depends on the octant and the reverse lies in
    // the opposite one.
    for (const int direction : {1, -1}) {
      const auto draw = [&](Canvas& canvas, int steps) {
        const Tools tools(canvas.Dc(), width);
        const int k = direction * steps;
        // The ends sit at equal distances on either side of the anchor, so the near and the far
        // line pass through the same lattice points.
        canvas.Dc().MoveTo(anchor.x - k * d.dx, anchor.y - k * d.dy);
        canvas.Dc().LineTo(anchor.x + k * d.dx, anchor.y + k * d.dy);
      };
      Canvas nearLine(40, 30);
      Canvas farLine(40, 30);
      draw(nearLine, nearSteps);
      draw(farLine, farSteps);
      EXPECT_EQ(farLine.All(), nearLine.All())
          << "width " << width << ", direction " << direction << "\n"
          << SideBySide(nearLine.All(), farLine.All());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LINE_CLIP, FarLine,
                         ::testing::Values(LatticeLine{1, 0}, LatticeLine{0, 1}, LatticeLine{1, 1},
                                           LatticeLine{1, -1}, LatticeLine{2, 1},
                                           LatticeLine{-2, 1}, LatticeLine{1, 2},
                                           LatticeLine{1, -2}, LatticeLine{3, 4}, LatticeLine{3, 7},
                                           LatticeLine{7, -3}, LatticeLine{12, 5},
                                           LatticeLine{-5, -12}, LatticeLine{9, 4}));

TEST(LineTo, LinesAcrossTheWholeInt32RangeLightTheirCanvasPixels) {
  struct Case {
    const char* name;
    POINT from, to;
    // Says whether the pixel in column x and row y must be lit. The expected picture comes from
    // this formula and not from a second drawing, so a mistake shared by two drawings cannot hide.
    std::function<bool(int, int)> lit;
  };
  // Both ends of a line satisfy its formula: for the anti-diagonal, -2000000000 + 2000000029 and
  // 2000000000 - 1999999971 are both 29. The missing end pixel does not matter, since each line
  // ends off the canvas.
  const Case cases[] = {
      {"main diagonal", {kMin, kMin}, {kMax, kMax}, [](int x, int y) { return x == y; }},
      {"diagonal at two billion",
       {-2000000000, -2000000000},
       {2000000000, 2000000000},
       [](int x, int y) { return x == y; }},
      {"anti-diagonal through the canvas",
       {-2000000000, 2000000029},
       {2000000000, -1999999971},
       [](int x, int y) { return x + y == 29; }},
      // x + y = -1 passes one pixel beyond the corner.
      {"anti-diagonal just missing", {kMin, kMax}, {kMax, kMin}, [](int, int) { return false; }},
      {"row", {kMin, 5}, {kMax, 5}, [](int, int y) { return y == 5; }},
      {"column going up", {3, kMax}, {3, kMin}, [](int x, int) { return x == 3; }},
  };
  for (const Case& c : cases) {
    Canvas canvas(40, 30);
    {
      const Tools tools(canvas.Dc(), 1);
      canvas.Dc().MoveTo(c.from.x, c.from.y);
      canvas.Dc().LineTo(c.to.x, c.to.y);
    }
    Picture expected = Filled(40, 30, '.');
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        if (c.lit(x, y)) expected[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = 'P';
      }
    }
    EXPECT_EQ(canvas.All(), expected) << c.name << "\n" << SideBySide(expected, canvas.All());
  }
}

// ---- Every primitive, clipped: LINE-CLIP, CLIP-SURFACE -------------------------------
// A canvas shows a window of the unbounded picture: drawing a shape on a small canvas
// must give exactly the matching window of the same shape, shifted, on a large one.

struct ClipShape {
  const char* name;
  // Must add ox to every column and oy to every row. A coordinate without its offset would change
  // the shape on the large canvas instead of moving it.
  std::function<void(CDC&, int ox, int oy)> draw;
};

// The shapes enter, leave, surround or miss a 40 x 30 canvas. The rectangle that starts at column
// 41 is two columns beyond the last one, 39, so it may show nothing until the pen is wide enough
// to reach back.
const ClipShape kClipShapes[] = {
    {"shallow line entering from the left",
     [](CDC& dc, int ox, int oy) {
       dc.MoveTo(ox - 37, oy + 5);
       dc.LineTo(ox + 20, oy + 17);
     }},
    {"tie slope crossing the top",
     [](CDC& dc, int ox, int oy) {
       // The line goes 12 columns over 24 rows, so on every second row it passes exactly between
       // two pixels and the tie rule decides. It is already on such ties above the canvas, and
       // clipping must not shift them.
       dc.MoveTo(ox + 10, oy - 12);
       dc.LineTo(ox + 22, oy + 12);
     }},
    {"line through both far corners",
     [](CDC& dc, int ox, int oy) {
       dc.MoveTo(ox - 60, oy - 45);
       dc.LineTo(ox + 90, oy + 71);
     }},
    {"steep line leaving at the bottom",
     [](CDC& dc, int ox, int oy) {
       dc.MoveTo(ox + 5, oy + 10);
       dc.LineTo(ox + 9, oy + 95);
     }},
    {"leftward line leaving at the left",
     [](CDC& dc, int ox, int oy) {
       dc.MoveTo(ox + 30, oy + 20);
       dc.LineTo(ox - 50, oy + 1);
     }},
    {"chain in and out",
     [](CDC& dc, int ox, int oy) {
       // Each LineTo starts where the last one ended, and three of the four points are off the
       // canvas. The next segment has the right slope only if the position kept is the true end,
       // not the clipped one.
       dc.MoveTo(ox - 8, oy + 3);
       dc.LineTo(ox + 12, oy + 28);
       dc.LineTo(ox + 45, oy - 7);
       dc.LineTo(ox + 30, oy + 35);
     }},
    {"line wholly outside",
     [](CDC& dc, int ox, int oy) {
       dc.MoveTo(ox - 50, oy - 5);
       dc.LineTo(ox - 12, oy - 90);
     }},
    {"rectangle over the corner",
     [](CDC& dc, int ox, int oy) { dc.Rectangle(ox - 20, oy - 20, ox + 10, oy + 8); }},
    {"rectangle larger than the canvas",
     [](CDC& dc, int ox, int oy) { dc.Rectangle(ox - 5, oy - 5, ox + 45, oy + 34); }},
    {"rectangle just outside the right edge",
     [](CDC& dc, int ox, int oy) { dc.Rectangle(ox + 41, oy + 3, ox + 50, oy + 20); }},
    {"triangle across three edges",
     [](CDC& dc, int ox, int oy) {
       // No corner is on the canvas, so a fill that considered only visible corners would miss the
       // part of the inside that crosses it.
       const POINT p[] = {{ox - 30, oy + 5}, {ox + 70, oy + 15}, {ox + 10, oy + 60}};
       dc.Polygon(p, 3);
     }},
    {"self-crossing polygon beyond the right",
     [](CDC& dc, int ox, int oy) {
       // The two slanted edges cross at (40, 15), one column past the right edge. The canvas shows
       // the left half of the bow tie, whose parity must come out right without the crossing in
       // view.
       const POINT p[] = {
           {ox + 20, oy - 10}, {ox + 60, oy + 40}, {ox + 60, oy - 10}, {ox + 20, oy + 40}};
       dc.Polygon(p, 4);
     }},
    {"ellipse over the left edge",
     [](CDC& dc, int ox, int oy) { dc.Ellipse(ox - 15, oy + 3, ox + 12, oy + 25); }},
    {"ellipse larger than the canvas",
     [](CDC& dc, int ox, int oy) { dc.Ellipse(ox - 20, oy - 30, ox + 70, oy + 60); }},
    {"ellipse over the bottom-right corner",
     [](CDC& dc, int ox, int oy) { dc.Ellipse(ox + 31, oy + 22, ox + 48, oy + 37); }},
};

// The parameter is the pen width; each test runs through the whole table of shapes.
class ClippedShape : public ::testing::TestWithParam<int> {};

TEST_P(ClippedShape, MatchesItsWindowOnALargerCanvas) {
  const int width = GetParam();
  // Wide enough that nothing is clipped on the large canvas, even with the widest pen. The
  // farthest points are at -60 and 90 across and -90 and 95 down, which become 40 to 190 of 240
  // columns and 10 to 195 of 230 rows.
  constexpr int kMargin = 100;
  for (const ClipShape& shape : kClipShapes) {
    Canvas small(40, 30);
    Canvas large(40 + 2 * kMargin, 30 + 2 * kMargin);
    {
      const Tools tools(small.Dc(), width);
      shape.draw(small.Dc(), 0, 0);
    }
    {
      const Tools tools(large.Dc(), width);
      shape.draw(large.Dc(), kMargin, kMargin);
    }
    // The large canvas supplies the expected picture: the window at the margin is where the small
    // canvas would lie.
    const Picture window = large.Window(kMargin, kMargin, 40, 30);
    EXPECT_EQ(small.All(), window) << shape.name << ", pen width " << width << "\n"
                                   << SideBySide(window, small.All());
  }
}

INSTANTIATE_TEST_SUITE_P(PenWidths, ClippedShape, ::testing::Values(1, 2, 3, 4, 7, 10));

// ---- Rectangles -------------------------------------------------------------------

// RECT-NORMALISE, for every primitive that takes a box and for wide pens too.
TEST(Rectangle, CornerOrderDoesNotMatter) {
  for (const int width : {1, 3, 6}) {
    for (const bool ellipse : {false, true}) {
      // Draws on a fresh canvas and returns its picture, so the four corner orders cannot cover
      // for one another.
      const auto draw = [&](int l, int t, int r, int b) {
        Canvas canvas(24, 20);
        const Tools tools(canvas.Dc(), width);
        if (ellipse) {
          canvas.Dc().Ellipse(l, t, r, b);
        } else {
          canvas.Dc().Rectangle(l, t, r, b);
        }
        return canvas.All();
      };
      const Picture normal = draw(5, 4, 19, 15);
      // Swaps both pairs of corners, then only left and right, then only top and bottom.
      EXPECT_EQ(draw(19, 15, 5, 4), normal) << "width " << width;
      EXPECT_EQ(draw(19, 4, 5, 15), normal) << "width " << width;
      EXPECT_EQ(draw(5, 15, 19, 4), normal) << "width " << width;
    }
  }
}

// RECT-DEGENERATE: no outline either, however wide the pen.
TEST(Rectangle, ZeroWidthOrHeightDrawsNothingWhateverThePen) {
  for (const int width : {1, 2, 4, 10}) {
    // One canvas serves all four shapes, since none of them may leave a mark: a zero width and a
    // zero height for the rectangle, then the same for the ellipse.
    Canvas canvas(16, 16);
    const Tools tools(canvas.Dc(), width);
    canvas.Dc().Rectangle(5, 5, 5, 10);
    canvas.Dc().Rectangle(5, 5, 10, 5);
    canvas.Dc().Ellipse(8, 2, 8, 12);
    canvas.Dc().Ellipse(2, 8, 12, 8);
    EXPECT_EQ(canvas.All(), Filled(16, 16, '.')) << "width " << width;
  }
}

TEST(Rectangle, BoxesSpanningTheInt32RangeAreClipped) {
  for (const int width : {1, 5}) {
    Canvas canvas(20, 10);
    const Tools tools(canvas.Dc(), width);
    canvas.Dc().Rectangle(kMin, kMin, kMax, kMax);
    // The outline lies at the int32 limits, far outside even with the wider pen, so the canvas
    // shows the brush alone.
    EXPECT_EQ(canvas.All(), Filled(20, 10, 'B')) << "width " << width;
  }
  Canvas band(20, 10);
  const Tools tools(band.Dc(), 1);
  // The bottom is exclusive, so rows 2 to 4 belong to the box: the outline takes 2 and 4 and the
  // brush takes 3. The left and right sides are billions of pixels away and must not appear.
  band.Dc().Rectangle(kMin, 2, kMax, 5);
  Picture expected = Filled(20, 10, '.');
  expected[2] = expected[4] = std::string(20, 'P');
  expected[3] = std::string(20, 'B');
  EXPECT_EQ(band.All(), expected) << SideBySide(expected, band.All());
}

// ---- Polygons ---------------------------------------------------------------------

TEST(Polygon, FewerThanTwoPointsDrawNothing) {
  Canvas canvas(8, 8);
  const Tools tools(canvas.Dc(), 3);
  const POINT one[] = {{4, 4}};
  // A null array is refused even with a count that would otherwise be enough; the other calls pass
  // a real array with too small a count.
  EXPECT_FALSE(canvas.Dc().Polygon(nullptr, 3));
  EXPECT_FALSE(canvas.Dc().Polygon(one, 1));
  EXPECT_FALSE(canvas.Dc().Polygon(one, 0));
  EXPECT_FALSE(canvas.Dc().Polygon(one, -5));
  EXPECT_EQ(canvas.All(), Filled(8, 8, '.'));
}

// POLY-SPAN on its own, without an outline drawn over it: crossings at ceil(x), top
// rows and left edges in, bottom rows and right edges out, ALTERNATE parity.
struct FillCase {
  const char* name;
  std::vector<raster::Point64> points;
  Picture expected;  // 8 x 5
};

TEST(PolygonFill, FollowsTheScanlineRule) {
  // A crossing at x counts from the first whole column at or after it. In the fractional right
  // edge case the edge from (0, 0) to (7, 3) crosses row 1 at 2.33 and row 2 at 4.67, which fills
  // 3 and 5 columns. In the self-crossing case row 1 is crossed at 0, 1, 3 and 4, so columns 0 and
  // 3 are filled and the middle is not.
  const FillCase cases[] = {
      {"axis-aligned box fills its half-open extent",
       {{2, 1}, {6, 1}, {6, 4}, {2, 4}},
       {"........", "..####..", "..####..", "..####..", "........"}},
      {"right triangle on integer crossings",
       {{0, 0}, {4, 4}, {0, 4}},
       {"........", "#.......", "##......", "###.....", "........"}},
      {"fractional right edge rounds up",
       {{0, 0}, {7, 3}, {0, 3}},
       {"........", "###.....", "#####...", "........", "........"}},
      {"fractional left edge rounds up",
       {{4, 0}, {4, 3}, {0, 3}},
       {"........", "...#....", "..##....", "........", "........"}},
      {"self-crossing polygon alternates",
       {{0, 0}, {4, 4}, {4, 0}, {0, 4}},
       {"........", "#..#....", "####....", "#..#....", "........"}},
      {"collinear points fill nothing", {{1, 1}, {3, 2}, {5, 3}}, Filled(8, 5, '.')},
      {"horizontal edges alone fill nothing", {{1, 2}, {6, 2}}, Filled(8, 5, '.')},
  };
  for (const FillCase& c : cases) {
    // The span set is created with the canvas size and collects what the fill adds. No pen, brush
    // or bitmap takes part, so the result is the fill rule alone.
    raster::SpanSet spans(8, 5);
    raster::AddPolygonFill(spans, c.points);
    Picture actual = Filled(8, 5, '.');
    for (const raster::Span& s : spans.Spans()) {
      // Spans are half-open like those of FillSpan. Their rows and columns must lie within 8 x 5,
      // because they index the picture directly.
      for (int x = s.x0; x < s.x1; ++x) {
        actual[static_cast<std::size_t>(s.y)][static_cast<std::size_t>(x)] = '#';
      }
    }
    EXPECT_EQ(actual, c.expected) << c.name << "\n" << SideBySide(c.expected, actual);
  }
}

// POLY-SPAN, POLY-OUTLINE at the int32 limits: a wedge whose far vertices are
// billions of pixels away shows the same as one with near vertices; a triangle
// around the whole canvas fills all of it.
TEST(Polygon, FarVerticesDrawLikeNearOnes) {
  const POINT apex{20, 15};
  const POINT u{3, 7};
  const POINT v{-5, 6};
  // The two edges that leave the apex keep their slopes whatever k is; a larger k only moves the
  // third edge farther away.
  const auto wedge = [&](int k) {
    return std::vector<POINT>{
        apex, {apex.x + k * u.x, apex.y + k * u.y}, {apex.x + k * v.x, apex.y + k * v.y}};
  };
  for (const int width : {1, 4, 9}) {
    Canvas nearWedge(40, 30);
    Canvas farWedge(40, 30);
    {
      const Tools tools(nearWedge.Dc(), width);
      // With k = 30 the far corners are at (110, 225) and (-130, 195), so the third edge is well
      // below the 30 rows. The temporary vector lives until the call returns, which keeps the
      // pointer valid.
      nearWedge.Dc().Polygon(wedge(30).data(), 3);
    }
    {
      const Tools tools(farWedge.Dc(), width);
      // The largest factor in the directions is 7, so dividing by 8 leaves room for the apex: 15 +
      // 7 * 268435455 = 1879048200 still fits an int.
      farWedge.Dc().Polygon(wedge(kMax / 8).data(), 3);
    }
    EXPECT_EQ(farWedge.All(), nearWedge.All()) << "width " << width << "\n"
                                               << SideBySide(nearWedge.All(), farWedge.All());
  }
  Canvas canvas(40, 30);
  const Tools tools(canvas.Dc(), 3);
  const POINT around[] = {{kMin, kMin}, {kMax, kMin}, {0, kMax}};
  canvas.Dc().Polygon(around, 3);
  EXPECT_EQ(canvas.All(), Filled(40, 30, 'B'));
}

// ---- Ellipses ---------------------------------------------------------------------

// ELLIPSE-SMALL, with the pens a marker can have.
TEST(Ellipse, BoxesTwoPixelsThinAreRectangles) {
  // Every box has a side of one or two pixels: two wide, two high, one by one, two by two, and one
  // high.
  const RECT boxes[] = {{5, 5, 7, 12}, {3, 4, 12, 6}, {5, 5, 6, 6}, {5, 5, 7, 7}, {4, 9, 13, 10}};
  for (const int width : {1, 3, 6}) {
    for (const RECT& b : boxes) {
      Canvas ellipse(16, 16);
      Canvas rectangle(16, 16);
      {
        const Tools tools(ellipse.Dc(), width);
        ellipse.Dc().Ellipse(b.left, b.top, b.right, b.bottom);
      }
      {
        const Tools tools(rectangle.Dc(), width);
        rectangle.Dc().Rectangle(b.left, b.top, b.right, b.bottom);
      }
      EXPECT_EQ(ellipse.All(), rectangle.All()) << "width " << width << " box " << b.left << ","
                                                << b.top << "," << b.right << "," << b.bottom;
    }
  }
}

// ELLIPSE-POINTS, ELLIPSE-REGION over every box from 3 x 3 to 26 x 26: the outline is
// mirror-symmetric, touches all four sides of the box, stays inside it, and each row
// is outline, interior, outline without gaps.
TEST(Ellipse, EveryThinEllipseIsSymmetricAndClosed) {
  // The largest box covers 2 to 27 in both directions, which leaves a border of two pixels on
  // every side where a stray pixel would show.
  constexpr int kSize = 30;
  for (int w = 3; w <= 26; ++w) {
    for (int h = 3; h <= 26; ++h) {
      Canvas canvas(kSize, kSize);
      {
        const Tools tools(canvas.Dc(), 1);
        canvas.Dc().Ellipse(2, 2, 2 + w, 2 + h);
      }
      const Picture p = canvas.Window(2, 2, w, h);
      const std::string where = std::to_string(w) + " x " + std::to_string(h);
      Picture mirrored = p;
      std::reverse(mirrored.begin(), mirrored.end());
      ASSERT_EQ(mirrored, p) << where << " top-bottom\n" << SideBySide(p, mirrored);
      // At this point the rows are in reverse order. Reversing each row and then restoring the row
      // order leaves a pure left-right mirror of the picture.
      for (std::string& row : mirrored) std::reverse(row.begin(), row.end());
      std::reverse(mirrored.begin(), mirrored.end());
      ASSERT_EQ(mirrored, p) << where << " left-right\n" << SideBySide(p, mirrored);
      for (const std::string& row : p) {
        // Outline run, optional interior, outline run.
        const std::size_t first = row.find_first_not_of('.');
        const std::size_t last = row.find_last_not_of('.');
        // Must come before the substr below, which would throw for a row without a drawn pixel.
        ASSERT_NE(first, std::string::npos) << where << ": empty row";
        // Cuts off the blank ends, so ".PBBP." becomes "PBBP". A '.' left in the middle is then a
        // gap in the outline or the interior.
        const std::string inside = row.substr(first, last - first + 1);
        ASSERT_EQ(inside.front(), 'P') << where;
        ASSERT_EQ(inside.back(), 'P') << where;
        ASSERT_EQ(inside.find('.'), std::string::npos) << where << ": gap in " << row;
      }
      // Touching the top row and, in the middle row, the left column is enough: the symmetry shown
      // above carries both over to the bottom and the right.
      ASSERT_NE(p.front().find('P'), std::string::npos) << where;
      ASSERT_EQ(p[static_cast<std::size_t>(h / 2)].front(), 'P') << where;
      const Picture all = canvas.All();
      for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
          const bool inBox = x >= 2 && x < 2 + w && y >= 2 && y < 2 + h;
          if (!inBox) {
            ASSERT_EQ(all[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], '.')
                << where << ": outside the box at " << x << ", " << y;
          }
        }
      }
    }
  }
}

// ELLIPSE-HUGE: boxes reaching the int32 limits draw in time proportional to the
// canvas, clipped.
TEST(Ellipse, HugeBoxesAreDrawnOnTheCanvasRowsOnly) {
  for (const int width : {1, 7}) {
    Canvas inside(40, 30);
    const Tools tools(inside.Dc(), width);
    // The centre of this box is next to the origin, so the canvas lies deep inside the ellipse and
    // neither pen width brings the outline into view.
    inside.Dc().Ellipse(kMin, kMin, kMax, kMax);
    EXPECT_EQ(inside.All(), Filled(40, 30, 'B')) << "width " << width;
  }
  // The top of an ellipse two billion pixels wide: its first row is an outline run
  // tens of thousands of pixels long, and the canvas below it is interior.
  Canvas top(40, 30);
  const Tools tools(top.Dc(), 1);
  // Centred on column 0 with its top at row 10, so the canvas looks at the flat crown of the
  // ellipse. The sides are 2000000000 long, which still fits an int.
  top.Dc().Ellipse(-1000000000, 10, 1000000000, 2000000010);
  Picture expected = Filled(40, 30, 'B');
  for (int y = 0; y < 10; ++y) expected[static_cast<std::size_t>(y)] = std::string(40, '.');
  expected[10] = std::string(40, 'P');
  EXPECT_EQ(top.All(), expected) << SideBySide(expected, top.All());
}

// ELLIPSE-HUGE: above the exact pen bound a wide outline is a ring reaching w/2 out
// of the box's outline and (w+1)/2 - 1 into it, filled inside.
TEST(Ellipse, VeryWidePenOutlineIsARingAroundTheBox) {
  Canvas canvas(400, 360);
  // For a pen of 81, w/2 and (w+1)/2 - 1 are both 40, so the ring reaches 40 pixels to either side
  // of the box's outline.
  const Tools tools(canvas.Dc(), 81);
  canvas.Dc().Ellipse(100, 100, 300, 260);
  const CBitmap& b = canvas.Bitmap();
  const int middle = 180;  // rows 179 and 180 are the box's middle rows
  // On the middle row the ellipse's side is vertical, so the ring's full thickness can be read
  // along the row. The left outline is at column 100, which makes columns 60 to 140 pen, 59
  // background and 141 brush.
  EXPECT_EQ(b.GetPixel(100 - 41, middle), testing::kWhite);
  EXPECT_EQ(b.GetPixel(100 - 40, middle), kPenColor);
  EXPECT_EQ(b.GetPixel(100 + 40, middle), kPenColor);
  EXPECT_EQ(b.GetPixel(100 + 41, middle), testing::kBrushColor);
  EXPECT_EQ(b.GetPixel(200, 180), testing::kBrushColor);
  // The box's right end, 300, is exclusive, so the outline on this side is at column 299 and the
  // ring ends at 339.
  EXPECT_EQ(b.GetPixel(299 + 40, middle), kPenColor);
  EXPECT_EQ(b.GetPixel(299 + 41, middle), testing::kWhite);
  EXPECT_EQ(b.GetPixel(200, 100 - 40), kPenColor);
  EXPECT_EQ(b.GetPixel(200, 100 - 41), testing::kWhite);
}

// ELLIPSE-HUGE against ELLIPSE-POINTS: on boxes that both can draw, the rows from the
// equation stay within a pixel of the stepping, thin and flat boxes included.
TEST(EllipseProfile, EquationRowsAgreeWithTheStepping) {
  std::vector<std::pair<std::int64_t, std::int64_t>> sizes;
  for (std::int64_t w = 3; w <= 90; ++w) {
    for (std::int64_t h = 3; h <= 90; h += 7) sizes.emplace_back(w, h);
  }
  // The largest side that is still stepped. The last pair is asserted to be exact as well, so the
  // limit cannot drop below 20001 without a change here.
  const std::int64_t limit = raster::EllipseProfile::kExactLimit;
  sizes.insert(sizes.end(), {{limit, 5}, {4, limit}, {limit, limit - 1}, {20001, 9000}});
  for (const auto& [w, h] : sizes) {
    const raster::EllipseProfile stepped(w, h);
    // Naming the method forces the equation on a box that would otherwise be stepped, which is
    // what makes the two comparable.
    const raster::EllipseProfile equation(w, h, raster::EllipseProfile::Method::kEquation);
    ASSERT_TRUE(stepped.IsExact());
    ASSERT_FALSE(equation.IsExact());
    for (std::int64_t j = 0; j < h; ++j) {
      const raster::EllipseProfile::Row s = stepped.RowAt(j);
      const raster::EllipseProfile::Row e = equation.RowAt(j);
      ASSERT_LE(std::abs(s.outer - e.outer), 1) << w << " x " << h << " row " << j;
      ASSERT_LE(std::abs(s.inner - e.inner), 1) << w << " x " << h << " row " << j;
      // The one-pixel tolerance alone would let the two values of a row swap over, so their order
      // is checked separately.
      ASSERT_LE(e.outer, e.inner) << w << " x " << h << " row " << j;
    }
  }
  // One side beyond the limit is enough to give up stepping, whether it is the width or the
  // height.
  EXPECT_FALSE(raster::EllipseProfile(limit + 1, 10).IsExact());
  EXPECT_FALSE(raster::EllipseProfile(10, limit + 1).IsExact());
}

// ---- Wide pens --------------------------------------------------------------------

// WIDE-DOT, WIDE-DISC: a zero-length line is the disc of its w x w box, which covers
// offsets -(w/2) .. (w+1)/2 - 1 and is symmetric within that box.
TEST(WidePen, ZeroLengthLineIsTheDiscOfItsBox) {
  for (int w = 2; w <= 10; ++w) {
    Canvas canvas(24, 24);
    {
      const Tools tools(canvas.Dc(), w);
      canvas.Dc().MoveTo(12, 12);
      // A line back to its own start: a one-pixel line has nothing to draw here, but a wide pen
      // still leaves its dot.
      canvas.Dc().LineTo(12, 12);
    }
    // The box's first row and column. A width of 5 covers 10 to 14, even around 12, while a width
    // of 4 covers 10 to 13, with the extra pixel on the left and above.
    const int first = 12 - w / 2;
    const Picture all = canvas.All();
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 24; ++x) {
        const bool inBox = x >= first && x < first + w && y >= first && y < first + w;
        if (!inBox) {
          ASSERT_EQ(all[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], '.')
              << "width " << w << ": outside the disc box at " << x << ", " << y;
        }
      }
    }
    const Picture box = canvas.Window(first, first, w, w);
    EXPECT_NE(box.front().find('P'), std::string::npos) << "width " << w;
    EXPECT_NE(box.back().find('P'), std::string::npos) << "width " << w;
    // The middle row must span the whole box, which shows that the disc reaches the left and right
    // sides; the two checks above do the same for top and bottom.
    EXPECT_EQ(box[static_cast<std::size_t>(w / 2)], std::string(static_cast<std::size_t>(w), 'P'))
        << "width " << w;
    Picture mirrored = box;
    std::reverse(mirrored.begin(), mirrored.end());
    EXPECT_EQ(mirrored, box) << "width " << w << " top-bottom\n" << SideBySide(box, mirrored);
    mirrored = box;
    for (std::string& row : mirrored) std::reverse(row.begin(), row.end());
    EXPECT_EQ(mirrored, box) << "width " << w << " left-right\n" << SideBySide(box, mirrored);
  }
}

TEST(WidePen, WidthsBeyondTheCanvasCoverIt) {
  for (const int width : {1000, 100000, kMax}) {
    Canvas canvas(20, 10);
    const Tools tools(canvas.Dc(), width);
    canvas.Dc().MoveTo(3, 4);
    canvas.Dc().LineTo(15, 6);
    EXPECT_EQ(canvas.All(), Filled(20, 10, 'P')) << "width " << width;
    // The canvas is already covered, so no picture is compared from here on. These calls need only
    // return when extreme widths meet extreme coordinates.
    canvas.Dc().MoveTo(kMin, kMax);
    canvas.Dc().LineTo(kMax, kMin);
    canvas.Dc().Ellipse(kMin, kMin, kMax, kMax);
    canvas.Dc().Ellipse(-5, -5, 30, 20);
  }
}

TEST(CPen, WidthZeroDrawsAsOnePixel) {
  Canvas zero(16, 16);
  Canvas one(16, 16);
  // Both canvases get the same line and ellipse, and only the pen width, 0 or 1, differs.
  for (Canvas* canvas : {&zero, &one}) {
    const Tools tools(canvas->Dc(), canvas == &zero ? 0 : 1);
    canvas->Dc().MoveTo(1, 2);
    canvas->Dc().LineTo(14, 9);
    canvas->Dc().Ellipse(3, 3, 12, 14);
  }
  EXPECT_EQ(zero.All(), one.All());
}

}  // namespace
}  // namespace plotvane
