// SPDX-License-Identifier: MIT
#include "chart/chart_series.h"

#include <cstddef>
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

bool CChartSeries::GetRange(double* min, double* max) const {
  if (m_aValues.empty()) return false;
  double lo = 0.0;
  double hi = 0.0;
  for (const double v : m_aValues) {
    if (!IsPresentValue(v)) continue;
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  *min = lo;
  *max = hi;
  return true;
}

}  // namespace plotvane
