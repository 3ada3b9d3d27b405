// SPDX-License-Identifier: MIT
// DensePlacement finds category centres, grid columns and value rows without
// PlotScale's checks where the plot shows they cannot matter: on every plot, near the
// limits of int32 and far beyond them, for every category and for values on, near and
// far off the axis, it must give what PlotScale gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/types.h"
#include "render/render_math.h"

namespace plotvane {
namespace {

constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr double kHuge = std::numeric_limits<double>::max();

struct PlacementCase {
  std::string name;
  CRect plot;
  int categories;
  double yMin;
  double yMax;
};

std::string CaseName(const ::testing::TestParamInfo<PlacementCase>& c) { return c.param.name; }

class DensePlacing : public ::testing::TestWithParam<PlacementCase> {};

// The categories compared: all of them up to a few thousand, otherwise the first and
// last thousand and a stride through the middle.
std::vector<std::int64_t> CategoriesOf(int count) {
  std::vector<std::int64_t> indices;
  for (std::int64_t i = 0; i < count; ++i) {
    if (count > 4000 && i >= 1000 && i < count - 1000 && i % 97 != 0) continue;
    indices.push_back(i);
  }
  return indices;
}

TEST_P(DensePlacing, GivesWhatPlotScaleGives) {
  const PlacementCase& c = GetParam();
  const PlotScale scale(c.plot, c.categories, c.yMin, c.yMax);
  const DensePlacement place(scale);
  for (const std::int64_t i : CategoriesOf(c.categories)) {
    ASSERT_EQ(place.CategoryCentre(i), scale.CategoryCentre(i)) << "centre of category " << i;
    ASSERT_EQ(place.GridColumn(i), scale.GridColumn(i)) << "grid column of category " << i;
    if (place.CentresNear()) {
      ASSERT_EQ(place.NearCategoryCentre(i), scale.CategoryCentre(i)) << "category " << i;
    }
    if (place.GridNear()) {
      ASSERT_EQ(place.NearGridColumn(i), scale.GridColumn(i)) << "category " << i;
    }
  }
  if (!scale.HasRange()) return;
  const double range = c.yMax - c.yMin;
  std::vector<double> values = {c.yMin, c.yMax, 0.0, -0.0, c.yMin + range / 3, c.yMax - range / 7,
                                c.yMin - range, c.yMax + range, c.yMin - 1e6 * range, c.yMax + 1e6 * range,
                                -kHuge, kHuge, 1e300, -1e300, 5e-324, -5e-324,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
  // Values whose offsets cross the reach of the unchecked path, on both sides.
  for (const double rows : {1073741823.0, 1073741824.0, 1073741825.0, 2147483648.0, 8589934592.0}) {
    for (const double sign : {1.0, -1.0}) {
      const double v = c.yMin + sign * rows * range / scale.Height();
      values.push_back(v);
      values.push_back(std::nextafter(v, kHuge));
      values.push_back(std::nextafter(v, -kHuge));
    }
  }
  for (int k = 0; k <= 64; ++k) values.push_back(c.yMin + range * k / 64);
  for (const double v : values) {
    EXPECT_EQ(place.ValueRow(v), scale.ValueRow(v)) << "value row of " << v;
  }
}

// CentresTake says when a centre plus an offset fits int32 unclamped: wherever it
// does, the sum must equal the clamped one.
TEST_P(DensePlacing, CentresTakeOnlyOffsetsThatFit) {
  const PlacementCase& c = GetParam();
  const PlotScale scale(c.plot, c.categories, c.yMin, c.yMax);
  const DensePlacement place(scale);
  for (const std::int64_t offset : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{7}, std::int64_t{1} << 29,
                                    -(std::int64_t{1} << 29), (std::int64_t{1} << 30) - 1,
                                    std::int64_t{1} << 30, std::int64_t{kMaxInt}, std::int64_t{kMinInt}}) {
    if (!place.CentresTake(offset)) continue;
    for (const std::int64_t i : CategoriesOf(c.categories)) {
      const std::int64_t sum = std::int64_t{place.CategoryCentre(i)} + offset;
      ASSERT_GE(sum, kMinInt) << "category " << i << " offset " << offset;
      ASSERT_LE(sum, kMaxInt) << "category " << i << " offset " << offset;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Plots, DensePlacing,
    ::testing::Values(
        PlacementCase{"DenseChart", CRect(60, 40, 1860, 1000), 100000, 0.0, 1200.0},
        PlacementCase{"DenseChartBelowZero", CRect(60, 40, 1860, 1000), 100000, -350.5, 1200.25},
        PlacementCase{"FewCategories", CRect(49, 3, 449, 213), 4, 0.0, 40.0},
        PlacementCase{"OneCategory", CRect(49, 3, 449, 213), 1, -3.0, 3.0},
        PlacementCase{"ThreeCategoriesOddWidth", CRect(10, 10, 21, 90), 3, 2.0, 9.0},
        PlacementCase{"AxisAboveZero", CRect(0, 0, 640, 480), 50, 100.0, 101.0},
        PlacementCase{"AxisBelowZero", CRect(0, 0, 640, 480), 50, -101.0, -100.0},
        PlacementCase{"TinyRange", CRect(0, 0, 640, 480), 50, 1.0, 1.0 + 1e-12},
        PlacementCase{"NoRange", CRect(0, 0, 640, 480), 50, 0.0, 0.0},
        PlacementCase{"InfiniteRange", CRect(0, 0, 640, 480), 50, -kHuge, kHuge},
        PlacementCase{"UpsideDownPlot", CRect(640, 480, 0, 0), 50, 0.0, 10.0},
        PlacementCase{"PlotNearTheLeftLimit", CRect(kMinInt + 5, 0, kMinInt + 900, 400), 300, 0.0, 10.0},
        PlacementCase{"PlotNearTheRightLimit", CRect(kMaxInt - 900, 0, kMaxInt - 5, 400), 300, 0.0, 10.0},
        PlacementCase{"PlotAcrossInt32", CRect(kMinInt, kMinInt, kMaxInt, kMaxInt), 7, 0.0, 10.0},
        PlacementCase{"PlotJustInsideTheReach", CRect((1 << 29) - 2000, -(1 << 30) + 3, (1 << 29) - 1000, (1 << 30) - 1), 77, 0.0, 5.0},
        PlacementCase{"PlotJustBeyondTheReach", CRect((1 << 29) - 500, -(1 << 30), (1 << 29) + 500, 1 << 30), 77, 0.0, 5.0},
        PlacementCase{"WideCategories", CRect(-(1 << 30), 0, (1 << 30) - 1, 400), 3, 0.0, 1.0},
        PlacementCase{"ManyCategoriesOnFewColumns", CRect(5, 5, 12, 300), 1000000, -1.0, 1.0}),
    CaseName);

}  // namespace
}  // namespace plotvane
