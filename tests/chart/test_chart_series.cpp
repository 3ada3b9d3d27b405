// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "chart/chart_series.h"

namespace plotvane {
namespace {

// Checks the value store behind one chart series: its attributes, indexed access, the range used
// for scaling, and appending in bulk. Values go in through Add or through the pointer AppendRoom
// hands out, and come back through GetAt. The two faster paths are checked against plain ones:
// GetRange against a loop over single values, and AppendRoom against a second series filled with
// Add. Outputs start from values no correct result would give, so a call that writes nothing, or
// writes when it should fail, is noticed.
TEST(ChartSeries, StartsWithDefaults) {
  CChartSeries s;
  EXPECT_EQ(s.GetKind(), kKindLine);
  EXPECT_EQ(s.GetColor(), 0u);
  EXPECT_EQ(s.GetWidth(), 2);
  EXPECT_EQ(s.GetMarker(), 0);
  EXPECT_EQ(s.GetCount(), 0);
}

// The marker for a missing value is itself an ordinary finite double, so a real value equal to it
// cannot be told from a gap.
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

// Unlike the width, kind and marker are not checked against a range: 77 and -3 come back as given.
TEST(ChartSeries, KindAndMarkerAreStoredUnchanged) {
  CChartSeries s;
  EXPECT_TRUE(s.SetKind(77));
  EXPECT_TRUE(s.SetMarker(-3));
  EXPECT_EQ(s.GetKind(), 77);
  EXPECT_EQ(s.GetMarker(), -3);
}

// With two values held, 2 and -1 are the nearest bad indices. A failed read leaves the output
// alone, and a failed write does not grow the series.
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

// The values to add and the range GetRange must give for them; the name identifies the case in a
// failure message.
struct RangeCase {
  const char* name;
  std::vector<double> values;
  double min;
  double max;
};

// The range starts as 0 to 0 and only widens, so {-3, -8.5, -1} gives -8.5 to 0. A series of
// nothing but missing values still succeeds, with 0 to 0; only a series without entries has no
// range.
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

// What GetRange gives, one value at a time in order.
bool RangeOneByOne(const std::vector<double>& values, double* min, double* max) {
  if (values.empty()) return false;
  // Starting both ends at positive zero keeps zero in the range. The strict comparisons below
  // never let -0.0 replace it, since -0.0 is not less than 0.0.
  double lo = 0.0;
  double hi = 0.0;
  for (const double v : values) {
    if (!IsPresentValue(v)) continue;
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  *min = lo;
  *max = hi;
  return true;
}

// Compares doubles by representation, because == calls 0.0 and -0.0 equal. Copying the bytes
// avoids the undefined behaviour of reading a double through an integer pointer.
std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(ChartSeries, RangeIsTheSameWhereverTheExtremesAndTheMissingValuesSit) {
  // The range is found several values at a time: every length up to a few runs past
  // the last whole one, with each special value at every place (first and last of a
  // run, the values left over after the runs), among values that do and do not widen
  // the range.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double max = std::numeric_limits<double>::max();
  // The nextafter entry is the largest finite value below the missing marker, so it must count as
  // present and widen the range.
  const double specials[] = {kMissingValue, nan, -nan, inf, -inf, -max, -0.0, 0.0, 1e-300, -1e-300,
                             -9.0, 9.0, std::nextafter(max, 0.0), -kMissingValue};
  // The empty fill stands for zeros, and the others repeat to the needed length. The cycle of
  // three drifts against runs of two or four, so its extremes fall on different places in a run.
  const std::vector<double> fills[] = {{}, {1.0}, {-1.0}, {-0.0}, {2.0, -3.0, 0.5}, {kMissingValue}, {nan}};
  // The places of lengths 0 to 13 add up to 91; with 7 fills and 14 specials that makes 8918
  // series. Length 0 has no place for a special value, and the empty series has its own test
  // above.
  for (std::size_t length = 0; length <= 13; ++length) {
    for (const std::vector<double>& fill : fills) {
      std::vector<double> base(length, 0.0);
      for (std::size_t i = 0; i < length; ++i) base[i] = fill.empty() ? 0.0 : fill[i % fill.size()];
      for (const double special : specials) {
        for (std::size_t at = 0; at < length; ++at) {
          std::vector<double> values = base;
          values[at] = special;
          CChartSeries s;
          for (const double v : values) s.Add(v);
          double lo = 99.0;
          double hi = -99.0;
          double wantLo = 99.0;
          double wantHi = -99.0;
          ASSERT_EQ(s.GetRange(&lo, &hi), RangeOneByOne(values, &wantLo, &wantHi));
          EXPECT_EQ(Bits(lo), Bits(wantLo)) << "length " << length << ", " << special << " at " << at;
          EXPECT_EQ(Bits(hi), Bits(wantHi)) << "length " << length << ", " << special << " at " << at;
        }
      }
    }
  }
}

TEST(ChartSeries, RangeOfNegativeZerosIsPositiveZero) {
  CChartSeries s;
  // Nine values leave one over after runs of two, four or eight, so both the runs and the
  // remainder meet a negative zero.
  for (int i = 0; i < 9; ++i) s.Add(-0.0);
  double lo = 99.0;
  double hi = 99.0;
  ASSERT_TRUE(s.GetRange(&lo, &hi));
  EXPECT_FALSE(std::signbit(lo));
  EXPECT_FALSE(std::signbit(hi));
}

std::vector<double> Contents(const CChartSeries& s) {
  std::vector<double> values;
  for (int i = 0; i < s.GetCount(); ++i) {
    double v = 0.0;
    s.GetAt(i, &v);
    values.push_back(v);
  }
  return values;
}

TEST(ChartSeries, RoomAppendedHoldsWhatIsWrittenAfterTheValuesAlreadyHeld) {
  const struct {
    const char* name;
    std::size_t held;
    std::size_t count;
  } cases[] = {
      {"no room in an empty series", 0, 0},
      {"no room after values", 3, 0},
      {"one value", 0, 1},
      {"many values", 0, 1000},
      {"after values already held", 5, 7},
  };
  for (const auto& c : cases) {
    CChartSeries appended;
    CChartSeries added;
    for (std::size_t i = 0; i < c.held; ++i) {
      appended.Add(-static_cast<double>(i));
      added.Add(-static_cast<double>(i));
    }
    double* room = nullptr;
    ASSERT_TRUE(appended.AppendRoom(c.count, &room)) << c.name;
    // The count includes the new room as soon as AppendRoom returns, before anything is written
    // there.
    EXPECT_EQ(appended.GetCount(), static_cast<int>(c.held + c.count)) << c.name;
    for (std::size_t i = 0; i < c.count; ++i) {
      room[i] = 0.5 * static_cast<double>(i) - 3.0;
      added.Add(room[i]);
    }
    EXPECT_EQ(Contents(appended), Contents(added)) << c.name;
    // With nothing held there is no element to point at, so the addresses are compared only when
    // the series has values.
    if (c.held + c.count > 0) {
      EXPECT_EQ(appended.Values().data() + c.held, room) << c.name;
    }
  }
}

TEST(ChartSeries, RoomTooLargeForAnIndexIsRefusedWhole) {
  // As Add refuses past the int range; nothing is stored.
  CChartSeries s;
  s.Add(1.0);
  double* room = nullptr;
  // One value is held, so this request passes the int limit by exactly one: the total has to be
  // checked, not the request alone.
  EXPECT_FALSE(s.AppendRoom(static_cast<std::size_t>(std::numeric_limits<int>::max()), &room));
  // Here held plus requested wraps round to 0 in size_t, so a check that adds first would let it
  // through.
  EXPECT_FALSE(s.AppendRoom(std::numeric_limits<std::size_t>::max(), &room));
  EXPECT_EQ(room, nullptr);
  EXPECT_EQ(Contents(s), std::vector<double>{1.0});
}

}  // namespace
}  // namespace plotvane
