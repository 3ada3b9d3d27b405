// SPDX-License-Identifier: MIT
// The grid and zero line, recorded on a RecordingDC.
#include <gtest/gtest.h>

#include <string>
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

constexpr COLORREF kGrey = 0x808080;

RecordedLine Grey(POINT from, POINT to) { return RecordedLine{from, to, 1, kGrey, false}; }

// Plot (49, 3, 449, 213) with `categories` values in series 0.
void LoadCategories(CChart& chart, int categories) {
  testing::UsePlot400(chart);
  for (int i = 0; i < categories; ++i) chart.AddSeriesValue(0, 1.0);
  ASSERT_TRUE(chart.Layout());
}

struct VGridCase {
  const char* name;
  int categories;
  int labelStep;
  std::vector<int> starts;    // x of every MoveTo on the top edge, right edge included
  std::vector<int> interior;  // x of the lines drawn inside the plot
};

class VerticalGrid : public ::testing::TestWithParam<VGridCase> {};

TEST_P(VerticalGrid, RunsThroughLabelledCategoriesSkippingFirstAndLast) {
  const VGridCase& c = GetParam();
  CChart chart;
  LoadCategories(chart, c.categories);
  chart.SetLabelStep(c.labelStep);
  RecordingDC dc;
  ASSERT_TRUE(chart.DrawVGrid(&dc));

  std::vector<int> starts;
  for (const DcCall& move : dc.Calls(DcOp::kMoveTo)) {
    EXPECT_EQ(move.point.y, testing::kPlot400Top);
    starts.push_back(move.point.x);
  }
  EXPECT_EQ(starts, c.starts);

  std::vector<RecordedLine> expected;
  for (int x : c.interior) expected.push_back(Grey({x, 3}, {x, 213}));
  expected.push_back(Grey({449, 3}, {449, 213}));
  EXPECT_EQ(dc.Lines(), expected);
  EXPECT_TRUE(dc.SelectionsBalanced());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerticalGrid,
    ::testing::Values(
        // w = 80: x = 49 + trunc((i + 0.5) * 80).
        VGridCase{"FiveCategoriesStep2", 5, 2, {89, 249, 409, 449}, {249}},
        VGridCase{"FiveCategoriesStep1", 5, 1, {89, 169, 249, 329, 409, 449}, {169, 249, 329}},
        // Step 3 of 5 reaches category 3, which is not the last.
        VGridCase{"FiveCategoriesStep3", 5, 3, {89, 329, 449}, {329}},
        VGridCase{"OneCategory", 1, 1, {249, 449}, {}},
        // w = 200: only the first and the last category, neither drawn.
        VGridCase{"TwoCategories", 2, 1, {149, 349, 449}, {}},
        // w = 40: step 3 of 10 ends on 9, the last.
        VGridCase{"StepEndsOnTheLast", 10, 3, {69, 189, 309, 429, 449}, {189, 309}},
        VGridCase{"StepBeyondTheCategories", 4, 50, {99, 449}, {}},
        // w = 133.33: the grid truncates (i + 0.5) * w at once: 115, 249, 382.
        VGridCase{"ThirdsTruncateOnce", 3, 1, {115, 249, 382, 449}, {249}}),
    [](const ::testing::TestParamInfo<VGridCase>& c) { return std::string(c.param.name); });

TEST(VerticalGrid, NoCategoriesDrawNothing) {
  CChart chart;
  testing::UsePlot400(chart);
  chart.Layout();
  RecordingDC dc;
  EXPECT_FALSE(chart.DrawVGrid(&dc));
  EXPECT_TRUE(dc.Calls().empty());
}

// The axis -20 .. 50 in 7 divisions on the 210-pixel plot: values -12 .. 47, step 10.
class NegativeAxis : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::UsePlot400(chart);
    AddValues(chart, 0, {-12.0, 47.0});
    ASSERT_TRUE(chart.Layout());
    ASSERT_EQ(chart.GetYMin(), -20.0);
    ASSERT_EQ(chart.GetYMax(), 50.0);
    ASSERT_EQ(chart.GetHGridCount(), 7);
  }
  CChart chart;
  RecordingDC dc;
};

TEST_F(NegativeAxis, HorizontalLinesEveryThirtyPixelsFromBottomToTop) {
  ASSERT_TRUE(chart.DrawHGrid(&dc));
  std::vector<RecordedLine> expected;
  for (int y : {213, 183, 153, 123, 93, 63, 33, 3}) expected.push_back(Grey({49, y}, {449, y}));
  EXPECT_EQ(dc.Lines(), expected);
  EXPECT_TRUE(dc.SelectionsBalanced());
}

TEST_F(NegativeAxis, ZeroLineFallsOnGridLineTwoInBlack) {
  ASSERT_TRUE(chart.DrawZeroLine(&dc));
  const std::vector<RecordedLine> expected{{{49, 153}, {449, 153}, 1, 0x000000, false}};
  EXPECT_EQ(dc.Lines(), expected);
  EXPECT_TRUE(dc.SelectionsBalanced());
}

TEST(ZeroLine, LiesOnTheBottomEdgeWhenTheAxisStartsAtZero) {
  CChart chart;
  testing::UsePlot400(chart);
  AddValues(chart, 0, {23.0});
  ASSERT_TRUE(chart.Layout());
  RecordingDC dc;
  ASSERT_TRUE(chart.DrawZeroLine(&dc));
  const std::vector<RecordedLine> expected{{{49, 213}, {449, 213}, 1, 0x000000, false}};
  EXPECT_EQ(dc.Lines(), expected);
}

TEST(HorizontalGrid, RowsTruncateAsAWhole) {
  // Axis 0 .. 30 in 7 divisions on the titled 234-pixel plot: the rows
  // 271 - i * 234 / 7 truncate after the subtraction (237.57 gives 237, where a series'
  // row 271 - trunc(33.43) would give 238).
  CChart chart;
  testing::UseTitled400x300(chart);
  AddValues(chart, 0, {23.0});
  chart.SetHGridCount(7);
  ASSERT_TRUE(chart.Layout());
  RecordingDC dc;
  ASSERT_TRUE(chart.DrawHGrid(&dc));
  std::vector<int> rows;
  for (const RecordedLine& line : dc.Lines()) {
    EXPECT_EQ(line.from.x, 44);
    EXPECT_EQ(line.to.x, 395);
    EXPECT_EQ(line.from.y, line.to.y);
    rows.push_back(line.from.y);
  }
  EXPECT_EQ(rows, (std::vector<int>{271, 237, 204, 170, 137, 103, 70, 37}));
}

TEST(HorizontalGrid, GridCountZeroDrawsNoLines) {
  CChart chart;
  testing::UsePlot400(chart);
  AddValues(chart, 0, {23.0});
  ASSERT_TRUE(chart.Layout());
  ASSERT_EQ(chart.GetHGridCount(), 0);
  RecordingDC dc;
  EXPECT_FALSE(chart.DrawHGrid(&dc));
  EXPECT_TRUE(dc.Calls().empty());
}

// Counts and order observed through the table of operations.
class GridRecordingChart : public CChart {
 public:
  bool DrawVGrid(CDC* dc) override {
    order += "V";
    return CChart::DrawVGrid(dc);
  }
  bool DrawHGrid(CDC* dc) override {
    order += "H";
    return CChart::DrawHGrid(dc);
  }
  int GetHGridCount() const override { return gridCount; }
  std::string order;
  int gridCount = 2;
};

TEST(Grid, DrawsVerticalThenHorizontalThroughTheTable) {
  GridRecordingChart chart;
  LoadCategories(chart, 3);
  RecordingDC dc;
  EXPECT_TRUE(chart.DrawGrid(&dc));
  EXPECT_EQ(chart.order, "VH");
  // The horizontal lines follow the count the chart reports (2), not the stored one (0).
  std::vector<int> horizontal;
  for (const RecordedLine& line : dc.Lines()) {
    if (line.from.y == line.to.y) horizontal.push_back(line.from.y);
  }
  EXPECT_EQ(horizontal, (std::vector<int>{213, 108, 3}));
}

TEST(Grid, NothingDividesAZeroRange) {
  // No values: Layout leaves the axis at 0 .. 0. With a grid count set, the horizontal
  // lines and the zero line are skipped.
  CChart chart;
  testing::UsePlot400(chart);
  chart.SetHGridCount(5);
  EXPECT_FALSE(chart.Layout());
  RecordingDC dc;
  EXPECT_TRUE(chart.DrawGrid(&dc));
  EXPECT_FALSE(chart.DrawHGrid(&dc));
  EXPECT_FALSE(chart.DrawZeroLine(&dc));
  EXPECT_TRUE(dc.Calls().empty());
}

TEST(Grid, NothingDividesAnInfiniteRange) {
  CChart chart;
  testing::UsePlot400(chart);
  AddValues(chart, 0, {1.7e308, -1.7e308});
  ASSERT_TRUE(chart.Layout());
  RecordingDC dc;
  EXPECT_FALSE(chart.DrawHGrid(&dc));
  EXPECT_FALSE(chart.DrawZeroLine(&dc));
  EXPECT_TRUE(dc.Lines().empty());
  // The vertical lines do not depend on the axis.
  EXPECT_TRUE(chart.DrawVGrid(&dc));
  EXPECT_EQ(dc.Lines().size(), 1u);
}

}  // namespace
}  // namespace plotvane
