// SPDX-License-Identifier: MIT
// Whole charts through every drawing step in the order of a saved picture.
//
// Set PLOTVANE_RENDER_DUMP_DIR to a directory to have each rendered chart written there
// as a PPM picture (render_type0.ppm, ...) for looking at.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "gdi/gdi.h"
#include "support/recording_dc.h"
#include "support/render_fixtures.h"

namespace plotvane {
namespace {

using testing::DcCall;
using testing::DcOp;
using testing::RecordedLine;
using testing::RecordingDC;

// The steps of a saved picture, in order, with a check after each drawing step.
void RenderChart(CChart& chart, CDC& dc,
                 const std::function<void(const char* step)>& afterStep = nullptr) {
  chart.Layout();
  const std::pair<const char*, bool (CChart::*)(CDC*)> steps[] = {
      {"DrawBackground", &CChart::DrawBackground}, {"DrawTitle", &CChart::DrawTitle},
      {"DrawGrid", &CChart::DrawGrid},             {"DrawZeroLine", &CChart::DrawZeroLine},
      {"DrawAllSeries", &CChart::DrawAllSeries},   {"DrawAxes", &CChart::DrawAxes},
      {"DrawYLabels", &CChart::DrawYLabels},       {"DrawXLabels", &CChart::DrawXLabels},
  };
  for (const auto& [name, step] : steps) {
    (chart.*step)(&dc);
    if (afterStep) afterStep(name);
  }
  chart.DrawBorder(&dc);
  if (afterStep) afterStep("DrawBorder");
}

// Loads a chart the way each chart type is built from a table of rows: type 0 has two
// overlapping bar series and a line with markers, type 1 two bar series side by side,
// type 2 stacked bars of running sums.
void LoadChart(CChart& chart, int type, const std::vector<std::vector<double>>& rows) {
  chart.SetBounds(0, 0, 480, 320);
  chart.SetChartType(type);
  chart.SetBackgroundColor(RGB(200, 255, 255));
  const COLORREF colors[4] = {RGB(0, 0, 255), RGB(255, 0, 0), RGB(0, 128, 0), RGB(255, 160, 0)};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    double sum = 0.0;
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const int s = static_cast<int>(c);
      sum += rows[r][c];
      chart.AddSeriesValue(s, type == 2 ? sum : rows[r][c]);
    }
    chart.SetLabel(static_cast<int>(r), CString(std::to_string(r + 1)));
  }
  const std::size_t columns = rows.empty() ? 0 : rows[0].size();
  for (std::size_t c = 0; c < columns && c < 4; ++c) {
    const int s = static_cast<int>(c);
    chart.SetSeriesColor(s, colors[c]);
    chart.SetSeriesKind(s, type == 0 && s == 2 ? kKindLine : kKindBar);
    chart.SetSeriesWidth(s, type == 1 ? 4 : (type == 0 && s == 2 ? 1 : 7));
  }
  if (type == 0) chart.SetSeriesMarker(2, kMarkerCircle);
  chart.SetYStep(10.0);
  chart.SetHGridCount(5);
  chart.SetTitle(CString("Chart type " + std::to_string(type)));
  chart.SetYAxisTitle("Value");
  chart.SetXAxisTitle("Category");
}

// A P6 picture of the bitmap, when the dump directory is set.
void DumpPicture(const CBitmap& bitmap, const std::string& name) {
  const char* dir = std::getenv("PLOTVANE_RENDER_DUMP_DIR");
  if (dir == nullptr || *dir == '\0') return;
  std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << bitmap.Width() << " " << bitmap.Height() << "\n255\n";
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const COLORREF c = bitmap.GetPixel(x, y);
      const char rgb[3] = {static_cast<char>(GetRValue(c)), static_cast<char>(GetGValue(c)),
                           static_cast<char>(GetBValue(c))};
      out.write(rgb, 3);
    }
  }
  EXPECT_TRUE(out.good()) << "could not write " << name << ".ppm in " << dir;
}

const std::vector<std::vector<double>> kRows3 = {
    {12, 18, 9}, {25, 21, 17}, {-8, 6, 4}, {30, 27, 22}, {17, 33, 14}, {22, 12, 26}};
const std::vector<std::vector<double>> kRows2 = {{12, 18}, {25, 21}, {-8, 6}, {30, 27}, {17, 33}};
const std::vector<std::vector<double>> kRows4 = {
    {5, 8, 3, 6}, {9, 4, 7, 2}, {3, 6, 8, 5}, {7, 7, 4, 9}, {6, 2, 5, 3}};

struct ChartCase {
  const char* name;
  int type;
  const std::vector<std::vector<double>>* rows;
};

class WholeChart : public ::testing::TestWithParam<ChartCase> {};

TEST_P(WholeChart, EveryStepPutsTheSurfaceBack) {
  const ChartCase& c = GetParam();
  CChart chart;
  LoadChart(chart, c.type, *c.rows);
  RecordingDC dc;
  CBitmap bitmap;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 480, 320));
  dc.SelectObject(&bitmap);
  const int mode = dc.GetBkMode();
  const COLORREF text = dc.GetTextColor();
  const COLORREF background = dc.GetBkColor();
  RenderChart(chart, dc, [&](const char* step) {
    SCOPED_TRACE(step);
    EXPECT_TRUE(dc.IsRestored());
    EXPECT_TRUE(dc.SelectionsBalanced());
    EXPECT_EQ(dc.GetBkMode(), mode);
    EXPECT_EQ(dc.GetTextColor(), text);
    EXPECT_EQ(dc.GetBkColor(), background);
  });
  EXPECT_EQ(dc.GetCurrentBitmap(), &bitmap);
  DumpPicture(bitmap, std::string("render_") + c.name);
}

TEST_P(WholeChart, AxesLieOverTheSeriesAndTheBorderOverEverything) {
  const ChartCase& c = GetParam();
  CChart chart;
  LoadChart(chart, c.type, *c.rows);
  RecordingDC dc;
  RenderChart(chart, dc);
  const std::vector<DcCall>& calls = dc.Calls();
  std::size_t lastSeries = 0;
  std::size_t firstAxis = calls.size();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const DcCall& call = calls[i];
    if (call.op == DcOp::kRectangle && !call.state.stockBrush) lastSeries = i;
    if (call.op == DcOp::kLineTo && call.state.stockPen && firstAxis == calls.size()) firstAxis = i;
  }
  EXPECT_LT(lastSeries, firstAxis);
  const std::vector<RecordedLine> lines = dc.Lines();
  ASSERT_GE(lines.size(), 4u);
  for (std::size_t i = lines.size() - 4; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].penColor, 0xFFFFFFu);
  }
  EXPECT_EQ(dc.Calls().back().op, DcOp::kSelectPen);
}

INSTANTIATE_TEST_SUITE_P(Types, WholeChart,
                         ::testing::Values(ChartCase{"type0", 0, &kRows3},
                                           ChartCase{"type1", 1, &kRows2},
                                           ChartCase{"type2", 2, &kRows4}),
                         [](const ::testing::TestParamInfo<ChartCase>& c) {
                           return std::string(c.param.name);
                         });

TEST(RenderSequence, WithoutValuesOnlyTheFrameGridAndLabelsAreDrawn) {
  // A chart type that loads no values: the axis stays 0 .. 0. Background, title, axes,
  // category labels, the value axis title and the border are drawn; nothing that divides
  // by the value range.
  CChart chart;
  chart.SetBounds(0, 0, 400, 300);
  chart.SetChartType(5);
  chart.SetHGridCount(5);
  chart.SetTitle("Empty");
  chart.SetYAxisTitle("Value");
  chart.SetLabel(0, "1");
  chart.SetLabel(1, "2");
  RecordingDC dc;
  RenderChart(chart, dc);
  EXPECT_EQ(dc.Texts(), (std::vector<std::string>{"Empty", "Value", "1", "2"}));
  EXPECT_EQ(dc.Calls(DcOp::kRectangle).size(), 1u);  // the background
  EXPECT_TRUE(dc.Calls(DcOp::kPolygon).empty());
  // Two axes and the four border lines; no grid line and no zero line.
  const std::vector<RecordedLine> lines = dc.Lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_TRUE(lines[0].stockPen);
  EXPECT_TRUE(lines[1].stockPen);
  EXPECT_TRUE(dc.SelectionsBalanced());
}

TEST(RenderSequence, ExtremeBoundsAndValuesStayDefined) {
  // Regions at the int32 limits and values at the limits of a double: every step must
  // stay free of overflow (checked under the sanitizers) and restore the surface.
  struct Case {
    const char* name;
    int right;
    int bottom;
    std::vector<double> values;
  };
  constexpr int kMax = std::numeric_limits<int>::max();
  for (const Case& c : {Case{"huge image", kMax, kMax, {1.0, -5.0, 40.0}},
                        Case{"huge values", 400, 300, {1e300, -1e300, 1.7e308}},
                        Case{"tiny values", 400, 300, {1e-300, -1e-300, 5e-324}},
                        Case{"huge image and values", kMax, kMax, {-1.7e308, 1e308}}}) {
    SCOPED_TRACE(c.name);
    for (int type : {0, 1, 2}) {
      SCOPED_TRACE(type);
      CChart chart;
      chart.SetBounds(0, 0, c.right, c.bottom);
      chart.SetChartType(type);
      for (int s = 0; s < 3; ++s) {
        for (double v : c.values) chart.AddSeriesValue(s, v);
        chart.SetSeriesKind(s, s == 2 ? kKindLine : (s == 1 ? kKindArea : kKindBar));
        chart.SetSeriesMarker(s, kMarkerSquare);
        chart.SetSeriesWidth(s, 10);
      }
      chart.SetLabel(0, "a");
      chart.SetLabel(2, "c");
      chart.SetLabelStep(std::numeric_limits<int>::max());
      chart.SetTitle("t");
      chart.SetYAxisTitle("y");
      chart.SetXAxisTitle("x");
      chart.SetHGridCount(100);
      RecordingDC dc;
      RenderChart(chart, dc);
      EXPECT_TRUE(dc.SelectionsBalanced());
    }
  }
}

}  // namespace
}  // namespace plotvane
