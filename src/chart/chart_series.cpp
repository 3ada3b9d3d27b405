// SPDX-License-Identifier: MIT
#include "chart/chart_series.h"

#include <cstddef>
#include <cstring>
#include <limits>

namespace plotvane {

bool CChartSeries::SetKind(int kind) {
  m_nKind = kind;
  return true;
}

int CChartSeries::GetKind() const { return m_nKind; }

bool CChartSeries::SetColor(COLORREF color) {
  m_crColor = color;
  return true;
}

COLORREF CChartSeries::GetColor() const { return m_crColor; }

bool CChartSeries::SetWidth(int width) {
  m_nWidth = width > 10 ? 10 : (width < 1 ? 1 : width);
  return true;
}

int CChartSeries::GetWidth() const { return m_nWidth; }

bool CChartSeries::SetMarker(int marker) {
  m_nMarker = marker;
  return true;
}

int CChartSeries::GetMarker() const { return m_nMarker; }

bool CChartSeries::SetAt(int index, double value) {
  if (index < 0 || index >= GetCount()) return false;
  m_aValues[static_cast<std::size_t>(index)] = value;
  return true;
}

void CChartSeries::Reserve(std::size_t count) {
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
  m_aValues.reserve(count > kMax ? kMax : count);
}

bool CChartSeries::AppendRoom(std::size_t count, double** room) {
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
  const std::size_t start = m_aValues.size();
  if (count > kMax - start) return false;
  m_aValues.resize(start + count);
  *room = m_aValues.data() + start;
  return true;
}

namespace {

// Two values side by side, for a loop the compiler keeps in vector registers whatever
// the target (a comparison of two gives a mask of two, ?: chooses lane by lane).
using Pair = double __attribute__((vector_size(16)));

Pair LoadPair(const double* at) {
  Pair pair;
  std::memcpy(&pair, at, sizeof pair);
  return pair;
}

// A value that is not present (see IsPresentValue) becomes 0, which every range holds
// anyway: finite and not kMissingValue (the largest double) is -max <= x < max, and
// NaN fails both comparisons.
Pair PresentOrZero(Pair x) {
  static_assert(kMissingValue == std::numeric_limits<double>::max());
  const Pair top = {kMissingValue, kMissingValue};
  const Pair zero = {};
  return (x >= -top) & (x < top) ? x : zero;
}

}  // namespace

bool CChartSeries::GetRange(double* min, double* max) const {
  if (m_aValues.empty()) return false;
  // Without a branch: two pairs of lanes, each lane starting at +0, and only a value
  // strictly beyond a lane's bound replaces it (never -0), so any order of the
  // comparisons gives the same two results as one pass in order.
  const double* v = m_aValues.data();
  const std::size_t n = m_aValues.size();
  Pair lo[2] = {};
  Pair hi[2] = {};
  std::size_t i = 0;
  for (; n - i >= 4; i += 4) {
    for (std::size_t k = 0; k < 2; ++k) {
      const Pair x = PresentOrZero(LoadPair(v + i + 2 * k));
      lo[k] = x < lo[k] ? x : lo[k];
      hi[k] = x > hi[k] ? x : hi[k];
    }
  }
  lo[0] = lo[1] < lo[0] ? lo[1] : lo[0];
  hi[0] = hi[1] > hi[0] ? hi[1] : hi[0];
  double low = lo[0][1] < lo[0][0] ? lo[0][1] : lo[0][0];
  double high = hi[0][1] > hi[0][0] ? hi[0][1] : hi[0][0];
  for (; i < n; ++i) {
    if (!IsPresentValue(v[i])) continue;
    if (v[i] < low) low = v[i];
    if (v[i] > high) high = v[i];
  }
  *min = low;
  *max = high;
  return true;
}

}  // namespace plotvane
