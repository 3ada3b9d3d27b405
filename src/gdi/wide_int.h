// SPDX-License-Identifier: MIT
// A signed 128-bit integer for targets whose compiler has none (32-bit x86): the
// raster's exact products of two 64-bit coordinates and their divisions. Two's
// complement in two 64-bit halves; division truncates toward zero and the remainder
// takes the dividend's sign, as for the built-in integers.
#pragma once

#include <cstdint>

namespace plotvane::raster {

class WideInt {
 public:
  constexpr WideInt() = default;
  constexpr WideInt(std::int64_t value)  // NOLINT(google-explicit-constructor)
      : m_nHigh(value < 0 ? ~std::uint64_t{0} : 0), m_nLow(static_cast<std::uint64_t>(value)) {}

  constexpr explicit operator std::int64_t() const { return static_cast<std::int64_t>(m_nLow); }
  // The two's complement halves.
  constexpr std::uint64_t High() const { return m_nHigh; }
  constexpr std::uint64_t Low() const { return m_nLow; }

  friend constexpr WideInt operator+(const WideInt& a, const WideInt& b) {
    const std::uint64_t low = a.m_nLow + b.m_nLow;
    return WideInt(a.m_nHigh + b.m_nHigh + (low < a.m_nLow ? 1 : 0), low);
  }
  friend constexpr WideInt operator-(const WideInt& a) {
    return WideInt(~a.m_nHigh, ~a.m_nLow) + WideInt(1);
  }
  friend constexpr WideInt operator-(const WideInt& a, const WideInt& b) { return a + -b; }
  friend constexpr WideInt operator*(const WideInt& a, const WideInt& b) {
    // The low 128 bits of the product are the same for signed and unsigned operands.
    const std::uint64_t a0 = a.m_nLow & 0xFFFFFFFFu, a1 = a.m_nLow >> 32;
    const std::uint64_t b0 = b.m_nLow & 0xFFFFFFFFu, b1 = b.m_nLow >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    const std::uint64_t low = (middle << 32) | (p00 & 0xFFFFFFFFu);
    const std::uint64_t high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32) +
                               a.m_nHigh * b.m_nLow + a.m_nLow * b.m_nHigh;
    return WideInt(high, low);
  }
  friend constexpr WideInt operator/(const WideInt& a, const WideInt& b) {
    WideInt quotient, remainder;
    Divide(a, b, &quotient, &remainder);
    return quotient;
  }
  friend constexpr WideInt operator%(const WideInt& a, const WideInt& b) {
    WideInt quotient, remainder;
    Divide(a, b, &quotient, &remainder);
    return remainder;
  }
  WideInt& operator+=(const WideInt& b) { return *this = *this + b; }
  WideInt& operator-=(const WideInt& b) { return *this = *this - b; }

  friend constexpr bool operator==(const WideInt& a, const WideInt& b) {
    return a.m_nHigh == b.m_nHigh && a.m_nLow == b.m_nLow;
  }
  friend constexpr bool operator<(const WideInt& a, const WideInt& b) {
    const auto ah = static_cast<std::int64_t>(a.m_nHigh);
    const auto bh = static_cast<std::int64_t>(b.m_nHigh);
    return ah != bh ? ah < bh : a.m_nLow < b.m_nLow;
  }
  friend constexpr bool operator>(const WideInt& a, const WideInt& b) { return b < a; }
  friend constexpr bool operator<=(const WideInt& a, const WideInt& b) { return !(b < a); }
  friend constexpr bool operator>=(const WideInt& a, const WideInt& b) { return !(a < b); }

 private:
  constexpr WideInt(std::uint64_t high, std::uint64_t low) : m_nHigh(high), m_nLow(low) {}

  constexpr bool IsNegative() const { return (m_nHigh >> 63) != 0; }
  // True when the value fits in an int64.
  constexpr bool IsNarrow() const {
    return m_nHigh == (static_cast<std::int64_t>(m_nLow) < 0 ? ~std::uint64_t{0} : 0);
  }

  // Truncating division; a zero divisor leaves both results 0.
  static constexpr void Divide(const WideInt& a, const WideInt& b, WideInt* quotient,
                               WideInt* remainder) {
    *quotient = WideInt();
    *remainder = WideInt();
    if (b == WideInt()) return;
    const std::int64_t narrowMin = INT64_MIN;
    if (a.IsNarrow() && b.IsNarrow() &&
        !(static_cast<std::int64_t>(a) == narrowMin && static_cast<std::int64_t>(b) == -1)) {
      *quotient = WideInt(static_cast<std::int64_t>(a) / static_cast<std::int64_t>(b));
      *remainder = WideInt(static_cast<std::int64_t>(a) % static_cast<std::int64_t>(b));
      return;
    }
    const bool negative = a.IsNegative() != b.IsNegative();
    const WideInt n = a.IsNegative() ? -a : a;
    const WideInt d = b.IsNegative() ? -b : b;
    // Unsigned long division, one bit at a time.
    std::uint64_t qh = 0, ql = 0, rh = 0, rl = 0;
    for (int bit = 127; bit >= 0; --bit) {
      rh = (rh << 1) | (rl >> 63);
      rl = (rl << 1) | ((bit >= 64 ? n.m_nHigh >> (bit - 64) : n.m_nLow >> bit) & 1u);
      if (rh > d.m_nHigh || (rh == d.m_nHigh && rl >= d.m_nLow)) {
        const std::uint64_t borrow = rl < d.m_nLow ? 1 : 0;
        rl -= d.m_nLow;
        rh -= d.m_nHigh + borrow;
        if (bit >= 64) {
          qh |= std::uint64_t{1} << (bit - 64);
        } else {
          ql |= std::uint64_t{1} << bit;
        }
      }
    }
    *quotient = negative ? -WideInt(qh, ql) : WideInt(qh, ql);
    *remainder = a.IsNegative() ? -WideInt(rh, rl) : WideInt(rh, rl);
  }

  std::uint64_t m_nHigh = 0;
  std::uint64_t m_nLow = 0;
};

}  // namespace plotvane::raster
