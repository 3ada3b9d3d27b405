// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <limits>

#include "chart/truncation.h"

namespace plotvane {
namespace {

// Pins down conversions and divisions that plain C++ leaves undefined at the extremes: results
// truncate toward zero, values out of range saturate, and NaN becomes 0.
TEST(Truncation, TruncatesTowardZeroAndSaturates) {
  struct Case { double value; std::int32_t expected; };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {2.9, 2},       {-2.9, -2},        {0.5, 0},           {-0.5, 0},
      {-35.0, -35},   {2147483647.9, 2147483647},           {-2147483648.9, -2147483647 - 1},
      {3.0e9, 2147483647}, {-3.0e9, -2147483647 - 1},       {inf, 2147483647},
      {-inf, -2147483647 - 1}, {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Trunc32(c.value), c.expected) << c.value;
  // 1.0e19 lies above the 64-bit maximum of about 9.22e18, and -9.5e18 below the minimum.
  EXPECT_EQ(Trunc64(1.0e19), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Trunc64(-9.5e18), std::numeric_limits<std::int64_t>::min());
}

TEST(Truncation, IntegerDivisionTruncatesTowardZero) {
  EXPECT_EQ(DivTrunc(-22, 10), -2);
  EXPECT_EQ(DivTrunc(22, -10), -2);
  EXPECT_EQ(DivTrunc(33, 10), 3);
  // The true quotient, 2147483648, is one more than an int holds, so the result saturates.
  EXPECT_EQ(DivTrunc(std::numeric_limits<int>::min(), -1), std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace plotvane
