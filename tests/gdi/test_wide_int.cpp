// SPDX-License-Identifier: MIT
// The portable 128-bit integer of the raster (used where the compiler has none, as on
// 32-bit x86) against the compiler's own, on the operations the raster makes:
// products of two 64-bit values, sums, and truncating division with its remainder.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "gdi/wide_int.h"

#if defined(__SIZEOF_INT128__)

namespace plotvane::raster {
namespace {

__extension__ typedef __int128 Native;
__extension__ typedef unsigned __int128 NativeUnsigned;

// The low and high 64 bits of a value, to compare the two kinds.
struct Halves {
  std::uint64_t low;
  std::uint64_t high;
  friend bool operator==(const Halves&, const Halves&) = default;
};

Halves Of(Native v) {
  const auto u = static_cast<NativeUnsigned>(v);
  return {static_cast<std::uint64_t>(u), static_cast<std::uint64_t>(u >> 64)};
}

Halves Of(WideInt v) { return {v.Low(), v.High()}; }

std::vector<std::int64_t> Values() {
  std::vector<std::int64_t> values = {0,
                                      1,
                                      -1,
                                      2,
                                      -2,
                                      7,
                                      -7,
                                      (std::int64_t{1} << 32) - 1,
                                      std::int64_t{1} << 32,
                                      -(std::int64_t{1} << 32),
                                      std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min() + 1,
                                      std::numeric_limits<std::int64_t>::min()};
  std::mt19937_64 random(12345);
  for (int i = 0; i < 40; ++i) {
    const int shift = static_cast<int>(random() % 63);
    values.push_back(static_cast<std::int64_t>(random() >> shift) * (i % 2 == 0 ? 1 : -1));
  }
  return values;
}

TEST(WideInt, AgreesWithTheCompilersOwnOnTheRastersOperations) {
  const std::vector<std::int64_t> values = Values();
  for (const std::int64_t a : values) {
    for (const std::int64_t b : values) {
      SCOPED_TRACE(::testing::Message() << a << ", " << b);
      // A product of two 64-bit values, grown by a third as the line walker does.
      const Native np = Native{2} * a * (b / 2) + b - 1;
      const WideInt wp = WideInt(2) * a * (b / 2) + b - 1;
      ASSERT_EQ(Of(wp), Of(np));
      EXPECT_EQ(wp < WideInt(0), np < 0);
      if (b == 0) continue;
      ASSERT_EQ(Of(wp / b), Of(np / b));
      ASSERT_EQ(Of(wp % b), Of(np % b));
      const Native nd = Native{a} * 3 + 1;
      if (nd != 0) {
        ASSERT_EQ(Of(wp / (WideInt(a) * 3 + 1)), Of(np / nd));
        ASSERT_EQ(Of(wp % (WideInt(a) * 3 + 1)), Of(np % nd));
      }
    }
  }
}

}  // namespace
}  // namespace plotvane::raster

#endif
