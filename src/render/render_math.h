// SPDX-License-Identifier: MIT
// Plot arithmetic shared by the drawing steps: category centres, value rows and the
// conversions that bring them into int32 pixels.
//
// Every double becomes a pixel through Trunc32/Trunc64 (truncation toward zero, NaN to
// 0, saturation beyond the type). Sums of pixels are taken in 64 bits and clamped into
// int32, so a value far outside the axis lands on a far-away but valid coordinate and
// the surface clips it; no input overflows.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "chart/truncation.h"
#include "framework/types.h"

namespace plotvane {

constexpr std::int32_t ClampToInt32(std::int64_t value) {
  constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value < kLow ? kLow : (value > kHigh ? kHigh : value));
}

// a + b for pixel offsets; both operands stay far inside int64, since they come from
// int32 coordinates or from Trunc32.
constexpr std::int32_t AddPixels(std::int64_t a, std::int64_t b) { return ClampToInt32(a + b); }

// base - trunc(offset), with trunc in 64 bits. The truncated offset is first limited to
// +-2^33: anything beyond already takes the result past the int32 limits from any
// int32 base, and the limit keeps the subtraction itself from overflowing.
constexpr std::int32_t SubtractTruncated(std::int32_t base, double offset) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 33;
  std::int64_t t = Trunc64(offset);
  if (t > kLimit) t = kLimit;
  if (t < -kLimit) t = -kLimit;
  return ClampToInt32(std::int64_t{base} - t);
}

// trunc() of a value the caller has shown to lie within +-2^30 (so neither NaN nor
// beyond int32): there the plain conversion is exactly what Trunc32 gives, without
// its checks.
constexpr std::int32_t Trunc32Within(double value) { return static_cast<std::int32_t>(value); }

// A value range the divisions of the axis can use. A chart without values leaves the
// axis at 0 .. 0, and extreme values can make the span infinite: in both cases every
// quantity divided by the range would be meaningless, and the steps that need it draw
// nothing.
inline bool IsUsableRange(double range) { return range != 0.0 && std::isfinite(range); }

// The plot region with the category count and value axis that Layout left, and the
// positions derived from them.
class PlotScale {
 public:
  PlotScale(const CRect& plot, int categoryCount, double yMin, double yMax)
      : m_rcPlot(plot),
        m_nCategoryCount(categoryCount),
        m_dYMin(yMin),
        m_dRange(yMax - yMin),
        m_dHeight(static_cast<double>(plot.Height())),
        m_dCategoryWidth(categoryCount > 0
                             ? static_cast<double>(plot.Width()) / categoryCount
                             : 0.0),
        m_nHalfCategory(-std::int64_t{Trunc32(-0.5 * m_dCategoryWidth)}) {}

  const CRect& Plot() const { return m_rcPlot; }
  int CategoryCount() const { return m_nCategoryCount; }
  // h = P.bottom - P.top.
  double Height() const { return m_dHeight; }
  // range = yMax - yMin.
  double Range() const { return m_dRange; }
  bool HasRange() const { return IsUsableRange(m_dRange); }
  bool HasCategories() const { return m_nCategoryCount > 0; }
  // w = (P.right - P.left) / categories.
  double CategoryWidth() const { return m_dCategoryWidth; }
  double YMin() const { return m_dYMin; }
  // -trunc(-0.5 * w), the part of every category centre past trunc(i * w).
  std::int64_t HalfCategory() const { return m_nHalfCategory; }

  // The centre of category i where the series draw it: P.left + trunc(i * w) -
  // trunc(-0.5 * w). The two parts truncate separately, so this can lie one pixel left
  // of the grid line through the same category, which truncates (i + 0.5) * w at once.
  std::int32_t CategoryCentre(std::int64_t i) const {
    return AddPixels(std::int64_t{m_rcPlot.left} + Trunc32(static_cast<double>(i) * m_dCategoryWidth),
                     m_nHalfCategory);
  }

  // The grid's x of category i: P.left + trunc((i + 0.5) * w).
  std::int32_t GridColumn(std::int64_t i) const {
    return AddPixels(m_rcPlot.left, Trunc32((static_cast<double>(i) + 0.5) * m_dCategoryWidth));
  }

  // y(v) = P.bottom - trunc(h * (v - yMin) / range). Only meaningful with HasRange().
  std::int32_t ValueRow(double value) const {
    return SubtractTruncated(m_rcPlot.bottom, m_dHeight * (value - m_dYMin) / m_dRange);
  }

 private:
  CRect m_rcPlot;
  int m_nCategoryCount;
  double m_dYMin;
  double m_dRange;
  double m_dHeight;
  double m_dCategoryWidth;
  std::int64_t m_nHalfCategory;  // -trunc(-0.5 * w), the same for every category
};

// PlotScale's positions for loops over every category (dense bars, the grid), each
// exactly what PlotScale gives. Where the plot's extent shows, once for all
// categories and rows, that no truncation can saturate and no sum leave int32, they
// are found without those checks; otherwise through PlotScale.
class DensePlacement {
 public:
  explicit DensePlacement(const PlotScale& scale)
      : m_scale(scale),
        m_dCategoryWidth(scale.CategoryWidth()),
        m_dYMin(scale.YMin()),
        m_dHeight(scale.Height()),
        m_dRange(scale.Range()),
        m_nLeft(scale.Plot().left),
        m_nBottom(scale.Plot().bottom),
        m_nCentreOrigin(m_nLeft + scale.HalfCategory()) {
    // |i * w| <= |count * w| for every 0 <= i < count (rounding keeps the order), and
    // i + 0.5 lies below count too.
    const bool columnsNear =
        std::fabs(static_cast<double>(scale.CategoryCount()) * m_dCategoryWidth) < kNear;
    m_bCentres = columnsNear && Within(m_nCentreOrigin, kNear);
    m_bGrid = columnsNear && Within(m_nLeft, kNear);
    // Far from 0, no offset is near enough: every row goes through PlotScale.
    m_dRowReach = Within(m_nBottom, kRowReach) ? static_cast<double>(kRowReach) : 0.0;
  }

  // True when every category centre lies within 2^30 of 0 (NearCategoryCentre).
  bool CentresNear() const { return m_bCentres; }
  // True when every category centre plus `offset` fits int32 unclamped.
  bool CentresTake(std::int64_t offset) const { return m_bCentres && Within(offset, kRowReach); }

  // == PlotScale::CategoryCentre(i), for 0 <= i < the category count.
  std::int32_t CategoryCentre(std::int64_t i) const {
    return m_bCentres ? NearCategoryCentre(i) : m_scale.CategoryCentre(i);
  }
  // The same where CentresNear() holds.
  std::int32_t NearCategoryCentre(std::int64_t i) const {
    return static_cast<std::int32_t>(m_nCentreOrigin + Trunc32Within(static_cast<double>(i) * m_dCategoryWidth));
  }

  // True when every grid column lies within 2^30 of 0 (NearGridColumn).
  bool GridNear() const { return m_bGrid; }

  // == PlotScale::GridColumn(i), for 0 <= i < the category count.
  std::int32_t GridColumn(std::int64_t i) const { return m_bGrid ? NearGridColumn(i) : m_scale.GridColumn(i); }
  // The same where GridNear() holds.
  std::int32_t NearGridColumn(std::int64_t i) const {
    return static_cast<std::int32_t>(m_nLeft + Trunc32Within((static_cast<double>(i) + 0.5) * m_dCategoryWidth));
  }

  // == PlotScale::ValueRow(value): the same offset, truncated unchecked when it lies
  // near enough for the difference to stay in int32.
  std::int32_t ValueRow(double value) const {
    const double offset = m_dHeight * (value - m_dYMin) / m_dRange;
    if (std::fabs(offset) < m_dRowReach) {
      return static_cast<std::int32_t>(m_nBottom - Trunc32Within(offset));
    }
    return m_scale.ValueRow(value);
  }

 private:
  // Two terms within 2^30 of 0 sum within int32; centres are kept within 2^30 as the
  // sum of two terms within 2^29.
  static constexpr std::int64_t kRowReach = std::int64_t{1} << 30;
  static constexpr std::int64_t kNear = std::int64_t{1} << 29;
  static constexpr bool Within(std::int64_t value, std::int64_t reach) { return value > -reach && value < reach; }

  const PlotScale& m_scale;
  double m_dCategoryWidth;
  double m_dYMin;
  double m_dHeight;
  double m_dRange;
  std::int64_t m_nLeft;
  std::int64_t m_nBottom;
  std::int64_t m_nCentreOrigin;  // P.left - trunc(-0.5 * w)
  bool m_bCentres = false;
  double m_dRowReach = 0.0;  // offsets below this in size truncate unchecked
  bool m_bGrid = false;
};

}  // namespace plotvane
