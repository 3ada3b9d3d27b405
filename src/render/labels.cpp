// SPDX-License-Identifier: MIT
// The numbers beside the value axis, the category labels under the plot and the two
// axis titles.
//
// 1. Both steps write black text on a transparent background in the 15-pixel font and
//    put the surface's background mode, text colour and font back afterwards.
// 2. One value label per horizontal grid line, right-aligned against the plot's left
//    edge, the bottom of its box 7 pixels below its line.
// 3. Category labels are spaced by the number of labels, every m_nLabelStep-th drawn,
//    each centred in a box two label widths wide.
// 4. The y-axis title runs upward (12-pixel font turned 90 degrees) from the bottom-left
//    of the value band; the x-axis title sits at the bottom of the category band.
#include <cmath>
#include <cstdint>

#include "chart/chart.h"
#include "chart/truncation.h"
#include "gdi/gdi.h"
#include "render/drawing_scope.h"
#include "render/render_math.h"

namespace plotvane {

namespace {

// The text of the value label for v. Values whose integer part is negative lose their
// minus sign; those between -1 and 0 keep it.
CString ValueLabelText(double v) {
  if (Trunc32(v) < 0) v = -v;
  CString text;
  text.Format("%g", v);
  return text;
}

}  // namespace

bool CChart::DrawYLabels(CDC* dc) {
  if (dc == nullptr || !m_bShowYLabels) return false;
  const int n = GetHGridCount();
  if (n <= 0) return false;
  const CRect& P = m_rcPlot;
  const CRect& Y = m_rcYLabels;
  const double h = static_cast<double>(P.Height());
  const double range = m_dYMax - m_dYMin;
  const double unit = range / n;

  const ScopedBkMode mode(*dc, TRANSPARENT);
  CFont font;
  CreateChartFont(font, kLabelFontHeight, 0);
  const ScopedSelect<CFont> selected(*dc, font);
  const ScopedTextColor color(*dc, kBlack);

  // Without a usable range the label positions are undefined; the title still is not.
  if (IsUsableRange(range)) {
    const double base = static_cast<double>(Y.bottom) + 7.0;
    for (std::int64_t i = 0; i <= n; ++i) {
      const double k = static_cast<double>(i);
      const double lower = base - (k * unit) * h / range;
      const double upper = base - ((k + 1) * unit) * h / range;
      const CString text = ValueLabelText(k * unit + m_dYMin);
      RECT box{Y.left, Trunc32(upper), Y.right, Trunc32(lower)};
      dc->DrawText(text, &box, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
    }
  }

  if (!m_strYAxisTitle.IsEmpty()) {
    CFont titleFont;
    CreateChartFont(titleFont, kYTitleFontHeight, kUpwardEscapement);
    const ScopedSelect<CFont> titleSelected(*dc, titleFont);
    RECT box{AddPixels(Y.left, -5), Y.top, AddPixels(Y.right, -5), Y.bottom};
    dc->DrawText(m_strYAxisTitle, &box, DT_LEFT | DT_BOTTOM | DT_SINGLELINE);
  }
  return true;
}

bool CChart::DrawXLabels(CDC* dc) {
  if (dc == nullptr) return false;
  const int m = m_astrLabels.GetSize();
  if (m == 0) return false;
  const CRect& P = m_rcPlot;
  const CRect& X = m_rcXLabels;
  // Spaced by the labels, not by the categories: the two counts can differ.
  const double w = static_cast<double>(P.Width()) / m;
  const std::int64_t step = m_nLabelStep < 1 ? 1 : m_nLabelStep;

  const ScopedBkMode mode(*dc, TRANSPARENT);
  CFont font;
  CreateChartFont(font, kLabelFontHeight, 0);
  const ScopedSelect<CFont> selected(*dc, font);
  const ScopedTextColor color(*dc, kBlack);

  // The loop's values held in locals, which the virtual DrawText cannot be taken to
  // change, so that a label per category reloads none of them.
  const std::int64_t left = X.left;
  const int top = X.top;
  const int bottom = X.bottom;
  const CString* labels = &m_astrLabels.GetAt(0);
  const auto drawLabels = [&](auto toPixel) {
    for (std::int64_t b = 0; b < m; b += step) {
      const double position = static_cast<double>(b);
      RECT box{AddPixels(left, toPixel(position * w - 7)), top,
               AddPixels(left, toPixel((position + 2) * w)), bottom};
      dc->DrawText(labels[b], &box, DT_CENTER | DT_TOP | DT_SINGLELINE);
    }
  };
  // Every position * w - 7 and (position + 2) * w of the loop lies within
  // +-(|w| * (m + 2) + 7); where that is inside int32 the plain conversion is Trunc32's
  // (w is finite: m > 0).
  if (std::fabs(w) * (static_cast<double>(m) + 2) + 8 < 2147483648.0) {
    drawLabels([](double v) { return Trunc32Within(v); });
  } else {
    drawLabels([](double v) { return Trunc32(v); });
  }

  if (!m_strXAxisTitle.IsEmpty()) {
    CFont titleFont;
    CreateChartFont(titleFont, kLabelFontHeight, 0);
    const ScopedSelect<CFont> titleSelected(*dc, titleFont);
    RECT box = X;
    dc->DrawText(m_strXAxisTitle, &box, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
  }
  return true;
}

}  // namespace plotvane
