// SPDX-License-Identifier: MIT
// The frame of the picture: background, title, the two axis lines and the white edge.
//
// 1. The background fills the whole image in the background colour, outlined with the
//    surface's current (black, 1-pixel) pen.
// 2. The title is centred in its band, its text cells painted in the background colour
//    so they do not show as white boxes.
// 3. The axes run along the plot's left and bottom edges, drawn after the series so
//    they lie on top of the bars.
// 4. The border, drawn last, overpaints the outermost pixel ring in white.
#include "chart/chart.h"
#include "gdi/gdi.h"
#include "render/drawing_scope.h"
#include "render/render_math.h"

namespace plotvane {

bool CChart::DrawBackground(CDC* dc) {
  if (dc == nullptr) return false;
  CBrush brush(m_crBackground);
  const ScopedSelect<CBrush> selected(*dc, brush);
  dc->Rectangle(m_rcImage.left, m_rcImage.top, m_rcImage.right, m_rcImage.bottom);
  return true;
}

bool CChart::DrawTitle(CDC* dc) {
  if (dc == nullptr || m_strTitle.IsEmpty()) return false;
  CFont font;
  CreateChartFont(font, kLabelFontHeight, 0);
  // The text colour and the opaque background mode are the surface's own.
  const ScopedBkColor background(*dc, m_crBackground);
  const ScopedSelect<CFont> selected(*dc, font);
  RECT box = m_rcTitle;
  dc->DrawText(m_strTitle, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  return true;
}

bool CChart::DrawAxes(CDC* dc) {
  if (dc == nullptr) return false;
  const CRect& Y = m_rcYLabels;
  const CRect& X = m_rcXLabels;
  dc->MoveTo(Y.right, Y.bottom);
  dc->LineTo(Y.right, Y.top);
  dc->MoveTo(X.left, X.top);
  dc->LineTo(X.right, X.top);
  return true;
}

bool CChart::DrawBorder(CDC* dc) {
  if (dc == nullptr) return false;
  // Absolute coordinates from 0, whatever the image's left and top.
  const std::int32_t R = m_rcImage.right;
  const std::int32_t B = m_rcImage.bottom;
  const std::int32_t R1 = AddPixels(R, -1);
  const std::int32_t B1 = AddPixels(B, -1);
  CPen pen(PS_SOLID, 1, kWhite);
  const ScopedSelect<CPen> selected(*dc, pen);
  dc->MoveTo(0, 0);
  dc->LineTo(R, 0);
  dc->MoveTo(R1, 0);
  dc->LineTo(R1, B);
  dc->MoveTo(R1, B1);
  dc->LineTo(0, B1);
  dc->MoveTo(0, B);
  dc->LineTo(0, 0);
  return true;
}

}  // namespace plotvane
