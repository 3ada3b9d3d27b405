// SPDX-License-Identifier: MIT
// Layout: the bands of the picture, the category count and the value axis.
//
// 1. The frame is the image less a small margin; a title takes the top eighth.
// 2. The chart area splits into the value-label band (left 10 %), the category-label
//    band (bottom 10 %) and the plot.
// 3. The value axis brackets every present value and 0, rounded outward to the step.
// 4. When values go below 0 the axis is cut into equal divisions with one grid line on
//    0, unless the negative part is small enough (ratio above 15) to be dropped.
#include <cmath>
#include <cstdint>
#include <limits>

#include "chart/chart.h"
#include "chart/truncation.h"

namespace plotvane {

namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// Region coordinates are computed in 64 bits, so that no image size overflows, and
// every result lies between two int32 coordinates.
std::int32_t Narrow(std::int64_t v) { return static_cast<std::int32_t>(v); }

// The smallest multiple of the step strictly above the integer part of v (v >= 0):
// ((trunc(v) + s) / s) * step with s the step's integer part, in integers.
//
// Two cases the integer form cannot take: a step below 1 (s = 0 would divide by zero)
// and values beyond 64-bit integers. For those the quotient v / step is truncated
// instead, which for whole-number steps and whole values gives the same multiple.
// The result never falls below v, so the axis always contains the data.
double RoundMaxToStep(double v, double step) {
  const std::int64_t s = Trunc64(step);
  const std::int64_t t = Trunc64(v);
  if (s >= 1 && t < kInt64Max - s) {
    return static_cast<double>(DivTrunc<std::int64_t>(t + s, s)) * step;
  }
  const double r = (std::trunc(v / step) + 1.0) * step;
  return std::isfinite(r) && r >= v ? r : v;
}

// The largest multiple of the step strictly below the integer part of v (v < 0):
// ((trunc(v) - s) / s) * step, with the same fallback as RoundMaxToStep.
double RoundMinToStep(double v, double step) {
  const std::int64_t s = Trunc64(step);
  const std::int64_t t = Trunc64(v);
  if (s >= 1 && t > kInt64Min + s) {
    return static_cast<double>(DivTrunc<std::int64_t>(t - s, s)) * step;
  }
  const double r = (std::trunc(v / step) - 1.0) * step;
  return std::isfinite(r) && r <= v ? r : v;
}

}  // namespace

bool CChart::Layout() {
  const std::int64_t L = m_rcImage.left;
  const std::int64_t T = m_rcImage.top;
  const std::int64_t R = m_rcImage.right;
  const std::int64_t B = m_rcImage.bottom;
  const std::int64_t W = R - L;
  const std::int64_t H = B - T;

  m_rcFrame = CRect(Narrow(L + 5), Narrow(T + DivTrunc<std::int64_t>(H, 80)),
                    Narrow(R - DivTrunc<std::int64_t>(W, 80)),
                    Narrow(B - DivTrunc<std::int64_t>(H, 80)));
  const CRect& F = m_rcFrame;

  if (!GetTitle().IsEmpty()) {
    // The title's bottom divides the frame's bottom coordinate itself, not its height.
    const std::int32_t titleBottom = DivTrunc(F.bottom, 8);
    m_rcTitle = CRect(F.left, F.top, F.right, titleBottom);
    m_rcChart = CRect(F.left, titleBottom, F.right, F.bottom);
  } else {
    m_rcChart = F;
  }
  const CRect& C = m_rcChart;

  const std::int32_t yb = Narrow(C.top + DivTrunc<std::int64_t>(C.Height() * 90, 100));
  const std::int32_t xl = Narrow(C.left + DivTrunc<std::int64_t>(C.Width() * 10, 100));
  m_rcYLabels = CRect(C.left, C.top, xl, yb);
  m_rcXLabels = CRect(xl, yb, C.right, C.bottom);
  m_rcPlot = CRect(xl, C.top, C.right, yb);

  int count = 0;
  for (int i = 0; i < kSeriesCount; ++i) {
    const int n = GetSeries(i)->GetCount();
    if (n > count) count = n;
  }
  m_nCategoryCount = count;
  if (count == 0) return false;

  m_dYMin = 0.0;
  m_dYMax = 0.0;
  for (int i = 0; i < kSeriesCount; ++i) {
    double lo = 0.0;
    double hi = 0.0;
    if (!GetSeries(i)->GetRange(&lo, &hi)) continue;
    if (lo < m_dYMin) m_dYMin = lo;
    if (hi > m_dYMax) m_dYMax = hi;
  }

  const double step = GetYStep();
  m_dYMin = m_dYMin < 0.0 ? RoundMinToStep(m_dYMin, step) : 0.0;
  m_dYMax = RoundMaxToStep(m_dYMax, step);

  if (m_dYMin == 0.0) return true;

  // Divisions below zero: fewer as the positive part dominates.
  const double r = m_dYMax / -m_dYMin;
  int n = 5;
  if (r > 2) n = 2;
  if (r > 8) n = 1;
  if (r > 15) {
    m_dYMin = 0.0;
    SetHGridCount(10);
  } else {
    const std::int32_t k = Trunc32(n * r + 0.999999);
    m_dYMax = (-m_dYMin / n) * k;
    SetHGridCount(n + k);
  }
  return true;
}

}  // namespace plotvane
