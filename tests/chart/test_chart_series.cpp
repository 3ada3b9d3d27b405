// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chart/chart_series.h"

namespace plotvane {
namespace {

TEST(ChartSeries, StartsWithDefaults) {
  CChartSeries s;
  EXPECT_EQ(s.GetKind(), kKindLine);
  EXPECT_EQ(s.GetColor(), 0u);
  EXPECT_EQ(s.GetWidth(), 2);
  EXPECT_EQ(s.GetMarker(), 0);
  EXPECT_EQ(s.GetCount(), 0);
}

TEST(ChartSeries, MissingValueIsLargestFiniteDouble) {
  EXPECT_EQ(kMissingValue, std::numeric_limits<double>::max());
}

TEST(ChartSeries, WidthIsClampedToOneThroughTen) {
  struct Case { int given; int stored; };
  for (const Case c : {Case{0, 1}, Case{-7, 1}, Case{1, 1}, Case{7, 7}, Case{10, 10},
                       Case{25, 10}, Case{std::numeric_limits<int>::min(), 1}}) {
    CChartSeries s;
    EXPECT_TRUE(s.SetWidth(c.given));
    EXPECT_EQ(s.GetWidth(), c.stored) << "SetWidth(" << c.given << ")";
  }
}

TEST(ChartSeries, KindAndMarkerAreStoredUnchanged) {
  CChartSeries s;
  EXPECT_TRUE(s.SetKind(77));
  EXPECT_TRUE(s.SetMarker(-3));
  EXPECT_EQ(s.GetKind(), 77);
  EXPECT_EQ(s.GetMarker(), -3);
}

TEST(ChartSeries, AccessOutsideTheValuesFailsAndChangesNothing) {
  CChartSeries s;
  s.Add(4.0);
  s.Add(5.0);
  double out = -1.0;
  EXPECT_FALSE(s.GetAt(2, &out));
  EXPECT_FALSE(s.GetAt(-1, &out));
  EXPECT_EQ(out, -1.0);
  EXPECT_FALSE(s.SetAt(2, 9.0));
  EXPECT_FALSE(s.SetAt(-1, 9.0));
  EXPECT_EQ(s.GetCount(), 2);
  ASSERT_TRUE(s.GetAt(1, &out));
  EXPECT_EQ(out, 5.0);
  EXPECT_TRUE(s.SetAt(1, 9.0));
  ASSERT_TRUE(s.GetAt(1, &out));
  EXPECT_EQ(out, 9.0);
}

struct RangeCase {
  const char* name;
  std::vector<double> values;
  double min;
  double max;
};

TEST(ChartSeries, RangeAlwaysContainsZeroAndSkipsMissingValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const RangeCase cases[] = {
      {"only negative", {-3.0, -8.5, -1.0}, -8.5, 0.0},
      {"only positive", {3.0, 8.5, 1.0}, 0.0, 8.5},
      {"mixed", {-2.0, 7.0, 3.0}, -2.0, 7.0},
      {"only missing", {kMissingValue, kMissingValue}, 0.0, 0.0},
      {"missing among values", {kMissingValue, 4.0, kMissingValue, -1.0}, -1.0, 4.0},
      {"NaN and infinities count as missing", {nan, inf, -inf, 2.0}, 0.0, 2.0},
  };
  for (const RangeCase& c : cases) {
    CChartSeries s;
    for (double v : c.values) s.Add(v);
    double lo = 99.0;
    double hi = -99.0;
    ASSERT_TRUE(s.GetRange(&lo, &hi)) << c.name;
    EXPECT_EQ(lo, c.min) << c.name;
    EXPECT_EQ(hi, c.max) << c.name;
  }
}

TEST(ChartSeries, EmptySeriesHasNoRange) {
  CChartSeries s;
  double lo = 99.0;
  double hi = 99.0;
  EXPECT_FALSE(s.GetRange(&lo, &hi));
  EXPECT_EQ(lo, 99.0);
  EXPECT_EQ(hi, 99.0);
}

}  // namespace
}  // namespace plotvane
