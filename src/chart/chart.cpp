// SPDX-License-Identifier: MIT
#include "chart/chart.h"

#include <cmath>

#include "framework/color_dialog.h"

namespace plotvane {

// Holds a chart's settings and passes per-series calls on to the ten series objects it owns.
// Setters report through their bool result whether a value was accepted; some pull an out-of-range
// number to the nearest limit and still return true, so a caller who needs the stored value must
// read it back. Calls that take a series number check it before touching the series array. Nothing
// here draws or recomputes the layout: a setter changes only stored state.
CChart::CChart() {
  m_astrLabels.SetSize(0);
  m_strTitle = "";
  m_strYAxisTitle = "";
  m_strXAxisTitle = "";
}

CChart::~CChart() = default;

bool CChart::SetLabelStep(int step) {
  // Zero and negative steps become 1, so the stored step is at least 1: -3 gives 1, 4 stays 4.
  m_nLabelStep = step <= 1 ? 1 : step;
  return true;
}

int CChart::GetLabelStep() const { return m_nLabelStep; }

bool CChart::SetLabel(int index, const CString& text) {
  if (index < 0) return false;
  // The index may lie past the current end, in which case the array grows to hold it; only
  // negative indexes are refused.
  m_astrLabels.SetAtGrow(index, text);
  return true;
}

bool CChart::GetLabel(int index, CString& text) const {
  // With no labels the last valid index is -1, so even index 0 is refused. On failure `text` keeps
  // what it held.
  if (index < 0 || index > m_astrLabels.GetSize() - 1) return false;
  text = m_astrLabels.GetAt(index);
  return true;
}

bool CChart::SetXAxisTitle(const CString& title) {
  m_strXAxisTitle = title;
  return true;
}

CString CChart::GetXAxisTitle() const { return m_strXAxisTitle; }

bool CChart::SetYAxisTitle(const CString& title) {
  m_strYAxisTitle = title;
  return true;
}

CString CChart::GetYAxisTitle() const { return m_strYAxisTitle; }

bool CChart::SetYStep(double step) {
  // An infinite step would make every axis bound infinite or NaN: it is refused
  // like a step that is not positive (NaN fails the comparison too).
  if (!(step > 0.0) || std::isinf(step)) return false;
  m_dYStep = step;
  return true;
}

double CChart::GetYStep() const { return m_dYStep; }

bool CChart::ShowYLabels(bool show) {
  m_bShowYLabels = show;
  return true;
}

bool CChart::SetHGridCount(int count) {
  // Kept within 0 to 100: 250 is stored as 100, -5 as 0.
  m_nHGridCount = count > 100 ? 100 : (count < 0 ? 0 : count);
  return true;
}

int CChart::GetHGridCount() const { return m_nHGridCount; }

bool CChart::SetTitle(const CString& title) {
  m_strTitle = title;
  return true;
}

CString CChart::GetTitle() const { return m_strTitle; }

int CChart::GetChartType() const { return m_nChartType; }

bool CChart::SetChartType(int type) {
  m_nChartType = type;
  return true;
}

bool CChart::SetBackgroundColor(COLORREF color) {
  m_crBackground = color;
  return true;
}

bool CChart::ChooseBackgroundColor() {
  CColorDialog dialog(m_crBackground, 0, nullptr);
  // Cancelling leaves the colour as it was. An accepted colour goes through the virtual setter, so
  // a subclass that overrides it sees this change too.
  if (dialog.DoModal() != IDOK) return false;
  return SetBackgroundColor(dialog.GetColor());
}

COLORREF CChart::GetBackgroundColor() const { return m_crBackground; }

bool CChart::SetSeriesColor(int series, COLORREF color) {
  // The index test must come first: GetSeries gives a null pointer for a bad index, and && stops
  // before it is dereferenced.
  return IsSeriesIndex(series) && GetSeries(series)->SetColor(color);
}

bool CChart::GetSeriesColor(int series, COLORREF* color) const {
  if (!IsSeriesIndex(series)) return false;
  *color = GetSeries(series)->GetColor();
  return true;
}

bool CChart::SetSeriesWidth(int series, int width) {
  // The series limits the width to 1 to 10, so 25 is stored as 10 and the call still succeeds.
  return IsSeriesIndex(series) && GetSeries(series)->SetWidth(width);
}

bool CChart::GetSeriesWidth(int series, int* width) const {
  if (!IsSeriesIndex(series)) return false;
  *width = GetSeries(series)->GetWidth();
  return true;
}

bool CChart::SetSeriesKind(int series, int kind) {
  return IsSeriesIndex(series) && GetSeries(series)->SetKind(kind);
}

bool CChart::GetSeriesKind(int series, int* kind) const {
  if (!IsSeriesIndex(series)) return false;
  *kind = GetSeries(series)->GetKind();
  return true;
}

bool CChart::SetSeriesMarker(int series, int marker) {
  return IsSeriesIndex(series) && GetSeries(series)->SetMarker(marker);
}

bool CChart::GetSeriesMarker(int series, int* marker) const {
  if (!IsSeriesIndex(series)) return false;
  *marker = GetSeries(series)->GetMarker();
  return true;
}

bool CChart::SetSeriesValue(int series, int index, double value) {
  // Replaces an existing value only: in a series of 3 values, index 3 is refused, and
  // AddSeriesValue is the way to append.
  return IsSeriesIndex(series) && GetSeries(series)->SetAt(index, value);
}

bool CChart::AddSeriesValue(int series, double value) {
  return IsSeriesIndex(series) && GetSeries(series)->Add(value);
}

bool CChart::GetSeriesValue(int series, int index, double* value) const {
  return IsSeriesIndex(series) && GetSeries(series)->GetAt(index, value);
}

// Each edge is limited on its own, and the minimums apply to the right and bottom coordinates, not
// to width and height: (-5, 20, 150, 400) becomes top 0, left 20, right 200, bottom 400.
bool CChart::SetBounds(int top, int left, int right, int bottom) {
  m_rcImage.top = top <= 0 ? 0 : top;
  m_rcImage.left = left <= 0 ? 0 : left;
  m_rcImage.right = right <= 200 ? 200 : right;
  m_rcImage.bottom = bottom <= 100 ? 100 : bottom;
  return true;
}

bool CChart::ReserveSeriesValues(int series, std::size_t count) {
  if (!IsSeriesIndex(series)) return false;
  // Changes capacity only; the number of values stays the same.
  GetSeries(series)->Reserve(count);
  return true;
}

CChartSeries* CChart::GetSeries(int series) {
  // The pointer refers into the chart's own array: the chart keeps ownership, and the pointer is
  // valid only while the chart exists.
  return IsSeriesIndex(series) ? &m_aSeries[static_cast<std::size_t>(series)] : nullptr;
}

const CChartSeries* CChart::GetSeries(int series) const {
  return IsSeriesIndex(series) ? &m_aSeries[static_cast<std::size_t>(series)] : nullptr;
}

}  // namespace plotvane
