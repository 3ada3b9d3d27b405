// SPDX-License-Identifier: MIT
// The series step: bars, lines with markers and areas, recorded on a RecordingDC.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/truncation.h"
#include "gdi/gdi.h"
#include "render/render_math.h"
#include "support/recording_dc.h"
#include "support/render_fixtures.h"

namespace plotvane {
namespace {

using testing::AddValues;
using testing::DcCall;
using testing::DcOp;
using testing::RecordedLine;
using testing::RecordingDC;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& c) {
  return c.param.name;
}

// Plot (49, 3, 449, 213) with 4 categories (w = 100, centres 99, 199, 299, 399) and an
// axis 0 .. 40 from the values 10, 20, 30, 25: y(10) = 213 - trunc(52.5) = 161,
// y(20) = 108, y(30) = 213 - trunc(157.5) = 56, y(25) = 213 - trunc(131.25) = 82.
class FourCategories : public ::testing::Test {
 protected:
  static constexpr int kCentres[4] = {99, 199, 299, 399};
  static constexpr int kRows[4] = {161, 108, 56, 82};
  static constexpr int kBottom = 213;

  void SetUp() override {
    testing::UsePlot400(chart);
    for (int s = 0; s < 2; ++s) {
      AddValues(chart, s, {10.0, 20.0, 30.0, 25.0});
      chart.SetSeriesKind(s, kKindBar);
    }
    ASSERT_TRUE(chart.Layout());
    ASSERT_EQ(chart.GetYMax(), 40.0);
    ASSERT_EQ(chart.GetCategoryCount(), 4);
  }

  CChart chart;
  RecordingDC dc;
};

struct BarSpanCase {
  const char* name;
  int chartType;
  int seriesIndex;
  int width;
  int left;   // relative to the centre
  int right;  // relative to the centre
};

class BarSpans : public FourCategories, public ::testing::WithParamInterface<BarSpanCase> {};

TEST_P(BarSpans, CoverTheirShareOfTheCategory) {
  const BarSpanCase& c = GetParam();
  chart.SetChartType(c.chartType);
  chart.SetSeriesWidth(c.seriesIndex, c.width);
  chart.SetSeriesKind(c.seriesIndex, kKindBar);
  chart.GetSeries(c.seriesIndex)->SetColor(0x0000FF);
  // Series 0 and 1 hold the values already; the axis stays 0 .. 40.
  if (c.seriesIndex >= 2) AddValues(chart, c.seriesIndex, {10.0, 20.0, 30.0, 25.0});
  ASSERT_TRUE(chart.DrawSeries(&dc, chart.GetSeries(c.seriesIndex), c.seriesIndex));
  const std::vector<DcCall> rects = dc.Calls(DcOp::kRectangle);
  ASSERT_EQ(rects.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const RECT expected{kCentres[i] + c.left, kRows[i], kCentres[i] + c.right, kBottom};
    EXPECT_EQ(rects[static_cast<std::size_t>(i)].rect, expected);
    EXPECT_EQ(rects[static_cast<std::size_t>(i)].state.penWidth, 1);
    EXPECT_EQ(rects[static_cast<std::size_t>(i)].state.penColor, 0x0000FFu);
    EXPECT_EQ(rects[static_cast<std::size_t>(i)].state.brushColor, 0x0000FFu);
  }
  EXPECT_TRUE(dc.SelectionsBalanced());
}

INSTANTIATE_TEST_SUITE_P(
    ChartTypes, BarSpans,
    ::testing::Values(BarSpanCase{"Overlapping_Width7", 0, 0, 7, -35, 35},
                      BarSpanCase{"Overlapping_SecondSeries", 0, 1, 7, -35, 35},
                      BarSpanCase{"Stacked_Width7", 2, 4, 7, -35, 35},
                      BarSpanCase{"Overlapping_Width1", 0, 0, 1, -5, 5},
                      BarSpanCase{"Overlapping_Width10", 0, 0, 10, -50, 50},
                      BarSpanCase{"SideBySide_EvenSeriesLeft", 1, 0, 4, -40, 0},
                      BarSpanCase{"SideBySide_OddSeriesRight", 1, 1, 4, 0, 40},
                      BarSpanCase{"SideBySide_Series2Left", 1, 2, 4, -40, 0},
                      BarSpanCase{"SideBySide_Series3Right", 1, 3, 4, 0, 40},
                      BarSpanCase{"SideBySide_Width7", 1, 0, 7, -70, 0}),
    CaseName<BarSpanCase>);

TEST_F(FourCategories, BarsOfAChartTypeWithoutBarGeometryAreNotDrawn) {
  for (int type : {3, -1, 100}) {
    SCOPED_TRACE(type);
    chart.SetChartType(type);
    dc.Clear();
    EXPECT_FALSE(chart.DrawSeries(&dc, chart.GetSeries(0), 0));
    EXPECT_TRUE(dc.Drawings().empty());
    EXPECT_TRUE(dc.SelectionsBalanced());
  }
}

TEST_F(FourCategories, BarOfValueZeroHasZeroHeight) {
  chart.SetSeriesValue(0, 2, 0.0);
  chart.DrawSeries(&dc, chart.GetSeries(0), 0);
  const std::vector<RECT> rects = dc.Rects(DcOp::kRectangle);
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[2].top, kBottom);
  EXPECT_EQ(rects[2].bottom, kBottom);
}

TEST_F(FourCategories, MissingBarsAreSkipped) {
  for (double missing : {kMissingValue, kNaN, kInf, -kInf}) {
    SCOPED_TRACE(missing);
    chart.SetSeriesValue(0, 1, missing);
    dc.Clear();
    chart.DrawSeries(&dc, chart.GetSeries(0), 0);
    const std::vector<RECT> rects = dc.Rects(DcOp::kRectangle);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].left, 99 - 10);
    EXPECT_EQ(rects[1].left, 299 - 10);
    EXPECT_EQ(rects[2].left, 399 - 10);
  }
}

// 100 categories on 400 pixels: w = 4, so w * W * 0.05 is below 1 for width 1 and 2
// and the bar would have no width.
TEST(BarSeries, NarrowCategoriesStillGetOnePixelBars) {
  struct Case {
    int chartType;
    int seriesIndex;
    int width;
    int left;   // relative to the centre
    int right;  // relative to the centre
  };
  for (const Case& c : {Case{0, 0, 1, 0, 1}, Case{0, 0, 2, 0, 1}, Case{2, 0, 1, 0, 1},
                        Case{1, 0, 1, 0, 1}, Case{1, 1, 1, 0, 1},
                        // Wide enough for a real extent: e = trunc(5 * 0.5 * 4 * 0.1) = 1,
                        // d = trunc(3 * 4 * 0.1) = 1.
                        Case{0, 0, 5, -1, 1}, Case{1, 0, 3, -1, 0}, Case{1, 1, 3, 0, 1}}) {
    SCOPED_TRACE(::testing::Message() << "type " << c.chartType << " series " << c.seriesIndex
                                      << " width " << c.width);
    CChart chart;
    testing::UsePlot400(chart);
    chart.SetChartType(c.chartType);
    chart.SetSeriesKind(c.seriesIndex, kKindBar);
    chart.SetSeriesWidth(c.seriesIndex, c.width);
    for (int i = 0; i < 100; ++i) chart.AddSeriesValue(c.seriesIndex, 5.0);
    ASSERT_TRUE(chart.Layout());
    RecordingDC dc;
    chart.DrawSeries(&dc, chart.GetSeries(c.seriesIndex), c.seriesIndex);
    const std::vector<RECT> rects = dc.Rects(DcOp::kRectangle);
    ASSERT_EQ(rects.size(), 100u);
    // Centres at 49 + 4i + 2.
    const int centre = 49 + 4 * 7 + 2;
    EXPECT_EQ(rects[7].left, centre + c.left);
    EXPECT_EQ(rects[7].right, centre + c.right);
  }
}

TEST(BarSeries, NegativeValueOnAnAxisCutAtZeroReachesBelowThePlot) {
  // -1 .. 200 rounds to -10 .. 210, a ratio of 21: the axis becomes 0 .. 210 and the
  // bar of -1 ends one row below the bottom edge (213).
  CChart chart;
  testing::UsePlot400(chart);
  AddValues(chart, 0, {-1.0, 200.0});
  chart.SetSeriesKind(0, kKindBar);
  ASSERT_TRUE(chart.Layout());
  ASSERT_EQ(chart.GetYMin(), 0.0);
  RecordingDC dc;
  chart.DrawSeries(&dc, chart.GetSeries(0), 0);
  const std::vector<RECT> rects = dc.Rects(DcOp::kRectangle);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].top, 214);
  EXPECT_EQ(rects[0].bottom, 213);
  EXPECT_EQ(rects[1].top, 13);
  EXPECT_EQ(rects[1].bottom, 213);
}

// Values changed after Layout lie far outside the axis: their rows saturate at the
// int32 limits instead of overflowing, and the surface clips them.
TEST(SeriesRows, ValuesFarOutsideTheAxisSaturate) {
  CChart chart;
  testing::UsePlot400(chart);
  AddValues(chart, 0, {5.0, 5.0, 5.0, 5.0});
  AddValues(chart, 1, {5.0, 5.0, 5.0, 5.0});
  AddValues(chart, 2, {5.0, 5.0, 5.0, 5.0});
  chart.SetSeriesKind(0, kKindBar);
  chart.SetSeriesKind(1, kKindLine);
  chart.SetSeriesMarker(1, kMarkerSquare);
  chart.SetSeriesWidth(1, 10);
  chart.SetSeriesKind(2, kKindArea);
  ASSERT_TRUE(chart.Layout());
  for (int s = 0; s < 3; ++s) {
    chart.SetSeriesValue(s, 1, 1e300);
    chart.SetSeriesValue(s, 2, -1e300);
    chart.SetSeriesValue(s, 3, 3e9);
  }
  RecordingDC dc;
  ASSERT_TRUE(chart.DrawSeries(&dc, chart.GetSeries(0), 0));
  const std::vector<RECT> bars = dc.Rects(DcOp::kRectangle);
  ASSERT_EQ(bars.size(), 4u);
  EXPECT_EQ(bars[1].top, kMinInt);
  EXPECT_EQ(bars[2].top, kMaxInt);
  // 210 * 3e9 / 10 = 6.3e10 pixels above the bottom: beyond int32 as well.
  EXPECT_EQ(bars[3].top, kMinInt);

  dc.Clear();
  ASSERT_TRUE(chart.DrawSeries(&dc, chart.GetSeries(1), 1));
  const std::vector<DcCall> markers = dc.Calls(DcOp::kPolygon);
  ASSERT_EQ(markers.size(), 4u);
  // r - d and r + d clamp rather than wrap around.
  EXPECT_EQ(markers[1].points[0].y, kMinInt);
  EXPECT_EQ(markers[1].points[2].y, kMinInt + 20);
  EXPECT_EQ(markers[2].points[0].y, kMaxInt - 20);
  EXPECT_EQ(markers[2].points[2].y, kMaxInt);

  dc.Clear();
  ASSERT_TRUE(chart.DrawSeries(&dc, chart.GetSeries(2), 2));
  const std::vector<DcCall> areas = dc.Calls(DcOp::kPolygon);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].points[2].y, kMinInt);
  EXPECT_EQ(areas[0].points[3].y, kMaxInt);
  EXPECT_TRUE(dc.SelectionsBalanced());
}

// Plot (49, 3, 449, 213), 3 categories (w = 133.33: centres 115, 248, 381), axis 0 .. 10
// from the values 5, 7, 3: y(5) = 108, y(7) = 213 - trunc(147) = 66, y(3) = 150.
class ThreePoints : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::UsePlot400(chart);
    AddValues(chart, 0, {5.0, 7.0, 3.0});
    chart.SetSeriesKind(0, kKindLine);
    chart.SetSeriesColor(0, 0x00FF00);
    ASSERT_TRUE(chart.Layout());
    ASSERT_EQ(chart.GetYMax(), 10.0);
  }
  CChart chart;
  RecordingDC dc;
};

TEST_F(ThreePoints, LineRunsThroughEveryCentreWithTheSeriesPen) {
  chart.SetSeriesWidth(0, 3);
  ASSERT_TRUE(chart.DrawSeries(&dc, chart.GetSeries(0), 0));
  const std::vector<DcCall> moves = dc.Calls(DcOp::kMoveTo);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].point, (POINT{115, 108}));
  const std::vector<RecordedLine> expected{
      // The first segment starts and ends on the first point: a wide pen's dot.
      {{115, 108}, {115, 108}, 3, 0x00FF00, false},
      {{115, 108}, {248, 66}, 3, 0x00FF00, false},
      {{248, 66}, {381, 150}, 3, 0x00FF00, false},
  };
  EXPECT_EQ(dc.Lines(), expected);
  EXPECT_TRUE(dc.SelectionsBalanced());
}

TEST_F(ThreePoints, MissingValuesAreBridgedAndCarryNoMarker) {
  for (double missing : {kMissingValue, kNaN, kInf, -kInf}) {
    SCOPED_TRACE(missing);
    chart.SetSeriesValue(0, 1, missing);
    chart.SetSeriesMarker(0, kMarkerCircle);
    dc.Clear();
    ASSERT_TRUE(chart.DrawSeries(&dc, chart.GetSeries(0), 0));
    const std::vector<RecordedLine> lines = dc.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].from, (POINT{115, 108}));
    EXPECT_EQ(lines[1].to, (POINT{381, 150}));
    const std::vector<RECT> markers = dc.Rects(DcOp::kEllipse);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0], (RECT{111, 104, 119, 112}));
    EXPECT_EQ(markers[1], (RECT{377, 146, 385, 154}));
  }
}

TEST_F(ThreePoints, LeadingMissingValuesMoveTheStart) {
  chart.SetSeriesValue(0, 0, kMissingValue);
  ASSERT_TRUE(chart.DrawSeries(&dc, chart.GetSeries(0), 0));
  const std::vector<DcCall> moves = dc.Calls(DcOp::kMoveTo);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].point, (POINT{248, 66}));
  ASSERT_EQ(dc.Lines().size(), 2u);
  EXPECT_EQ(dc.Lines()[1].to, (POINT{381, 150}));
}

TEST_F(ThreePoints, SeriesWithoutAPresentValueDrawsNothing) {
  for (double missing : {kMissingValue, kNaN}) {
    CChartSeries allMissing;
    allMissing.SetKind(kKindLine);
    for (int i = 0; i < 3; ++i) allMissing.Add(missing);
    dc.Clear();
    EXPECT_FALSE(chart.DrawSeries(&dc, &allMissing, 0));
    EXPECT_TRUE(dc.Calls().empty());
  }
  CChartSeries empty;
  for (int kind : {kKindLine, kKindBar, kKindArea}) {
    empty.SetKind(kind);
    EXPECT_FALSE(chart.DrawSeries(&dc, &empty, 0));
  }
  EXPECT_FALSE(chart.DrawSeries(&dc, nullptr, 0));
  EXPECT_TRUE(dc.Calls().empty());
}

TEST_F(ThreePoints, UnknownKindsDrawNothing) {
  for (int kind : {0, 3, 5, 8, -1}) {
    SCOPED_TRACE(kind);
    chart.SetSeriesKind(0, kind);
    dc.Clear();
    EXPECT_TRUE(chart.DrawSeries(&dc, chart.GetSeries(0), 0));
    EXPECT_TRUE(dc.Calls().empty());
  }
}

struct MarkerCase {
  const char* name;
  int marker;
  int width;
  DcOp op;                     // kPolygon or kEllipse; ignored when `points` is empty
  std::vector<POINT> points;   // relative to (c, r); for the circle: the box corners
};

class Markers : public ThreePoints, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(Markers, HaveTheirShapeAndHalfSizeTwiceTheWidth) {
  const MarkerCase& c = GetParam();
  chart.SetSeriesMarker(0, c.marker);
  chart.SetSeriesWidth(0, c.width);
  ASSERT_TRUE(chart.DrawSeries(&dc, chart.GetSeries(0), 0));
  const std::vector<DcCall> polygons = dc.Calls(DcOp::kPolygon);
  const std::vector<DcCall> ellipses = dc.Calls(DcOp::kEllipse);
  if (c.points.empty()) {
    EXPECT_TRUE(polygons.empty());
    EXPECT_TRUE(ellipses.empty());
    return;
  }
  const std::vector<DcCall>& shapes = c.op == DcOp::kPolygon ? polygons : ellipses;
  EXPECT_TRUE((c.op == DcOp::kPolygon ? ellipses : polygons).empty());
  ASSERT_EQ(shapes.size(), 3u);
  const POINT centres[3] = {{115, 108}, {248, 66}, {381, 150}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const POINT m = centres[i];
    std::vector<POINT> expected;
    for (const POINT& p : c.points) expected.push_back(POINT{m.x + p.x, m.y + p.y});
    if (c.op == DcOp::kPolygon) {
      EXPECT_EQ(shapes[i].points, expected);
    } else {
      EXPECT_EQ(shapes[i].rect, (RECT{expected[0].x, expected[0].y, expected[1].x, expected[1].y}));
    }
    // Outlined with the line's pen, filled with the series colour.
    EXPECT_EQ(shapes[i].state.penWidth, c.width);
    EXPECT_EQ(shapes[i].state.penColor, 0x00FF00u);
    EXPECT_EQ(shapes[i].state.brushColor, 0x00FF00u);
  }
  // Markers come after the whole line.
  const std::vector<DcOp> ops = dc.Ops();
  std::size_t lastLine = 0;
  std::size_t firstShape = ops.size();
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i] == DcOp::kLineTo) lastLine = i;
    if (ops[i] == c.op && firstShape == ops.size()) firstShape = i;
  }
  EXPECT_LT(lastLine, firstShape);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Markers,
    ::testing::Values(
        MarkerCase{"Triangle_Width1", 1, 1, DcOp::kPolygon, {{0, -2}, {2, 2}, {-2, 2}}},
        MarkerCase{"Triangle_Width4", 1, 4, DcOp::kPolygon, {{0, -8}, {8, 8}, {-8, 8}}},
        MarkerCase{"Square_Width1", 2, 1, DcOp::kPolygon, {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}},
        MarkerCase{"Square_Width3", 2, 3, DcOp::kPolygon, {{-6, -6}, {6, -6}, {6, 6}, {-6, 6}}},
        MarkerCase{"Circle_Width1", 4, 1, DcOp::kEllipse, {{-2, -2}, {2, 2}}},
        MarkerCase{"Circle_Width10", 4, 10, DcOp::kEllipse, {{-20, -20}, {20, 20}}},
        MarkerCase{"Diamond_Width1", 8, 1, DcOp::kPolygon, {{0, -2}, {2, 0}, {0, 2}, {-2, 0}}},
        MarkerCase{"Diamond_Width2", 8, 2, DcOp::kPolygon, {{0, -4}, {4, 0}, {0, 4}, {-4, 0}}},
        MarkerCase{"None_0", 0, 2, DcOp::kPolygon, {}},
        MarkerCase{"None_3", 3, 2, DcOp::kPolygon, {}},
        MarkerCase{"None_5", 5, 2, DcOp::kPolygon, {}},
        MarkerCase{"None_6", 6, 2, DcOp::kPolygon, {}},
        MarkerCase{"None_7", 7, 2, DcOp::kPolygon, {}},
        MarkerCase{"None_9", 9, 2, DcOp::kPolygon, {}},
        MarkerCase{"None_16", 16, 2, DcOp::kPolygon, {}},
        MarkerCase{"None_Negative", -1, 2, DcOp::kPolygon, {}}),
    CaseName<MarkerCase>);

TEST_F(ThreePoints, AreaIsOnePolygonFromTheBaselineThroughThePresentValues) {
  chart.SetSeriesKind(0, kKindArea);
  chart.SetSeriesWidth(0, 6);
  ASSERT_TRUE(chart.DrawSeries(&dc, chart.GetSeries(0), 0));
  const std::vector<DcCall> polygons = dc.Calls(DcOp::kPolygon);
  ASSERT_EQ(polygons.size(), 1u);
  const std::vector<POINT> expected{{115, 213}, {115, 108}, {248, 66}, {381, 150}, {381, 213}};
  EXPECT_EQ(polygons[0].points, expected);
  // The width of the series does not reach the area's outline.
  EXPECT_EQ(polygons[0].state.penWidth, 1);
  EXPECT_EQ(polygons[0].state.penColor, 0x00FF00u);
  EXPECT_EQ(polygons[0].state.brushColor, 0x00FF00u);
  EXPECT_TRUE(dc.Lines().empty());
  EXPECT_TRUE(dc.SelectionsBalanced());
}

TEST_F(ThreePoints, AreaSkipsMissingValuesAndStartsAtTheFirstPresentOne) {
  chart.SetSeriesKind(0, kKindArea);
  struct Case {
    int missing;
    std::vector<POINT> points;
  };
  for (const Case& c : {Case{0, {{248, 213}, {248, 66}, {381, 150}, {381, 213}}},
                        Case{1, {{115, 213}, {115, 108}, {381, 150}, {381, 213}}},
                        Case{2, {{115, 213}, {115, 108}, {248, 66}, {248, 213}}}}) {
    SCOPED_TRACE(c.missing);
    chart.SetSeriesValue(0, 0, 5.0);
    chart.SetSeriesValue(0, 1, 7.0);
    chart.SetSeriesValue(0, 2, 3.0);
    chart.SetSeriesValue(0, c.missing, kMissingValue);
    dc.Clear();
    chart.DrawSeries(&dc, chart.GetSeries(0), 0);
    const std::vector<DcCall> polygons = dc.Calls(DcOp::kPolygon);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].points, c.points);
  }
}

TEST(SeriesCentres, TruncateTheCategoryStartAndTheHalfWidthSeparately) {
  // 3 categories on 400 pixels: cx(1) = 49 + trunc(133.33) + trunc(66.67) = 248, one
  // pixel left of the grid's 49 + trunc(200) = 249.
  CChart chart;
  testing::UsePlot400(chart);
  AddValues(chart, 0, {1.0, 1.0, 1.0});
  chart.SetSeriesKind(0, kKindBar);
  chart.SetSeriesWidth(0, 1);
  ASSERT_TRUE(chart.Layout());
  RecordingDC dc;
  chart.DrawSeries(&dc, chart.GetSeries(0), 0);
  const std::vector<RECT> rects = dc.Rects(DcOp::kRectangle);
  ASSERT_EQ(rects.size(), 3u);
  // e = trunc(1 * 0.5 * 133.33 * 0.1) = 6.
  EXPECT_EQ(rects[0].left, 115 - 6);
  EXPECT_EQ(rects[1].left, 248 - 6);
  EXPECT_EQ(rects[2].left, 381 - 6);
}

// A series that keeps no values of its own: the step must read through the operations.
class ComputedSeries : public CChartSeries {
 public:
  int GetKind() const override { return kKindBar; }
  COLORREF GetColor() const override { return 0x112233; }
  int GetWidth() const override { return 7; }
  int GetMarker() const override { return 0; }
  int GetCount() const override { return 2; }
  bool GetAt(int index, double* value) const override {
    if (index < 0 || index >= 2) return false;
    *value = index == 0 ? 20.0 : 30.0;
    return true;
  }
};

TEST_F(FourCategories, SeriesAreReadThroughTheirOperations) {
  ComputedSeries series;
  ASSERT_TRUE(chart.DrawSeries(&dc, &series, 0));
  const std::vector<DcCall> rects = dc.Calls(DcOp::kRectangle);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].rect, (RECT{99 - 35, 108, 99 + 35, 213}));
  EXPECT_EQ(rects[1].rect, (RECT{199 - 35, 56, 199 + 35, 213}));
  EXPECT_EQ(rects[0].state.brushColor, 0x112233u);
}

// A series of another class holding the same values: read through GetAt, where a
// series of the class itself has its values read as stored.
class ForwardingSeries : public CChartSeries {
 public:
  explicit ForwardingSeries(const CChartSeries& values) : CChartSeries(values) {}
  bool GetAt(int index, double* value) const override { return CChartSeries::GetAt(index, value); }
};

// The bars of a series as each is placed on its own: through PlotScale, every side
// clamped, the width as BarSpans gives it.
std::vector<RECT> BarsPlacedOneByOne(const CChart& chart, const CChartSeries& series, int seriesIndex) {
  const PlotScale scale(chart.GetPlotRect(), chart.GetCategoryCount(), chart.GetYMin(), chart.GetYMax());
  const double w = scale.CategoryWidth();
  std::int64_t from = 0;
  std::int64_t to = 0;
  if (chart.GetChartType() == 1) {
    const std::int64_t d = Trunc32(static_cast<double>(series.GetWidth()) * w * 0.1);
    from = seriesIndex % 2 == 0 ? -d : 0;
    to = seriesIndex % 2 == 0 ? 0 : d;
  } else {
    const std::int64_t e = Trunc32(static_cast<double>(series.GetWidth()) * 0.5 * w * 0.1);
    from = -e;
    to = e;
  }
  if (to == from) to = from + 1;
  const double yMin = chart.GetYMin();
  const double yMax = chart.GetYMax();
  const std::int32_t raised = scale.ValueRow(yMin > 0.0 ? yMin : 0.0);
  const std::int32_t lowered = scale.ValueRow(yMax < 0.0 ? yMax : 0.0);
  std::vector<RECT> bars;
  double v = 0.0;
  for (int i = 0; i < series.GetCount(); ++i) {
    if (!series.GetAt(i, &v) || !IsPresentValue(v)) continue;
    const std::int64_t cx = scale.CategoryCentre(i);
    bars.push_back(RECT{ClampToInt32(cx + from), scale.ValueRow(v), ClampToInt32(cx + to), v > 0.0 ? raised : lowered});
  }
  return bars;
}

struct BarPlacementCase {
  std::string name;
  int left, top, right, bottom;  // the chart's bounds
  int chartType;
  int categories;
};

class BarPlacement : public ::testing::TestWithParam<BarPlacementCase> {};

// A batch of bars is found in one loop, its sides unclamped where the plot shows
// they fit, its values read as stored for a series of the class itself: each bar
// must be the one placed on its own, for every width and series, with values missing,
// not finite and far beyond the axis among them, over several batches.
TEST_P(BarPlacement, EveryBarIsTheOnePlacedOnItsOwn) {
  const BarPlacementCase& c = GetParam();
  for (int seriesIndex : {0, 1}) {
    for (int width : {1, 2, 7, 10}) {
      SCOPED_TRACE(::testing::Message() << "series " << seriesIndex << " width " << width);
      CChart chart;
      chart.SetBounds(c.left, c.top, c.right, c.bottom);
      chart.SetChartType(c.chartType);
      chart.SetSeriesKind(seriesIndex, kKindBar);
      chart.SetSeriesWidth(seriesIndex, width);
      for (int i = 0; i < c.categories; ++i) {
        chart.AddSeriesValue(seriesIndex, static_cast<double>((i * 37) % 101) - 30.0);
      }
      ASSERT_TRUE(chart.Layout());
      const double odd[] = {kMissingValue, kNaN, kInf, -kInf, 1e300, -1e300, 3e9, -3e9, 0.0, -0.0};
      // Past the first category, which keeps the series drawn.
      for (int k = 0; k < 10 && c.categories > 20; ++k) {
        chart.SetSeriesValue(seriesIndex, 1 + (k * 7919) % (c.categories - 1), odd[k]);
      }
      const CChartSeries& stored = *chart.GetSeries(seriesIndex);
      const std::vector<RECT> expected = BarsPlacedOneByOne(chart, stored, seriesIndex);
      RecordingDC dc;
      ASSERT_TRUE(chart.DrawSeries(&dc, chart.GetSeries(seriesIndex), seriesIndex));
      EXPECT_EQ(dc.Rects(DcOp::kRectangle), expected);
      ForwardingSeries forwarding(stored);
      dc.Clear();
      ASSERT_TRUE(chart.DrawSeries(&dc, &forwarding, seriesIndex));
      EXPECT_EQ(dc.Rects(DcOp::kRectangle), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Plots, BarPlacement,
    ::testing::Values(BarPlacementCase{"FewCategories", 0, 0, 454, 240, 0, 4},
                      BarPlacementCase{"SideBySide", 0, 0, 454, 240, 1, 9},
                      BarPlacementCase{"Stacked", 0, 0, 454, 240, 2, 30},
                      BarPlacementCase{"SideBySideWithOddValues", 0, 0, 640, 480, 1, 45},
                      BarPlacementCase{"DenseOverSeveralBatches", 0, 0, 1920, 1080, 0, 5000},
                      BarPlacementCase{"DenseSideBySide", 0, 0, 1920, 1080, 1, 3000},
                      BarPlacementCase{"NearTheLowLimit", kMinInt + 4, kMinInt + 4, kMinInt + 900, kMinInt + 700, 0, 50},
                      BarPlacementCase{"NearTheHighLimit", kMaxInt - 900, kMaxInt - 700, kMaxInt - 4, kMaxInt - 4, 1, 50},
                      BarPlacementCase{"NearTheHighLimitCentred", kMaxInt - 900, kMaxInt - 700, kMaxInt - 4, kMaxInt - 4, 0, 3},
                      BarPlacementCase{"AcrossInt32", kMinInt, kMinInt, kMaxInt, kMaxInt, 0, 29},
                      BarPlacementCase{"JustBeyondTheReach", (1 << 29) - 300, (1 << 30) - 300, (1 << 29) + 300, (1 << 30) + 300, 0, 40}),
    CaseName<BarPlacementCase>);

// The line's points of a series as each is placed on its own through PlotScale, from
// its first present value on.
std::vector<POINT> LinePointsOneByOne(const CChart& chart, const CChartSeries& series) {
  const PlotScale scale(chart.GetPlotRect(), chart.GetCategoryCount(), chart.GetYMin(), chart.GetYMax());
  std::vector<POINT> points;
  double v = 0.0;
  for (int i = 0; i < series.GetCount(); ++i) {
    if (!series.GetAt(i, &v) || !IsPresentValue(v)) continue;
    points.push_back(POINT{scale.CategoryCentre(i), scale.ValueRow(v)});
  }
  return points;
}

// A series of another class that counts the values asked of it.
class CountingSeries : public CChartSeries {
 public:
  explicit CountingSeries(const CChartSeries& values) : CChartSeries(values) {}
  bool GetAt(int index, double* value) const override {
    asked.push_back(index);
    return CChartSeries::GetAt(index, value);
  }
  mutable std::vector<int> asked;
};

struct LinePlacementCase {
  std::string name;
  int left, top, right, bottom;  // the chart's bounds
  int categories;
  int firstPresent;  // the values before it are missing
};

class LinePlacement : public ::testing::TestWithParam<LinePlacementCase> {};

// The line's points are found in one loop, their centres unchecked where the plot shows
// they fit, their values read as stored for a series of the class itself: each point,
// and each circle's box on it, must be the one placed on its own, for every width, with
// values missing, not finite and far beyond the axis among them.
TEST_P(LinePlacement, EveryPointIsTheOnePlacedOnItsOwn) {
  const LinePlacementCase& c = GetParam();
  for (int width : {1, 2, 7, 10}) {
    SCOPED_TRACE(::testing::Message() << "width " << width);
    CChart chart;
    chart.SetBounds(c.left, c.top, c.right, c.bottom);
    chart.SetSeriesKind(0, kKindLine);
    chart.SetSeriesWidth(0, width);
    chart.SetSeriesMarker(0, kMarkerCircle);
    for (int i = 0; i < c.categories; ++i) {
      chart.AddSeriesValue(0, i < c.firstPresent ? kMissingValue : static_cast<double>((i * 37) % 101) - 30.0);
    }
    ASSERT_TRUE(chart.Layout());
    const double odd[] = {kMissingValue, kNaN, kInf, -kInf, 1e300, -1e300, 3e9, -3e9, 0.0, -0.0};
    // Past the first present value, which keeps the series drawn; the last category
    // among them.
    for (int k = 0; k < 10 && c.categories - c.firstPresent > 20; ++k) {
      const int span = c.categories - 1 - c.firstPresent;
      chart.SetSeriesValue(0, k == 0 ? c.categories - 1 : c.firstPresent + 1 + (k * 7919) % span, odd[k]);
    }
    const CChartSeries& stored = *chart.GetSeries(0);
    const std::vector<POINT> points = LinePointsOneByOne(chart, stored);
    ASSERT_FALSE(points.empty());
    const std::int64_t d = 2 * std::int64_t{width};
    std::vector<RECT> boxes;
    for (const POINT& p : points) {
      boxes.push_back(RECT{ClampToInt32(p.x - d), ClampToInt32(p.y - d), ClampToInt32(p.x + d), ClampToInt32(p.y + d)});
    }
    const auto expectDrawn = [&](const RecordingDC& dc) {
      const std::vector<DcCall> moves = dc.Calls(DcOp::kMoveTo);
      ASSERT_EQ(moves.size(), 1u);
      EXPECT_EQ(moves[0].point, points.front());
      std::vector<POINT> drawn;
      for (const DcCall& call : dc.Calls(DcOp::kLineTo)) drawn.push_back(call.point);
      // The first segment starts and ends on the first point.
      EXPECT_EQ(drawn, points);
      EXPECT_EQ(dc.Rects(DcOp::kEllipse), boxes);
    };
    RecordingDC dc;
    ASSERT_TRUE(chart.DrawSeries(&dc, chart.GetSeries(0), 0));
    expectDrawn(dc);
    CountingSeries counting(stored);
    dc.Clear();
    ASSERT_TRUE(chart.DrawSeries(&dc, &counting, 0));
    expectDrawn(dc);
    // A subclass is asked for every value, the first present one again when the line
    // is drawn.
    std::vector<int> asked;
    for (int i = 0; i <= c.firstPresent; ++i) asked.push_back(i);
    for (int i = c.firstPresent; i < c.categories; ++i) asked.push_back(i);
    EXPECT_EQ(counting.asked, asked);
  }
}

// A series of another class whose width lies outside what the class itself keeps.
class WideSeries : public CChartSeries {
 public:
  WideSeries(const CChartSeries& values, int width) : CChartSeries(values), m_width(width) {}
  int GetWidth() const override { return m_width; }

 private:
  int m_width;
};

// A circle's box is taken unclamped where its point lies far enough inside int32: with
// a half-size of either sign or too large for any point, near the limits and across
// them, every box must be the one clamped on its own.
TEST_P(LinePlacement, CircleBoxesOfAnyHalfSizeAreTheClampedOnes) {
  const LinePlacementCase& c = GetParam();
  CChart chart;
  chart.SetBounds(c.left, c.top, c.right, c.bottom);
  chart.SetSeriesKind(0, kKindLine);
  chart.SetSeriesMarker(0, kMarkerCircle);
  for (int i = 0; i < c.categories; ++i) {
    chart.AddSeriesValue(0, i < c.firstPresent ? kMissingValue : static_cast<double>((i * 37) % 101) - 30.0);
  }
  ASSERT_TRUE(chart.Layout());
  if (c.categories - c.firstPresent > 3) {
    chart.SetSeriesValue(0, c.firstPresent + 1, 1e300);
    chart.SetSeriesValue(0, c.categories - 1, -1e300);
  }
  const std::vector<POINT> points = LinePointsOneByOne(chart, *chart.GetSeries(0));
  std::vector<int> widths{0, -1, -7, 1 << 29, (1 << 30) - 1, 1 << 30, kMaxInt, kMinInt};
  // Half-sizes that take the first or the last point's box just to a limit of int32
  // and one past it, on either side and in either direction.
  for (const POINT& p : {points.front(), points.back()}) {
    for (const std::int64_t coordinate : {std::int64_t{p.x}, std::int64_t{p.y}}) {
      for (const std::int64_t room : {kMaxInt - coordinate, coordinate - kMinInt}) {
        for (const std::int64_t half : {room / 2, room / 2 + 1, (room + 1) / 2}) {
          if (half <= kMaxInt) {
            widths.push_back(static_cast<int>(half));
            widths.push_back(static_cast<int>(-half));
          }
        }
      }
    }
  }
  for (int width : widths) {
    SCOPED_TRACE(::testing::Message() << "width " << width);
    WideSeries series(*chart.GetSeries(0), width);
    const std::int64_t d = 2 * std::int64_t{width};
    std::vector<RECT> boxes;
    for (const POINT& p : points) {
      boxes.push_back(RECT{ClampToInt32(p.x - d), ClampToInt32(p.y - d), ClampToInt32(p.x + d), ClampToInt32(p.y + d)});
    }
    RecordingDC dc;
    ASSERT_TRUE(chart.DrawSeries(&dc, &series, 0));
    EXPECT_EQ(dc.Rects(DcOp::kEllipse), boxes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Plots, LinePlacement,
    ::testing::Values(LinePlacementCase{"OnePoint", 0, 0, 454, 240, 1, 0},
                      LinePlacementCase{"FewCategories", 0, 0, 454, 240, 4, 0},
                      LinePlacementCase{"LeadingMissingValues", 0, 0, 640, 480, 45, 3},
                      LinePlacementCase{"OnlyTheLastPresent", 0, 0, 640, 480, 30, 29},
                      LinePlacementCase{"Dense", 0, 0, 1920, 1080, 5000, 1},
                      LinePlacementCase{"NearTheLowLimit", kMinInt + 4, kMinInt + 4, kMinInt + 900, kMinInt + 700, 50, 0},
                      LinePlacementCase{"NearTheHighLimit", kMaxInt - 900, kMaxInt - 700, kMaxInt - 4, kMaxInt - 4, 50, 2},
                      LinePlacementCase{"AcrossInt32", kMinInt, kMinInt, kMaxInt, kMaxInt, 29, 0},
                      LinePlacementCase{"JustBeyondTheReach", (1 << 29) - 300, (1 << 30) - 300, (1 << 29) + 300, (1 << 30) + 300, 40, 1}),
    CaseName<LinePlacementCase>);

// Records the order in which the chart asks for its series to be drawn.
class OrderRecordingChart : public CChart {
 public:
  bool DrawSeries(CDC* dc, CChartSeries* series, int index) override {
    calls.push_back(index);
    EXPECT_EQ(series, GetSeries(index));
    return CChart::DrawSeries(dc, series, index);
  }
  int GetChartType() const override { return typeOverride; }
  std::vector<int> calls;
  int typeOverride = 0;
};

TEST(AllSeries, DrawsEverySeriesInIndexOrderExceptStackedInReverse) {
  struct Case {
    int type;
    std::vector<int> order;
  };
  for (const Case& c : {Case{0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                        Case{1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                        Case{2, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
                        Case{7, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}}) {
    SCOPED_TRACE(c.type);
    OrderRecordingChart chart;
    chart.typeOverride = c.type;
    RecordingDC dc;
    EXPECT_TRUE(chart.DrawAllSeries(&dc));
    EXPECT_EQ(chart.calls, c.order);
  }
}

TEST(AllSeries, OverlappingChartPaintsBarsThenTheLineOnTop) {
  // The overlapping style: series 0 and 1 are bars of width 7 on the same centres,
  // series 2 a 1-pixel line with markers of half-size 2.
  CChart chart;
  testing::UsePlot400(chart);
  chart.SetChartType(0);
  const COLORREF colors[3] = {0x0000FF, 0x00FF00, 0xFF0000};
  for (int s = 0; s < 3; ++s) {
    AddValues(chart, s, {10.0, 20.0, 30.0, 25.0});
    chart.SetSeriesColor(s, colors[s]);
  }
  chart.SetSeriesKind(0, kKindBar);
  chart.SetSeriesKind(1, kKindBar);
  chart.SetSeriesKind(2, kKindLine);
  chart.SetSeriesWidth(0, 7);
  chart.SetSeriesWidth(1, 7);
  chart.SetSeriesWidth(2, 1);
  chart.SetSeriesMarker(2, kMarkerTriangle);
  ASSERT_TRUE(chart.Layout());
  RecordingDC dc;
  ASSERT_TRUE(chart.DrawAllSeries(&dc));

  const std::vector<DcCall> drawings = dc.Drawings();
  ASSERT_EQ(drawings.size(), 4u + 4u + 4u + 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(drawings[i].op, DcOp::kRectangle);
    EXPECT_EQ(drawings[i].state.brushColor, colors[0]);
    EXPECT_EQ(drawings[i + 4].op, DcOp::kRectangle);
    EXPECT_EQ(drawings[i + 4].state.brushColor, colors[1]);
    // Series 1 covers series 0 exactly.
    EXPECT_EQ(drawings[i + 4].rect, drawings[i].rect);
    EXPECT_EQ(drawings[i + 8].op, DcOp::kLineTo);
    EXPECT_EQ(drawings[i + 8].state.penWidth, 1);
    EXPECT_EQ(drawings[i + 8].state.penColor, colors[2]);
    EXPECT_EQ(drawings[i + 12].op, DcOp::kPolygon);
    ASSERT_EQ(drawings[i + 12].points.size(), 3u);
    // The triangle's apex 2 pixels above the point of the line.
    EXPECT_EQ(drawings[i + 12].points[0].y, drawings[i + 8].point.y - 2);
  }
  EXPECT_TRUE(dc.SelectionsBalanced());
}

TEST(AllSeries, StackedChartPaintsTheTallestSumFirst) {
  CChart chart;
  testing::UsePlot400(chart);
  chart.SetChartType(2);
  for (int s = 0; s < 3; ++s) {
    AddValues(chart, s, {10.0 * (s + 1)});
    chart.SetSeriesKind(s, kKindBar);
    chart.SetSeriesWidth(s, 7);
    chart.SetSeriesColor(s, static_cast<COLORREF>(s + 1));
  }
  ASSERT_TRUE(chart.Layout());
  RecordingDC dc;
  chart.DrawAllSeries(&dc);
  const std::vector<DcCall> rects = dc.Calls(DcOp::kRectangle);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].state.brushColor, 3u);
  EXPECT_EQ(rects[1].state.brushColor, 2u);
  EXPECT_EQ(rects[2].state.brushColor, 1u);
  EXPECT_LT(rects[0].rect.top, rects[1].rect.top);
  EXPECT_LT(rects[1].rect.top, rects[2].rect.top);
}

TEST(SeriesWithoutRange, NothingIsPlacedOnAZeroOrInfiniteAxis) {
  // Layout has not run: no categories and the axis 0 .. 0.
  CChart fresh;
  testing::UsePlot400(fresh);
  AddValues(fresh, 0, {1.0, 2.0});
  RecordingDC dc;
  EXPECT_FALSE(fresh.DrawSeries(&dc, fresh.GetSeries(0), 0));
  // A kind that draws nothing anyway still reports so, whatever the axis.
  fresh.SetSeriesKind(0, 3);
  EXPECT_TRUE(fresh.DrawSeries(&dc, fresh.GetSeries(0), 0));
  EXPECT_TRUE(dc.Calls().empty());

  // An axis of about -1.8e308 .. 1.8e308 spans more than a double holds.
  CChart wide;
  testing::UsePlot400(wide);
  AddValues(wide, 0, {1.7e308, -1.7e308});
  wide.SetSeriesKind(0, kKindBar);
  ASSERT_TRUE(wide.Layout());
  ASSERT_TRUE(std::isinf(wide.GetYMax() - wide.GetYMin()));
  EXPECT_FALSE(wide.DrawSeries(&dc, wide.GetSeries(0), 0));
  EXPECT_TRUE(wide.DrawAllSeries(&dc));
  EXPECT_TRUE(dc.Calls().empty());
}

}  // namespace
}  // namespace plotvane
