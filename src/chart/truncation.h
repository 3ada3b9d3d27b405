// SPDX-License-Identifier: MIT
// The one place where computed doubles become integers, and where integers divide.
//
// Rule: a double becomes an integer by truncation toward zero, and an integer division
// truncates toward zero. The conversions here also make every double safe to convert:
// NaN becomes 0 and a value beyond the target type saturates at its limit, so that no
// input can reach the undefined behaviour of an out-of-range conversion. Within range
// the result is exactly the truncation.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace plotvane {

template <typename Int>
constexpr Int TruncTo(double value) {
  static_assert(std::numeric_limits<Int>::is_integer && std::numeric_limits<Int>::is_signed);
  if (value != value) return 0;
  // Both limits of a signed integer type are exact powers of two as doubles, so the
  // comparisons below are exact.
  constexpr double kLow = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double kHigh = -kLow;
  if (value <= kLow) return std::numeric_limits<Int>::min();
  if (value >= kHigh) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

// trunc() of a pixel coordinate or count, as int32.
constexpr std::int32_t Trunc32(double value) { return TruncTo<std::int32_t>(value); }

// trunc() in 64 bits, for arithmetic that must not lose values beyond int32.
constexpr std::int64_t Trunc64(double value) { return TruncTo<std::int64_t>(value); }

// a / b truncated toward zero. b must not be 0; the one overflowing quotient
// (minimum / -1) saturates.
template <typename Int>
constexpr Int DivTrunc(Int a, Int b) {
  if (b == -1 && a == std::numeric_limits<Int>::min()) return std::numeric_limits<Int>::max();
  return a / b;
}

}  // namespace plotvane
