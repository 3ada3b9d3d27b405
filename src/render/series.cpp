// SPDX-License-Identifier: MIT
// The data: each series as a line with markers, as bars or as a filled area.
//
// 1. A series is read only through its operations. A value is present when GetAt
//    returns it and it is neither the missing marker nor NaN nor infinite; every other
//    value is skipped (and a line or area runs straight on to the next present one).
// 2. Categories are centred at cx(i) and values rise from the plot's bottom edge by
//    their share of the axis (PlotScale).
// 3. Lines draw the whole polyline first, then a marker on each present value.
// 4. Bars stand on 0; their width depends on the chart type: centred (types 0 and 2)
//    or side by side by series parity (type 1).
// 5. An area is one polygon from the baseline up through every present value and back.
//
// Without categories or without a usable value range nothing can be placed, and the
// series is not drawn.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <typeinfo>
#include <vector>

#include "chart/chart.h"
#include "chart/truncation.h"
#include "gdi/gdi.h"
#include "render/drawing_scope.h"
#include "render/render_math.h"

namespace plotvane {

namespace {

bool GetPresent(const CChartSeries& series, int index, double* value) {
  return series.GetAt(index, value) && IsPresentValue(*value);
}

POINT MakePoint(std::int64_t x, std::int64_t y) { return POINT{ClampToInt32(x), ClampToInt32(y)}; }

// One marker of half-size d centred on (c, r), outlined with the current pen and filled
// with the current brush. Shapes other than the four known ones draw nothing.
void DrawMarker(CDC& dc, int marker, std::int64_t c, std::int64_t r, std::int64_t d) {
  switch (marker) {
    case kMarkerTriangle: {
      const std::array<POINT, 3> points{MakePoint(c, r - d), MakePoint(c + d, r + d),
                                        MakePoint(c - d, r + d)};
      dc.Polygon(points.data(), static_cast<int>(points.size()));
      break;
    }
    case kMarkerSquare: {
      const std::array<POINT, 4> points{MakePoint(c - d, r - d), MakePoint(c + d, r - d),
                                        MakePoint(c + d, r + d), MakePoint(c - d, r + d)};
      dc.Polygon(points.data(), static_cast<int>(points.size()));
      break;
    }
    case kMarkerCircle:
      dc.Ellipse(ClampToInt32(c - d), ClampToInt32(r - d), ClampToInt32(c + d),
                 ClampToInt32(r + d));
      break;
    case kMarkerDiamond: {
      const std::array<POINT, 4> points{MakePoint(c, r - d), MakePoint(c + d, r),
                                        MakePoint(c, r + d), MakePoint(c - d, r)};
      dc.Polygon(points.data(), static_cast<int>(points.size()));
      break;
    }
    default:
      break;
  }
}

// The polygon markers (triangles, squares or diamonds) of half-size d on `points`, a
// batch at a time, each shape as DrawMarker makes it, so that the context checks its
// tools once a batch rather than once a marker.
void DrawPolygonMarkers(CDC& dc, int marker, const std::vector<POINT>& points, std::int64_t d) {
  constexpr std::size_t kBatch = 1024;
  const int corners = marker == kMarkerTriangle ? 3 : 4;
  // On the heap: a call must fit the small stacks of embedders' thread pools.
  std::vector<POINT> shapes(4 * std::min(kBatch, points.size()));
  for (std::size_t start = 0; start < points.size(); start += kBatch) {
    const std::size_t shapeCount = std::min(kBatch, points.size() - start);
    POINT* out = shapes.data();
    for (std::size_t i = 0; i < shapeCount; ++i) {
      const std::int64_t c = points[start + i].x;
      const std::int64_t r = points[start + i].y;
      if (marker == kMarkerTriangle) {
        *out++ = MakePoint(c, r - d);
        *out++ = MakePoint(c + d, r + d);
        *out++ = MakePoint(c - d, r + d);
      } else if (marker == kMarkerSquare) {
        *out++ = MakePoint(c - d, r - d);
        *out++ = MakePoint(c + d, r - d);
        *out++ = MakePoint(c + d, r + d);
        *out++ = MakePoint(c - d, r + d);
      } else {
        *out++ = MakePoint(c, r - d);
        *out++ = MakePoint(c + d, r);
        *out++ = MakePoint(c, r + d);
        *out++ = MakePoint(c - d, r);
      }
    }
    dc.Polygons(shapes.data(), corners, shapeCount);
  }
}

// The points of the present values from category `first` up to `count` into `out`;
// returns how many. kNear: every centre is near enough to be found unchecked
// (DensePlacement::CentresNear). kStored: the series is of the class itself, whose
// values are read as stored.
template <bool kNear, bool kStored>
std::size_t FindLinePoints(const CChartSeries& series, const DensePlacement& placement, int first, int count,
                           POINT* out) {
  // A copy of its own, which no store of a point can reach: its terms stay in
  // registers through the loop.
  const DensePlacement place = placement;
  const std::span<const double> values = series.Values();
  std::size_t found = 0;
  double v = 0.0;
  for (int i = first; i < count; ++i) {
    if constexpr (kStored) {
      v = values[static_cast<std::size_t>(i)];
      if (!IsPresentValue(v)) continue;
    } else if (!GetPresent(series, i, &v)) {
      continue;
    }
    const std::int32_t x = kNear ? place.NearCategoryCentre(i) : place.CategoryCentre(i);
    out[found++] = POINT{x, place.ValueRow(v)};
  }
  return found;
}

void DrawLineSeries(CDC& dc, const CChartSeries& series, const PlotScale& scale, int first,
                    double firstValue) {
  const int width = series.GetWidth();
  CPen pen(PS_SOLID, width, series.GetColor());
  CBrush brush(series.GetColor());
  const ScopedSelect<CPen> penSelected(dc, pen);
  const ScopedSelect<CBrush> brushSelected(dc, brush);
  const int count = series.GetCount();

  dc.MoveTo(scale.CategoryCentre(first), scale.ValueRow(firstValue));
  // The markers go on the same points as the line, so each point is found once (no
  // value before `first` is present). Starts again at `first`: a zero-length segment,
  // which a wide pen shows as a dot.
  // The points are found before any is drawn, so that their divisions overlap rather
  // than wait between the drawing calls.
  std::vector<POINT> points(count > first ? static_cast<std::size_t>(count - first) : 0);
  const DensePlacement place(scale);
  // A series of the class itself reads every value as GetAt would, without its calls.
  const bool stored = typeid(series) == typeid(CChartSeries);
  const auto find = place.CentresNear() ? (stored ? FindLinePoints<true, true> : FindLinePoints<true, false>)
                                        : (stored ? FindLinePoints<false, true> : FindLinePoints<false, false>);
  points.resize(find(series, place, first, count, points.data()));
  dc.PolylineTo(points.data(), points.size());

  const int marker = series.GetMarker();
  const std::int64_t d = 2 * std::int64_t{width};
  if (marker == kMarkerTriangle || marker == kMarkerSquare || marker == kMarkerDiamond) {
    DrawPolygonMarkers(dc, marker, points, d);
    return;
  }
  if (marker != kMarkerCircle) {
    for (const POINT& point : points) DrawMarker(dc, marker, point.x, point.y, d);
    return;
  }
  // The circles a batch at a time, each box as DrawMarker makes it, so that the
  // context checks its tools once a batch rather than once a marker.
  constexpr std::size_t kBatch = 1024;
  // On the heap, as the polygons' shapes.
  std::vector<RECT> boxes(std::min(kBatch, points.size()));
  // A point this far inside int32 takes its box unclamped, whatever the sign of d.
  const std::int64_t margin = d < 0 ? -d : d;
  const std::int64_t low = std::int64_t{std::numeric_limits<std::int32_t>::min()} + margin;
  const std::int64_t high = std::int64_t{std::numeric_limits<std::int32_t>::max()} - margin;
  for (std::size_t start = 0; start < points.size(); start += kBatch) {
    const std::size_t boxCount = std::min(kBatch, points.size() - start);
    for (std::size_t i = 0; i < boxCount; ++i) {
      const std::int64_t x = points[start + i].x;
      const std::int64_t y = points[start + i].y;
      if (x >= low && x <= high && y >= low && y <= high) {
        boxes[i] = RECT{static_cast<std::int32_t>(x - d), static_cast<std::int32_t>(y - d),
                        static_cast<std::int32_t>(x + d), static_cast<std::int32_t>(y + d)};
      } else {
        boxes[i] = RECT{ClampToInt32(x - d), ClampToInt32(y - d), ClampToInt32(x + d), ClampToInt32(y + d)};
      }
    }
    dc.Ellipses(boxes.data(), boxCount);
  }
}

// The columns of a bar as offsets from its centre cx: [cx + from, cx + to). They
// depend on the series and the category width only, so they are made once per series.
// Nothing for a chart type without bar geometry.
struct BarColumns {
  std::int64_t from;
  std::int64_t to;
};

std::optional<BarColumns> BarColumnsOf(int chartType, int seriesIndex, int barWidth, double w) {
  const double factor = static_cast<double>(barWidth);
  BarColumns columns{0, 0};
  if (chartType == 0 || chartType == 2) {
    // Width 7 covers 70 % of the category.
    const std::int64_t e = Trunc32(factor * 0.5 * w * 0.1);
    columns = BarColumns{-e, e};
  } else if (chartType == 1) {
    const std::int64_t d = Trunc32(factor * w * 0.1);
    const bool even = seriesIndex % 2 == 0;
    columns = even ? BarColumns{-d, 0} : BarColumns{0, d};
  } else {
    return std::nullopt;
  }
  // A bar too narrow for a pixel still gets one.
  if (columns.to == columns.from) columns.to = columns.from + 1;
  return columns;
}

// A series' bars as offsets from their category centre, and where a batch of them
// ended.
struct BarSides {
  std::int64_t from;
  std::int64_t to;
};
struct BatchEnd {
  int next;           // the first category not looked at
  std::size_t found;  // the bars found
};

// The bars of the present values from category `start` on, until `bars` is full or
// the categories end. kNear: every centre and both sides fit int32 unclamped.
// kStored: the series is of the class itself, whose values are read as stored.
template <bool kNear, bool kStored>
BatchEnd FindBars(const CChartSeries& series, const DensePlacement& placement, const BarSides& sides,
                  std::int32_t raisedBase, std::int32_t loweredBase, int start, int count,
                  std::span<RECT> bars) {
  // A copy of its own, which no store to the bars can reach: its terms stay in
  // registers through the loop.
  const DensePlacement place = placement;
  const std::int64_t from = sides.from;
  const std::int64_t to = sides.to;
  std::size_t found = 0;
  const std::span<const double> stored = series.Values();
  double v = 0.0;
  for (; start < count && found < bars.size(); ++start) {
    if constexpr (kStored) {
      v = stored[static_cast<std::size_t>(start)];
      if (!IsPresentValue(v)) continue;
    } else if (!GetPresent(series, start, &v)) {
      continue;
    }
    RECT& bar = bars[found++];
    if constexpr (kNear) {
      const std::int32_t cx = place.NearCategoryCentre(start);
      bar.left = static_cast<std::int32_t>(cx + from);
      bar.right = static_cast<std::int32_t>(cx + to);
    } else {
      const std::int64_t cx = place.CategoryCentre(start);
      bar.left = ClampToInt32(cx + from);
      bar.right = ClampToInt32(cx + to);
    }
    bar.top = place.ValueRow(v);
    bar.bottom = v > 0.0 ? raisedBase : loweredBase;
  }
  return BatchEnd{start, found};
}

bool DrawBarSeries(CDC& dc, const CChartSeries& series, const PlotScale& scale, int chartType,
                   int seriesIndex, double yMin, double yMax) {
  // Other chart types give bars no horizontal extent: none are drawn.
  const std::optional<BarColumns> columns =
      BarColumnsOf(chartType, seriesIndex, series.GetWidth(), scale.CategoryWidth());
  if (!columns) return false;
  CPen pen(PS_SOLID, 1, series.GetColor());
  CBrush brush(series.GetColor());
  const ScopedSelect<CPen> penSelected(dc, pen);
  const ScopedSelect<CBrush> brushSelected(dc, brush);
  // Bars stand on 0, or on the axis end nearest to 0 when the axis excludes it: one
  // base row for values above 0 and one for the others.
  const std::int32_t raisedBase = scale.ValueRow(yMin > 0.0 ? yMin : 0.0);
  const std::int32_t loweredBase = scale.ValueRow(yMax < 0.0 ? yMax : 0.0);
  // The bars are found a batch at a time before the batch is drawn, so that their
  // divisions overlap rather than wait between the drawing calls, and the batch drawn
  // in one call, which paints the bars sharing a column as one.
  constexpr int kBatch = 1024;
  std::array<RECT, kBatch> bars;
  const DensePlacement place(scale);
  const BarSides sides{columns->from, columns->to};
  // Whether the bars' sides need clamping is known once for every category.
  const bool near = place.CentresTake(sides.from) && place.CentresTake(sides.to);
  // A series of the class itself reads every value as GetAt would, without its calls.
  const bool stored = typeid(series) == typeid(CChartSeries);
  const int count = series.GetCount();
  const auto find = near ? (stored ? FindBars<true, true> : FindBars<true, false>)
                         : (stored ? FindBars<false, true> : FindBars<false, false>);
  for (int start = 0; start < count;) {
    const BatchEnd end = find(series, place, sides, raisedBase, loweredBase, start, count, std::span<RECT>(bars));
    start = end.next;
    dc.Rectangles(bars.data(), end.found);
  }
  return true;
}

void DrawAreaSeries(CDC& dc, const CChartSeries& series, const PlotScale& scale, int first,
                    double yMin, double yMax) {
  CPen pen(PS_SOLID, 1, series.GetColor());
  CBrush brush(series.GetColor());
  const ScopedSelect<CPen> penSelected(dc, pen);
  const ScopedSelect<CBrush> brushSelected(dc, brush);

  double base = 0.0;
  if (yMin > 0.0) base = yMin;
  if (yMax < 0.0) base = yMax;
  const std::int32_t yb = scale.ValueRow(base);

  const int count = series.GetCount();
  std::vector<POINT> points;
  points.push_back(POINT{scale.CategoryCentre(first), yb});
  double v = 0.0;
  for (int i = 0; i < count; ++i) {
    if (GetPresent(series, i, &v)) points.push_back(POINT{scale.CategoryCentre(i), scale.ValueRow(v)});
  }
  points.push_back(POINT{points.back().x, yb});
  dc.Polygon(points.data(), static_cast<int>(points.size()));
}

}  // namespace

bool CChart::DrawAllSeries(CDC* dc) {
  if (GetChartType() == 2) {
    // Stacked running sums: the tallest first, each lower sum painted over it.
    for (int i = kSeriesCount - 1; i >= 0; --i) DrawSeries(dc, GetSeries(i), i);
  } else {
    for (int i = 0; i < kSeriesCount; ++i) DrawSeries(dc, GetSeries(i), i);
  }
  return true;
}

bool CChart::DrawSeries(CDC* dc, CChartSeries* series, int index) {
  if (dc == nullptr || series == nullptr) return false;
  int first = 0;
  double v = 0.0;
  while (true) {
    if (!series->GetAt(first, &v)) return false;
    if (IsPresentValue(v)) break;
    if (first == std::numeric_limits<int>::max()) return false;
    ++first;
  }

  const int kind = series->GetKind();
  if (kind != kKindLine && kind != kKindBar && kind != kKindArea) return true;
  const PlotScale scale(m_rcPlot, m_nCategoryCount, m_dYMin, m_dYMax);
  if (!scale.HasCategories() || !scale.HasRange()) return false;

  if (kind == kKindLine) {
    DrawLineSeries(*dc, *series, scale, first, v);
    return true;
  }
  if (kind == kKindBar) {
    return DrawBarSeries(*dc, *series, scale, GetChartType(), index, m_dYMin, m_dYMax);
  }
  DrawAreaSeries(*dc, *series, scale, first, m_dYMin, m_dYMax);
  return true;
}

}  // namespace plotvane
