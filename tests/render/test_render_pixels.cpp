// SPDX-License-Identifier: MIT
// A few drawing steps checked on real pixels: a 24-bit bitmap in a memory context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/chart.h"
#include "gdi/gdi.h"
#include "support/render_fixtures.h"

namespace plotvane {
namespace {

using testing::AddValues;

constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(0, 0, 255);

// A white 24-bit surface of the chart's image size.
class Surface {
 public:
  Surface(int width, int height) {
    m_dc.CreateCompatibleDC(nullptr);
    m_bitmap.CreateCompatibleBitmap(&m_dc, width, height);
    m_dc.SelectObject(&m_bitmap);
    for (int y = 0; y < height; ++y) m_dc.FillSpan(y, 0, width, kPaper);
  }
  CDC* dc() { return &m_dc; }
  COLORREF At(int x, int y) const { return m_bitmap.GetPixel(x, y); }
  int Width() const { return m_bitmap.Width(); }
  int Height() const { return m_bitmap.Height(); }

  // The columns of row y that hold `color`, as half-open runs [begin, end).
  std::vector<std::pair<int, int>> Runs(int y, COLORREF color) const {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < Width(); ++x) {
      if (At(x, y) != color) continue;
      if (!runs.empty() && runs.back().second == x) {
        runs.back().second = x + 1;
      } else {
        runs.emplace_back(x, x + 1);
      }
    }
    return runs;
  }

 private:
  CDC m_dc;
  CBitmap m_bitmap;
};

using Runs = std::vector<std::pair<int, int>>;

struct BarPixelCase {
  const char* name;
  int chartType;
  int seriesIndex;
  int width;
  Runs runs;  // on a row through every bar
};

class BarPixels : public ::testing::TestWithParam<BarPixelCase> {};

TEST_P(BarPixels, CoverTheirSpanAndNothingElse) {
  // Plot (49, 3, 449, 213), 4 categories centred at 99, 199, 299, 399; every bar 20 of
  // 40 high: rows 108 .. 212.
  const BarPixelCase& c = GetParam();
  CChart chart;
  testing::UsePlot400(chart);
  chart.SetChartType(c.chartType);
  AddValues(chart, c.seriesIndex, {20.0, 20.0, 20.0, 20.0});
  AddValues(chart, 9, {30.0});
  chart.SetSeriesKind(c.seriesIndex, kKindBar);
  chart.SetSeriesWidth(c.seriesIndex, c.width);
  chart.SetSeriesColor(c.seriesIndex, kInk);
  ASSERT_TRUE(chart.Layout());
  Surface surface(454, 240);
  ASSERT_TRUE(chart.DrawSeries(surface.dc(), chart.GetSeries(c.seriesIndex), c.seriesIndex));
  for (int y : {108, 150, 212}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(surface.Runs(y, kInk), c.runs);
  }
  // The bars end on the row of 0, just above the plot's bottom edge.
  EXPECT_TRUE(surface.Runs(107, kInk).empty());
  EXPECT_TRUE(surface.Runs(213, kInk).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, BarPixels,
    ::testing::Values(
        BarPixelCase{"CentredWidth7", 0, 0, 7, {{64, 134}, {164, 234}, {264, 334}, {364, 434}}},
        BarPixelCase{"SideBySideEven", 1, 0, 4, {{59, 99}, {159, 199}, {259, 299}, {359, 399}}},
        BarPixelCase{"SideBySideOdd", 1, 1, 4, {{99, 139}, {199, 239}, {299, 339}, {399, 439}}}),
    [](const ::testing::TestParamInfo<BarPixelCase>& c) { return std::string(c.param.name); });

TEST(BarPixels, NarrowestBarIsOneColumn) {
  CChart chart;
  testing::UsePlot400(chart);
  for (int i = 0; i < 100; ++i) chart.AddSeriesValue(0, 5.0);
  chart.SetSeriesKind(0, kKindBar);
  chart.SetSeriesWidth(0, 1);
  chart.SetSeriesColor(0, kInk);
  ASSERT_TRUE(chart.Layout());
  Surface surface(454, 240);
  chart.DrawSeries(surface.dc(), chart.GetSeries(0), 0);
  // Centres 49 + 4i + 2: one pixel each, three apart.
  const Runs runs = surface.Runs(200, kInk);
  ASSERT_EQ(runs.size(), 100u);
  EXPECT_EQ(runs[0], (std::pair<int, int>{51, 52}));
  EXPECT_EQ(runs[99], (std::pair<int, int>{447, 448}));
}

TEST(BarPixels, ValuesFarOutsideTheAxisAreClippedByTheSurface) {
  // Values changed after Layout to far beyond the axis 0 .. 10: their bars reach the
  // int32 limits and the surface clips them to the picture.
  CChart chart;
  testing::UsePlot400(chart);
  AddValues(chart, 0, {5.0, 5.0, 5.0, 5.0});
  chart.SetSeriesKind(0, kKindBar);
  chart.SetSeriesWidth(0, 7);
  chart.SetSeriesColor(0, kInk);
  ASSERT_TRUE(chart.Layout());
  chart.SetSeriesValue(0, 1, 1e300);
  chart.SetSeriesValue(0, 2, -1e300);
  Surface surface(454, 240);
  ASSERT_TRUE(chart.DrawSeries(surface.dc(), chart.GetSeries(0), 0));
  // Up from the row of 0 to the top of the picture; down from it to the bottom.
  EXPECT_EQ(surface.Runs(0, kInk), (Runs{{164, 234}}));
  EXPECT_EQ(surface.Runs(212, kInk), (Runs{{64, 134}, {164, 234}, {364, 434}}));
  EXPECT_EQ(surface.Runs(213, kInk), (Runs{{264, 334}}));
  EXPECT_EQ(surface.Runs(239, kInk), (Runs{{264, 334}}));
}

TEST(FramePixels, TheOuterRingIsWhiteOverTheBackground) {
  for (const auto& [w, h] : {std::pair<int, int>{400, 300}, std::pair<int, int>{201, 101}}) {
    SCOPED_TRACE(::testing::Message() << w << " x " << h);
    CChart chart;
    chart.SetBounds(0, 0, w, h);
    AddValues(chart, 0, {1.0});
    ASSERT_TRUE(chart.Layout());
    Surface surface(w, h);
    chart.DrawBackground(surface.dc());
    // The background's outline is black before the border covers it.
    EXPECT_EQ(surface.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(surface.At(w / 2, h - 1), RGB(0, 0, 0));
    EXPECT_EQ(surface.At(1, 1), chart.GetBackgroundColor());
    chart.DrawBorder(surface.dc());
    for (int x = 0; x < w; ++x) {
      ASSERT_EQ(surface.At(x, 0), kPaper) << x;
      ASSERT_EQ(surface.At(x, h - 1), kPaper) << x;
    }
    for (int y = 0; y < h; ++y) {
      ASSERT_EQ(surface.At(0, y), kPaper) << y;
      ASSERT_EQ(surface.At(w - 1, y), kPaper) << y;
    }
    EXPECT_EQ(surface.At(1, 1), chart.GetBackgroundColor());
    EXPECT_EQ(surface.At(w - 2, h - 2), chart.GetBackgroundColor());
  }
}

TEST(FramePixels, TitleCellsShowTheBackgroundNotWhite) {
  // Title band (5, 3, 395, 37). The text is drawn with an opaque background in the
  // chart's background colour: no white cell may appear around the letters.
  CChart chart;
  testing::UseTitled400x300(chart, "Quarterly results");
  AddValues(chart, 0, {1.0});
  ASSERT_TRUE(chart.Layout());
  Surface surface(400, 300);
  chart.DrawBackground(surface.dc());
  chart.DrawTitle(surface.dc());
  int inked = 0;
  for (int y = 3; y < 37; ++y) {
    for (int x = 5; x < 395; ++x) {
      const COLORREF c = surface.At(x, y);
      ASSERT_NE(c, kPaper) << x << ", " << y;
      if (c != chart.GetBackgroundColor()) ++inked;
    }
  }
  EXPECT_GT(inked, 0) << "the title drew no text";
}

TEST(FramePixels, GridZeroLineAndAxesOnTheNegativeAxis) {
  // Axis -20 .. 50 in 7 divisions on plot (49, 3, 449, 213): grey rows every 30 pixels,
  // the zero line black on row 153, the axes black along x = 49 and y = 213.
  CChart chart;
  testing::UsePlot400(chart);
  AddValues(chart, 0, {-12.0, 47.0});
  ASSERT_TRUE(chart.Layout());
  Surface surface(454, 240);
  chart.DrawGrid(surface.dc());
  chart.DrawZeroLine(surface.dc());
  chart.DrawAxes(surface.dc());
  const COLORREF grey = RGB(128, 128, 128);
  for (int y : {183, 123, 93, 63, 33, 3}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(surface.At(50, y), grey);
    EXPECT_EQ(surface.At(448, y), grey);
    EXPECT_EQ(surface.At(449, y), grey);  // the right edge's vertical line
  }
  EXPECT_EQ(surface.Runs(153, RGB(0, 0, 0)), (Runs{{49, 449}}));
  // The category axis covers the bottom grid line; the value axis the left column.
  // The value axis runs up from row 213 and leaves its end pixel, row 3, to the grid.
  EXPECT_EQ(surface.Runs(213, RGB(0, 0, 0)), (Runs{{49, 449}}));
  for (int y = 4; y <= 213; ++y) ASSERT_EQ(surface.At(49, y), RGB(0, 0, 0)) << y;
  EXPECT_EQ(surface.At(49, 3), grey);
}

}  // namespace
}  // namespace plotvane
