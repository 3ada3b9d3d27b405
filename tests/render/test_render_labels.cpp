// SPDX-License-Identifier: MIT
// Value labels, category labels and axis titles, recorded on a RecordingDC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/chart.h"
#include "gdi/gdi.h"
#include "support/recording_dc.h"
#include "support/render_fixtures.h"

namespace plotvane {
namespace {

using testing::AddLabels;
using testing::AddValues;
using testing::DcCall;
using testing::DcOp;
using testing::RecordingDC;

// These are DrawText format bits: 0x20 for a single line, 8 for the bottom, and 0, 1 or 2 for
// left, centre or right. Right and bottom on one line is 0x20 + 8 + 2 = 0x2A; the value for the
// top simply lacks the 8.
constexpr unsigned kRightBottom = 0x2A;
constexpr unsigned kLeftBottom = 0x28;
constexpr unsigned kCentreBottom = 0x29;
constexpr unsigned kCentreTop = 0x21;

// The font every label and title is made with, apart from height and escapement.
void ExpectChartFont(const LOGFONT& font, int height, int escapement) {
  // GDI reads a positive height as the height of the whole character cell and a negative one as
  // that of the characters alone, so the sign matters here as well as the size.
  EXPECT_EQ(font.lfHeight, height);
  EXPECT_EQ(font.lfWidth, 0);
  EXPECT_EQ(font.lfEscapement, escapement);
  EXPECT_EQ(font.lfOrientation, 0);
  EXPECT_EQ(font.lfWeight, 400);
  EXPECT_EQ(font.lfItalic, 0);
  EXPECT_EQ(font.lfUnderline, 0);
  EXPECT_EQ(font.lfStrikeOut, 0);
  EXPECT_EQ(font.lfCharSet, 0);
  EXPECT_EQ(font.lfOutPrecision, 4);
  EXPECT_EQ(font.lfClipPrecision, 0x20);
  EXPECT_EQ(font.lfQuality, 2);
  EXPECT_EQ(font.lfPitchAndFamily, 0);
  EXPECT_EQ(font.lfFaceName, "Arial");
}

// Black text on a transparent background, in the 15-pixel font.
void ExpectLabelText(const DcCall& call) {
  // The state is the one recorded with the call, so this still sees the mode and colour the text
  // was drawn in after the step has put the surface's own back.
  EXPECT_EQ(call.state.bkMode, TRANSPARENT);
  EXPECT_EQ(call.state.textColor, 0x000000u);
  ExpectChartFont(call.state.font, 15, 0);
}

// A surface whose text state differs from what the labels use, to see it put back.
void PrepareSurface(RecordingDC& dc) {
  // Opaque mode and this colour both differ from the transparent black of the labels, so a step
  // that left its own settings behind would fail ExpectSurfaceRestored. Clear then drops these two
  // calls from the record but leaves the state in force.
  dc.SetBkMode(OPAQUE);
  dc.SetTextColor(0x3355AA);
  dc.Clear();
}

void ExpectSurfaceRestored(const RecordingDC& dc) {
  EXPECT_EQ(dc.GetBkMode(), OPAQUE);
  EXPECT_EQ(dc.GetTextColor(), 0x3355AAu);
  EXPECT_TRUE(dc.SelectionsBalanced());
}

TEST(ValueLabels, BoxesEndSevenPixelsBelowTheirGridLines) {
  // Axis 0 .. 30, grid 3, plot (44, 37, 395, 271), value band (5, 37, 44, 271).
  CChart chart;
  testing::UseTitled400x300(chart);
  AddValues(chart, 0, {23.0});
  chart.SetHGridCount(3);
  ASSERT_TRUE(chart.Layout());
  // The largest value, 23, gives an axis top of 30, so three divisions are worth 10 each.
  ASSERT_EQ(chart.GetYMax(), 30.0);
  RecordingDC dc;
  PrepareSurface(dc);
  ASSERT_TRUE(chart.DrawYLabels(&dc));

  const std::vector<DcCall> texts = dc.Calls(DcOp::kDrawText);
  ASSERT_EQ(texts.size(), 4u);
  // A division is 234 / 3 = 78 pixels high, so grid line i lies at 271 - 78 * i. Each box ends 7
  // pixels below its line and starts 78 pixels higher: for i = 1 the line is at 193 and the box
  // runs from 122 to 200. With bottom alignment, 7 is about half of the 15-pixel font, which
  // centres the text on the line. The top box therefore begins above the image, at -34.
  const RECT boxes[4] = {{5, 200, 44, 278}, {5, 122, 44, 200}, {5, 44, 44, 122}, {5, -34, 44, 44}};
  const char* labels[4] = {"0", "10", "20", "30"};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(texts[i].text, labels[i]);
    EXPECT_EQ(texts[i].rect, boxes[i]);
    EXPECT_EQ(texts[i].format, kRightBottom);
    ExpectLabelText(texts[i]);
  }
  ExpectSurfaceRestored(dc);
}

struct ValueTextCase {
  const char* name;
  std::vector<double> values;
  double step;
  std::vector<std::string> texts;
};

class ValueLabelTexts : public ::testing::TestWithParam<ValueTextCase> {};

TEST_P(ValueLabelTexts, DropTheSignOnlyFromMinusOneDown) {
  const ValueTextCase& c = GetParam();
  CChart chart;
  testing::UsePlot400(chart);
  for (double v : c.values) chart.AddSeriesValue(0, v);
  chart.SetYStep(c.step);
  // No grid count is set here. Each case has a negative value, and Layout then chooses the number
  // of divisions itself.
  ASSERT_TRUE(chart.Layout());
  RecordingDC dc;
  ASSERT_TRUE(chart.DrawYLabels(&dc));
  EXPECT_EQ(dc.Texts(), c.texts);
}

// The texts run from the bottom of the axis to the top, one more than there are divisions: 7
// divisions give 8 texts and 10 give 11.
INSTANTIATE_TEST_SUITE_P(
    Axes, ValueLabelTexts,
    ::testing::Values(
        // -20 .. 50 in 7 divisions.
        ValueTextCase{"MinusTwentyToFifty",
                      {-12.0, 47.0},
                      10.0,
                      {"20", "10", "0", "10", "20", "30", "40", "50"}},
        // -2.5 .. 2.5 in 10 divisions of 0.5: -0.5 keeps its sign, -1.5 does not.
        ValueTextCase{"HalfSteps",
                      {-1.0, 1.0},
                      2.5,
                      {"2.5", "2", "1.5", "1", "-0.5", "0", "0.5", "1", "1.5", "2", "2.5"}},
        // The axis cut at 0 (ratio above 15) in 10 divisions of 21.
        ValueTextCase{"CutAtZero",
                      {-1.0, 200.0},
                      10.0,
                      {"0", "21", "42", "63", "84", "105", "126", "147", "168", "189", "210"}}),
    [](const ::testing::TestParamInfo<ValueTextCase>& c) { return std::string(c.param.name); });

TEST(ValueLabels, YAxisTitleRunsUpwardFromTheBandsBottomLeft) {
  CChart chart;
  testing::UseTitled400x300(chart);
  AddValues(chart, 0, {23.0});
  chart.SetHGridCount(3);
  chart.SetYAxisTitle("Amount");
  ASSERT_TRUE(chart.Layout());
  RecordingDC dc;
  PrepareSurface(dc);
  ASSERT_TRUE(chart.DrawYLabels(&dc));
  const std::vector<DcCall> texts = dc.Calls(DcOp::kDrawText);
  // Four value labels for three divisions, then the title, which is drawn last.
  ASSERT_EQ(texts.size(), 5u);
  const DcCall& title = texts.back();
  EXPECT_EQ(title.text, "Amount");
  // The value band (5, 37, 44, 271) moved 5 pixels left.
  EXPECT_EQ(title.rect, (RECT{0, 37, 39, 271}));
  EXPECT_EQ(title.format, kLeftBottom);
  // Escapement counts tenths of a degree, so 900 turns the text by 90 degrees and it reads upward
  // from the box's bottom left corner.
  ExpectChartFont(title.state.font, 12, 900);
  EXPECT_EQ(title.state.bkMode, TRANSPARENT);
  EXPECT_EQ(title.state.textColor, 0x000000u);
  ExpectSurfaceRestored(dc);
}

TEST(ValueLabels, HiddenOrWithoutGridNothingIsDrawn) {
  struct Case {
    const char* name;
    bool show;
    int gridCount;
  };
  // Each case switches off one condition and keeps the other, so either one alone must stop the
  // step. Layout leaves the count of 0 as it is, since the only value is positive.
  for (const Case& c : {Case{"hidden", false, 3}, Case{"no grid", true, 0}}) {
    SCOPED_TRACE(c.name);
    CChart chart;
    testing::UseTitled400x300(chart);
    AddValues(chart, 0, {23.0});
    chart.SetHGridCount(c.gridCount);
    chart.ShowYLabels(c.show);
    chart.SetYAxisTitle("Amount");
    ASSERT_TRUE(chart.Layout());
    RecordingDC dc;
    EXPECT_FALSE(chart.DrawYLabels(&dc));
    // Not even the title, and no change to the surface.
    EXPECT_TRUE(dc.Calls().empty());
  }
}

TEST(ValueLabels, ZeroRangeDrawsTheTitleButNoValues) {
  // No values: the axis stays 0 .. 0, with a grid count the caller set.
  CChart chart;
  testing::UseTitled400x300(chart);
  // The count of 4 gets the step past its check for a missing grid, so it is the zero range that
  // suppresses the value labels. The step still reports true because the title was drawn.
  chart.SetHGridCount(4);
  chart.SetYAxisTitle("Amount");
  EXPECT_FALSE(chart.Layout());
  RecordingDC dc;
  PrepareSurface(dc);
  EXPECT_TRUE(chart.DrawYLabels(&dc));
  EXPECT_EQ(dc.Texts(), (std::vector<std::string>{"Amount"}));
  ExpectSurfaceRestored(dc);
}

TEST(ValueLabels, FollowTheGridCountTheChartReports) {
  class ThreeDivisions : public CChart {
   public:
    // The test never calls SetHGridCount, so the 3 can reach DrawYLabels only through this
    // override.
    int GetHGridCount() const override { return 3; }
  };
  ThreeDivisions chart;
  testing::UseTitled400x300(chart);
  AddValues(chart, 0, {23.0});
  ASSERT_TRUE(chart.Layout());
  RecordingDC dc;
  ASSERT_TRUE(chart.DrawYLabels(&dc));
  EXPECT_EQ(dc.Texts(), (std::vector<std::string>{"0", "10", "20", "30"}));
}

// Plot (49, 3, 449, 213): category band (49, 213, 449, 237).
TEST(CategoryLabels, SpacedByTheNumberOfLabels) {
  // Five labels but four categories: w = 400 / 5 = 80.
  CChart chart;
  testing::UsePlot400(chart);
  AddValues(chart, 0, {1.0, 2.0, 3.0, 4.0});
  AddLabels(chart, 5);
  ASSERT_TRUE(chart.Layout());
  // The two counts must differ for the test to tell them apart: spacing by categories would give a
  // width of 100 instead of 80.
  ASSERT_EQ(chart.GetCategoryCount(), 4);
  RecordingDC dc;
  PrepareSurface(dc);
  ASSERT_TRUE(chart.DrawXLabels(&dc));
  const std::vector<DcCall> texts = dc.Calls(DcOp::kDrawText);
  ASSERT_EQ(texts.size(), 5u);
  // Offsets from the plot's left edge, 49. Box i runs from 80 * i - 7 to 80 * (i + 2), so
  // neighbours overlap; for i = 1 that is 73 to 240. The last box ends at 49 + 480 = 529, beyond
  // the band's right edge at 449.
  const int relative[5][2] = {{-7, 160}, {73, 240}, {153, 320}, {233, 400}, {313, 480}};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(texts[i].text, "L" + std::to_string(i));
    EXPECT_EQ(texts[i].rect, (RECT{49 + relative[i][0], 213, 49 + relative[i][1], 237}));
    EXPECT_EQ(texts[i].format, kCentreTop);
    ExpectLabelText(texts[i]);
  }
  ExpectSurfaceRestored(dc);
}

// Labels are drawn at index 0 and then at each multiple of the step below the label count. Seven
// labels with step 3 reach L6, six stop at L3, and a step beyond the count leaves only L0. The
// chart holds a single value, so the number of values does not limit the labels.
TEST(CategoryLabels, EveryLabelStepThLabelIsDrawn) {
  struct Case {
    int labels;
    int step;
    std::vector<std::string> texts;
  };
  for (const Case& c : {Case{7, 3, {"L0", "L3", "L6"}}, Case{7, 1, {"L0", "L1", "L2", "L3", "L4", "L5", "L6"}},
                        Case{6, 3, {"L0", "L3"}}, Case{3, 10, {"L0"}}}) {
    SCOPED_TRACE(::testing::Message() << c.labels << " labels, step " << c.step);
    CChart chart;
    testing::UsePlot400(chart);
    AddValues(chart, 0, {1.0});
    AddLabels(chart, c.labels);
    chart.SetLabelStep(c.step);
    ASSERT_TRUE(chart.Layout());
    RecordingDC dc;
    ASSERT_TRUE(chart.DrawXLabels(&dc));
    EXPECT_EQ(dc.Texts(), c.texts);
  }
}

TEST(CategoryLabels, XAxisTitleSitsAtTheBottomOfTheBand) {
  CChart chart;
  testing::UsePlot400(chart);
  AddValues(chart, 0, {1.0});
  AddLabels(chart, 1);
  chart.SetXAxisTitle("Month");
  ASSERT_TRUE(chart.Layout());
  RecordingDC dc;
  PrepareSurface(dc);
  ASSERT_TRUE(chart.DrawXLabels(&dc));
  const std::vector<DcCall> texts = dc.Calls(DcOp::kDrawText);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1].text, "Month");
  // The title gets the whole category band, the same rows as the labels. Only the alignment keeps
  // them apart: labels at the top, title at the bottom.
  EXPECT_EQ(texts[1].rect, (RECT{49, 213, 449, 237}));
  EXPECT_EQ(texts[1].format, kCentreBottom);
  ExpectLabelText(texts[1]);
  // A second font of the same kind over the first: two selections, each undone.
  EXPECT_EQ(dc.Calls(DcOp::kSelectFont).size(), 4u);
  ExpectSurfaceRestored(dc);
}

TEST(CategoryLabels, WithoutLabelsNothingIsDrawnNotEvenTheTitle) {
  CChart chart;
  testing::UsePlot400(chart);
  AddValues(chart, 0, {1.0});
  chart.SetXAxisTitle("Month");
  ASSERT_TRUE(chart.Layout());
  RecordingDC dc;
  // Having no labels ends the step before the title is reached. DrawYLabels differs: with a zero
  // range it still draws its title.
  EXPECT_FALSE(chart.DrawXLabels(&dc));
  EXPECT_TRUE(dc.Calls().empty());
}

TEST(CategoryLabels, DoNotDependOnTheValueAxis) {
  // No values at all: the labels are still placed by their own count.
  CChart chart;
  testing::UsePlot400(chart);
  AddLabels(chart, 2);
  EXPECT_FALSE(chart.Layout());
  RecordingDC dc;
  ASSERT_TRUE(chart.DrawXLabels(&dc));
  const std::vector<RECT> boxes = dc.Rects(DcOp::kDrawText);
  ASSERT_EQ(boxes.size(), 2u);
  // Two labels give a width of 400 / 2 = 200. The first box runs from 49 - 7 = 42 to 49 + 400 =
  // 449, and the second lies 200 further right.
  EXPECT_EQ(boxes[0], (RECT{42, 213, 449, 237}));
  EXPECT_EQ(boxes[1], (RECT{242, 213, 649, 237}));
}

}  // namespace
}  // namespace plotvane
