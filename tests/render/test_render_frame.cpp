// SPDX-License-Identifier: MIT
// Background, title, axes and border, recorded on a RecordingDC.
#include <gtest/gtest.h>

#include <vector>

#include "chart/chart.h"
#include "gdi/gdi.h"
#include "support/recording_dc.h"
#include "support/render_fixtures.h"

namespace plotvane {
namespace {

using testing::AddValues;
using testing::DcCall;
using testing::DcOp;
using testing::RecordedLine;
using testing::RecordingDC;

// The brush carries the chart's colour, while the outline comes from the pen already selected in
// the surface. That is why the recorded rectangle must show a stock pen.
TEST(Background, FillsTheImageInsideTheSurfacesPen) {
  CChart chart;
  chart.SetBounds(0, 0, 400, 300);
  chart.SetBackgroundColor(0x00C0FFEE);
  RecordingDC dc;
  ASSERT_TRUE(chart.DrawBackground(&dc));
  const std::vector<DcCall> rects = dc.Calls(DcOp::kRectangle);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].rect, (RECT{0, 0, 400, 300}));
  EXPECT_EQ(rects[0].state.brushColor, 0x00C0FFEEu);
  EXPECT_TRUE(rects[0].state.stockPen);
  EXPECT_TRUE(dc.SelectionsBalanced());
}

TEST(Background, UsesTheImageRectangleWhereverItLies) {
  CChart chart;
  chart.SetBounds(20, 10, 300, 250);
  RecordingDC dc;
  chart.DrawBackground(&dc);
  // SetBounds takes top, left, right, bottom, but RECT starts with left, so top 20 and left 10
  // appear here as {10, 20, ...}.
  EXPECT_EQ(dc.Rects(DcOp::kRectangle), (std::vector<RECT>{{10, 20, 300, 250}}));
  EXPECT_EQ(dc.Calls(DcOp::kRectangle)[0].state.brushColor, RGB(200, 255, 255));
}

TEST(Title, CellsArePaintedInTheBackgroundColour) {
  CChart chart;
  testing::UseTitled400x300(chart, "Quarterly");
  chart.SetBackgroundColor(0x00102030);
  // Layout returns false because no series holds a value, yet it still has to run: the title is
  // drawn in the band it places.
  ASSERT_FALSE(chart.Layout());
  RecordingDC dc;
  dc.SetTextColor(0x00445566);
  dc.SetBkColor(0x00ABCDEF);
  // Clear empties the record but keeps the colours just set, so the calls checked below come from
  // DrawTitle alone.
  dc.Clear();
  ASSERT_TRUE(chart.DrawTitle(&dc));
  const std::vector<DcCall> texts = dc.Calls(DcOp::kDrawText);
  ASSERT_EQ(texts.size(), 1u);
  const DcCall& title = texts[0];
  EXPECT_EQ(title.text, "Quarterly");
  EXPECT_EQ(title.rect, (RECT{5, 3, 395, 37}));
  EXPECT_EQ(title.format, 0x25u);
  // Opaque cells in the background colour, in the surface's own text colour.
  EXPECT_EQ(title.state.bkMode, OPAQUE);
  EXPECT_EQ(title.state.bkColor, 0x00102030u);
  EXPECT_EQ(title.state.textColor, 0x00445566u);
  EXPECT_EQ(title.state.font.lfHeight, 15);
  EXPECT_EQ(title.state.font.lfEscapement, 0);
  EXPECT_EQ(title.state.font.lfWeight, 400);
  EXPECT_EQ(title.state.font.lfQuality, 2);
  EXPECT_EQ(title.state.font.lfFaceName, "Arial");
  // The text background colour is put back, the mode never changed.
  EXPECT_EQ(dc.GetBkColor(), 0x00ABCDEFu);
  EXPECT_TRUE(dc.Calls(DcOp::kSetBkMode).empty());
  EXPECT_TRUE(dc.SelectionsBalanced());
}

TEST(Title, WithoutATitleNothingIsDrawn) {
  CChart chart;
  chart.SetBounds(0, 0, 400, 300);
  chart.Layout();
  RecordingDC dc;
  // The step returns before it touches the surface, so not even a font selection is recorded.
  EXPECT_FALSE(chart.DrawTitle(&dc));
  EXPECT_TRUE(dc.Calls().empty());
}

TEST(Axes, RunAlongThePlotsLeftAndBottomEdgesWithTheSurfacesPen) {
  // Value band (5, 37, 44, 271), category band (44, 271, 395, 297).
  CChart chart;
  testing::UseTitled400x300(chart);
  AddValues(chart, 0, {1.0});
  ASSERT_TRUE(chart.Layout());
  RecordingDC dc;
  ASSERT_TRUE(chart.DrawAxes(&dc));
  // Both axes start at the corner (44, 271). LineTo leaves out its end pixel, so the value axis
  // stops one pixel short of row 37.
  const std::vector<RecordedLine> expected{{{44, 271}, {44, 37}, 1, 0x000000, true},
                                           {{44, 271}, {395, 271}, 1, 0x000000, true}};
  EXPECT_EQ(dc.Lines(), expected);
  EXPECT_EQ(dc.Calls(DcOp::kMoveTo).size(), 2u);
  EXPECT_TRUE(dc.SelectionsBalanced());
}

TEST(Border, FourWhiteLinesFromTheOrigin) {
  struct Case {
    int top, left, right, bottom;
  };
  // The second image does not start at the origin; the border still does.
  for (const Case& c : {Case{0, 0, 400, 300}, Case{30, 20, 250, 180}}) {
    SCOPED_TRACE(::testing::Message() << c.right << " x " << c.bottom);
    CChart chart;
    chart.SetBounds(c.top, c.left, c.right, c.bottom);
    RecordingDC dc;
    ASSERT_TRUE(chart.DrawBorder(&dc));
    const int R = c.right;
    const int B = c.bottom;
    // The right and bottom lines lie at R - 1 and B - 1, the last column and row inside the image.
    // The left line starts at B, one row below it, and its open end at (0, 0) is already covered
    // by the top line. For the second image the top line runs from (0, 0) to (250, 0), although
    // left is 20 and top is 30.
    const std::vector<RecordedLine> expected{
        {{0, 0}, {R, 0}, 1, 0xFFFFFF, false},
        {{R - 1, 0}, {R - 1, B}, 1, 0xFFFFFF, false},
        {{R - 1, B - 1}, {0, B - 1}, 1, 0xFFFFFF, false},
        {{0, B}, {0, 0}, 1, 0xFFFFFF, false},
    };
    EXPECT_EQ(dc.Lines(), expected);
    EXPECT_TRUE(dc.SelectionsBalanced());
  }
}

// Layout is not called first, so the refusal must not depend on it.
TEST(FrameSteps, RefuseANullSurface) {
  CChart chart;
  testing::UseTitled400x300(chart);
  EXPECT_FALSE(chart.DrawBackground(nullptr));
  EXPECT_FALSE(chart.DrawTitle(nullptr));
  EXPECT_FALSE(chart.DrawAxes(nullptr));
  EXPECT_FALSE(chart.DrawBorder(nullptr));
}

}  // namespace
}  // namespace plotvane
