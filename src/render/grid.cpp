// SPDX-License-Identifier: MIT
// The grey grid inside the plot and the black line at value 0.
//
// 1. Vertical lines run through the middle of every labelled category (every
//    m_nLabelStep-th), except the first and the last category, whose lines would sit
//    beside the plot's edges; a line on the right edge closes the plot.
// 2. Horizontal lines divide the value axis into GetHGridCount() equal parts, from the
//    plot's bottom edge (line 0) to its top edge (line n).
// 3. The zero line lies at value 0, on one of the horizontal lines when the axis goes
//    below 0 and on the bottom edge otherwise.
//
// A zero or non-finite value range (a chart without values) leaves no divisions to draw:
// the horizontal lines and the zero line are then skipped.
#include <cstdint>
#include <limits>

#include "chart/chart.h"
#include "chart/truncation.h"
#include "gdi/gdi.h"
#include "render/drawing_scope.h"
#include "render/render_math.h"

namespace plotvane {

bool CChart::DrawGrid(CDC* dc) {
  DrawVGrid(dc);
  DrawHGrid(dc);
  return true;
}

bool CChart::DrawVGrid(CDC* dc) {
  if (dc == nullptr || m_nCategoryCount <= 0) return false;
  const PlotScale scale(m_rcPlot, m_nCategoryCount, m_dYMin, m_dYMax);
  const DensePlacement place(scale);
  const CRect& P = m_rcPlot;
  const std::int64_t count = m_nCategoryCount;
  const std::int64_t step = m_nLabelStep < 1 ? 1 : m_nLabelStep;
  CPen pen(PS_SOLID, 1, kGridGrey);
  const ScopedSelect<CPen> selected(*dc, pen);
  const std::int32_t top = P.top;
  const std::int32_t bottom = P.bottom;
  const std::int64_t last = count - 1;
  // Dense categories share columns: a line the one before drew already, with the
  // same pen and nothing drawn in between, would paint the same pixels again. Before
  // the first line, no column repeats one.
  std::int64_t lastX = std::numeric_limits<std::int64_t>::min();
  const auto lines = [&](const auto& column) {
    // The first and the last category are only moved to: their lines would sit beside
    // the plot's edges. Taken out of the loop, which then need not ask.
    dc->MoveTo(column(0), top);
    std::int64_t i = step;
    for (; i < last; i += step) {
      const std::int32_t x = column(i);
      dc->MoveTo(x, top);
      if (x != lastX) {
        dc->LineTo(x, bottom);
        lastX = x;
      }
    }
    if (i == last) dc->MoveTo(column(last), top);
  };
  if (place.GridNear()) {
    lines([&place](std::int64_t i) { return place.NearGridColumn(i); });
  } else {
    lines([&place](std::int64_t i) { return place.GridColumn(i); });
  }
  dc->MoveTo(P.right, P.top);
  dc->LineTo(P.right, P.bottom);
  return true;
}

bool CChart::DrawHGrid(CDC* dc) {
  if (dc == nullptr) return false;
  const int n = GetHGridCount();
  const double range = m_dYMax - m_dYMin;
  if (n <= 0 || !IsUsableRange(range)) return false;
  const CRect& P = m_rcPlot;
  const double h = static_cast<double>(P.Height());
  const double unit = range / n;
  CPen pen(PS_SOLID, 1, kGridGrey);
  const ScopedSelect<CPen> selected(*dc, pen);
  for (std::int64_t i = 0; i <= n; ++i) {
    // The whole row truncates at once here, unlike a series' value row.
    const std::int32_t y = Trunc32(P.bottom - (static_cast<double>(i) * unit) * h / range);
    dc->MoveTo(P.left, y);
    dc->LineTo(P.right, y);
  }
  return true;
}

bool CChart::DrawZeroLine(CDC* dc) {
  if (dc == nullptr) return false;
  const double range = m_dYMax - m_dYMin;
  if (!IsUsableRange(range)) return false;
  const CRect& P = m_rcPlot;
  const double h = static_cast<double>(P.Height());
  const std::int32_t dy = Trunc32(h * -m_dYMin / range);
  const std::int32_t y = AddPixels(P.bottom, -std::int64_t{dy});
  CPen pen(PS_SOLID, 1, kBlack);
  const ScopedSelect<CPen> selected(*dc, pen);
  dc->MoveTo(P.left, y);
  dc->LineTo(P.right, y);
  return true;
}

}  // namespace plotvane
