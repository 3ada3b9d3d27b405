// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "chart/chart.h"

namespace plotvane {
namespace {

// Sets bounds and values on a CChart, calls Layout, and reads back the regions and the rounded
// value axis. Load only appends, so loading a series twice would lengthen it. Layout must come
// after the setters and before the rectangles, limits and category count are read. It reports
// failure when no series has a value, though it still sets the regions. The expected numbers are
// exact, since each depends on where a division truncates.
CChart& Load(CChart& chart, const std::vector<double>& values, int series = 0) {
  for (double v : values) chart.AddSeriesValue(series, v);
  return chart;
}

TEST(Layout, RegionsOfA400By300ImageWithATitle) {
  CChart chart;
  chart.SetBounds(0, 0, 400, 300);
  chart.SetTitle("Sales");
  Load(chart, {1.0});
  ASSERT_TRUE(chart.Layout());
  // The frame is inset by 5 at the sides and 3 at top and bottom. The title ends at 297 / 8 = 37,
  // and the labels take a tenth of what is left: 390 / 10 = 39 puts the plot's left at 44, and 260
  // / 10 = 26 its bottom at 271.
  EXPECT_EQ(chart.GetFrameRect(), CRect(5, 3, 395, 297));
  EXPECT_EQ(chart.GetTitleRect(), CRect(5, 3, 395, 37));
  EXPECT_EQ(chart.GetChartRect(), CRect(5, 37, 395, 297));
  EXPECT_EQ(chart.GetYLabelsRect(), CRect(5, 37, 44, 271));
  EXPECT_EQ(chart.GetXLabelsRect(), CRect(44, 271, 395, 297));
  EXPECT_EQ(chart.GetPlotRect(), CRect(44, 37, 395, 271));
}

TEST(Layout, WithoutATitleThePlotStartsAtTheFrameTop) {
  CChart chart;
  chart.SetBounds(0, 0, 400, 300);
  Load(chart, {1.0});
  ASSERT_TRUE(chart.Layout());
  EXPECT_EQ(chart.GetChartRect(), CRect(5, 3, 395, 297));
  // The chart area is now 294 high, so leaving a tenth for the labels puts the plot's bottom at
  // 267.6, truncated to 267.
  EXPECT_EQ(chart.GetPlotRect(), CRect(44, 3, 395, 267));
  EXPECT_EQ(chart.GetTitleRect(), CRect());
}

TEST(Layout, TitleBandDividesTheFrameBottomCoordinate) {
  // An image not at the origin shows that the title's bottom is F.bottom / 8, not
  // F.top + height / 8.
  CChart chart;
  // The first argument is the top edge, so the image spans 100 to 400 vertically and the frame
  // ends at 397. The title's bottom is then 397 / 8 = 49.
  chart.SetBounds(100, 0, 400, 400);
  chart.SetTitle("T");
  Load(chart, {1.0});
  chart.Layout();
  EXPECT_EQ(chart.GetFrameRect(), CRect(5, 103, 395, 397));
  EXPECT_EQ(chart.GetTitleRect(), CRect(5, 103, 395, 49));
  EXPECT_EQ(chart.GetChartRect(), CRect(5, 49, 395, 397));
}

// The values and settings given to a chart, then the axis and grid count Layout must leave. The
// count before matters because an axis without a negative part keeps it.
struct AxisCase {
  const char* name;
  std::vector<double> values;
  double step;
  int gridCountBefore;
  double min;
  double max;
  int gridCount;
};

TEST(Layout, ValueAxisIsRoundedOutwardToTheStep) {
  // Each bound is divided by the step, truncated, and moved one step outward: 47 gives 4 + 1 = 5
  // steps, or 50, and -12 gives -20. In the names, r is the positive part over the negative, n the
  // divisions below zero, and k is r * n rounded up. For -30..20 the bounds -40 and 30 give r
  // 0.75, n 5 and k 4; a division is 40 / 5 = 8, so the maximum becomes 32 and the grid count 9.
  // With step 2.5 the integer parts are used: 7 / 2 = 3, plus 1, times 2.5 is 10.
  const AxisCase cases[] = {
      {"0..23 step 10 keeps the grid count", {0, 5, 23}, 10, 4, 0, 30, 4},
      {"all zero", {0, 0, 0}, 10, 0, 0, 10, 0},
      {"a bound on a multiple still moves out", {20}, 10, 0, 0, 30, 0},
      {"-12..47: r 2.5, n 2, k 5", {-12, 3, 47}, 10, 0, -20, 50, 7},
      {"-30..20: r 0.75, n 5, k 4", {-30, 20}, 10, 0, -40, 32, 9},
      {"-1..100: r 11, n 1, k 11", {-1, 100}, 10, 0, -10, 110, 12},
      {"-1..200: r 21 drops the negative part", {-1, 200}, 10, 3, 0, 210, 10},
      {"-0.5..5: integer part 0 still rounds to -10", {-0.5, 5}, 10, 0, -10, 10, 10},
      {"step 2.5, max 7.3", {7.3}, 2.5, 0, 0, 10, 0},
      {"-20 exactly moves to -30; r 5/3, n 5, k 9", {-20, 40}, 10, 0, -30, 54, 14},
  };
  for (const AxisCase& c : cases) {
    CChart chart;
    chart.SetBounds(0, 0, 400, 300);
    chart.SetYStep(c.step);
    chart.SetHGridCount(c.gridCountBefore);
    Load(chart, c.values);
    ASSERT_TRUE(chart.Layout()) << c.name;
    EXPECT_DOUBLE_EQ(chart.GetYMin(), c.min) << c.name;
    EXPECT_DOUBLE_EQ(chart.GetYMax(), c.max) << c.name;
    EXPECT_EQ(chart.GetHGridCount(), c.gridCount) << c.name;
  }
}

TEST(Layout, RangeAndCategoriesCoverEverySeries) {
  CChart chart;
  chart.SetBounds(0, 0, 400, 300);
  Load(chart, {1, 2}, 0);
  Load(chart, {-12, 0, 0, 0, 0}, 4);
  Load(chart, {47}, 9);
  ASSERT_TRUE(chart.Layout());
  // The longest series sets the number of categories, here series 4 with five values, while the
  // minimum and maximum come from different series.
  EXPECT_EQ(chart.GetCategoryCount(), 5);
  EXPECT_EQ(chart.GetYMin(), -20);
  EXPECT_EQ(chart.GetYMax(), 50);
}

TEST(Layout, WithoutValuesRegionsAreSetAndTheAxisStays) {
  CChart chart;
  chart.SetBounds(0, 0, 400, 300);
  chart.SetHGridCount(5);
  EXPECT_FALSE(chart.Layout());
  EXPECT_EQ(chart.GetPlotRect(), CRect(44, 3, 395, 267));
  EXPECT_EQ(chart.GetCategoryCount(), 0);
  EXPECT_EQ(chart.GetYMin(), 0.0);
  EXPECT_EQ(chart.GetYMax(), 0.0);
  EXPECT_EQ(chart.GetHGridCount(), 5);
}

// Missing values still take up categories, so Layout succeeds. Their range is 0 to 0, and moving
// the maximum out one step gives 10.
TEST(Layout, OnlyMissingValuesGiveTheDefaultAxis) {
  CChart chart;
  chart.SetBounds(0, 0, 400, 300);
  Load(chart, {kMissingValue, std::numeric_limits<double>::quiet_NaN()});
  ASSERT_TRUE(chart.Layout());
  EXPECT_EQ(chart.GetCategoryCount(), 2);
  EXPECT_EQ(chart.GetYMin(), 0.0);
  EXPECT_EQ(chart.GetYMax(), 10.0);
}

// A step between 0 and 1 has integer part 0, which the integer rounding would divide
// by: such steps round by the quotient of value and step instead.
TEST(Layout, FractionalStepRoundsWithoutDividingByZero) {
  struct Case { std::vector<double> values; double step; double min; double max; };
  // 7.3 / 0.5 is 14.6, truncated to 14 and moved out to 15 steps, or 7.5. 0.5 sits on a multiple
  // and still moves out, to 1.0.
  const Case cases[] = {
      {{7.3}, 0.5, 0, 7.5},
      {{0.5}, 0.5, 0, 1.0},
      {{0.2}, 0.25, 0, 0.25},
      {{-0.3, 1.6}, 0.25, -0.5, 1.75},  // r 3.5 -> n 2, k 7: divisions of 0.25
  };
  for (const Case& c : cases) {
    CChart chart;
    chart.SetBounds(0, 0, 400, 300);
    chart.SetYStep(c.step);
    Load(chart, c.values);
    ASSERT_TRUE(chart.Layout());
    EXPECT_DOUBLE_EQ(chart.GetYMin(), c.min) << c.step;
    EXPECT_DOUBLE_EQ(chart.GetYMax(), c.max) << c.step;
  }
}

TEST(Layout, ValuesBeyondInt32StillFitTheAxis) {
  // The values pass the 32-bit range, then the 64-bit range, then come close to the largest
  // double, where one step outward must not reach infinity. At that size adding 10 changes
  // nothing, so the maximum need only be no less than the value.
  for (double big : {3.0e9, 1.0e12, 9.0e18, 1.0e19, 1.0e300, 1.7e308}) {
    CChart chart;
    chart.SetBounds(0, 0, 400, 300);
    Load(chart, {big});
    ASSERT_TRUE(chart.Layout()) << big;
    EXPECT_EQ(chart.GetYMin(), 0.0) << big;
    EXPECT_GE(chart.GetYMax(), big) << big;
    EXPECT_TRUE(std::isfinite(chart.GetYMax())) << big;
  }
  CChart chart;
  chart.SetBounds(0, 0, 400, 300);
  Load(chart, {-3.0e9, 1.0e9});
  ASSERT_TRUE(chart.Layout());
  EXPECT_LE(chart.GetYMin(), -3.0e9);
  EXPECT_GE(chart.GetYMax(), 1.0e9);
}

TEST(Layout, HugeImagesComputeRegionsWithoutOverflow) {
  CChart chart;
  chart.SetBounds(0, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
  Load(chart, {1.0});
  ASSERT_TRUE(chart.Layout());
  const CRect plot = chart.GetPlotRect();
  EXPECT_GT(plot.right, plot.left);
  EXPECT_GT(plot.bottom, plot.top);
}

}  // namespace
}  // namespace plotvane
