// SPDX-License-Identifier: MIT
// LINE-RUN: lines of one colour drawn one after another paint the union of their
// pixels, passing over what the run painted before. Each case draws a script on one
// context, where the lines form runs, and again with every operation on a context of
// its own, where each line is the first of its run and is drawn as any line is; the
// two pictures must be the same.
// Anything else written between two lines (another colour, a span, a shape, another
// context, another bitmap) must end the run, or the second line would leave out
// pixels the run no longer holds. The same comparison covers the other shortcuts a
// context takes from what it painted: markers stamped from their shape's pixels
// (MARKER-STAMP), solid bars over the last one (RECT-REPEAT) and the calls that draw
// many shapes at once (Rectangles, PolylineTo, Ellipses, Polygons), which alone are
// drawn one shape a call.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gdi/gdi.h"
#include "support/raster_canvas.h"

namespace plotvane {
namespace {

using testing::Canvas;
using testing::Picture;
using testing::SideBySide;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr COLORREF kRed = testing::kPenColor;
constexpr COLORREF kBlue = testing::kBrushColor;
constexpr COLORREF kGreen = RGB(0, 160, 0);

// A brush colour that stands for the pen's: no COLORREF has its top byte set.
constexpr COLORREF kSameAsPen = 0xFF000000;

struct Op {
  enum Kind { kLine, kSpan, kRectangle, kEllipse, kPolygon, kOtherContext, kOtherBitmap, kRectangles, kPolyline, kEllipses,
              kPolygons } kind;
  COLORREF color;
  int width;  // pen width for lines and shapes
  int x0, y0, x1, y1;
  std::vector<POINT> points = {};  // a polygon's vertices, when given; a polyline's points
  std::vector<RECT> boxes = {};    // the boxes of one Rectangles or Ellipses call
  COLORREF brushColor = kSameAsPen;  // the brush's colour, when not the pen's
  int each = 0;                       // the points of each polygon of one Polygons call
};

Op Line(COLORREF color, int width, int x0, int y0, int x1, int y1) {
  return Op{Op::kLine, color, width, x0, y0, x1, y1};
}

// One operation on `dc`, which starts each line at its own first point.
void Apply(CDC& dc, CBitmap& bitmap, const Op& op) {
  CPen pen(PS_SOLID, op.width, op.color);
  CBrush brush(op.brushColor == kSameAsPen ? op.color : op.brushColor);
  CPen* oldPen = dc.SelectObject(&pen);
  CBrush* oldBrush = dc.SelectObject(&brush);
  switch (op.kind) {
    case Op::kLine:
      dc.MoveTo(op.x0, op.y0);
      dc.LineTo(op.x1, op.y1);
      break;
    case Op::kSpan:
      dc.FillSpan(op.y0, op.x0, op.x1, op.color);
      break;
    case Op::kRectangle:
      dc.Rectangle(op.x0, op.y0, op.x1, op.y1);
      break;
    case Op::kEllipse:
      dc.Ellipse(op.x0, op.y0, op.x1, op.y1);
      break;
    case Op::kPolygon: {
      std::vector<POINT> points = op.points;
      if (points.empty()) points = {{op.x0, op.y0}, {op.x1, op.y0}, {op.x1, op.y1}};
      dc.Polygon(points.data(), static_cast<int>(points.size()));
      break;
    }
    case Op::kOtherContext: {
      CDC other;
      other.CreateCompatibleDC(nullptr);
      other.SelectObject(&bitmap);
      other.FillSpan(op.y0, op.x0, op.x1, op.color);
      break;
    }
    case Op::kRectangles:
      dc.Rectangles(op.boxes.data(), op.boxes.size());
      break;
    case Op::kOtherBitmap: {
      // Drawn into another bitmap, then this one selected again.
      CBitmap scratch;
      scratch.CreateBitmap(kWidth, kHeight, 1, static_cast<unsigned>(bitmap.BitsPixel()), nullptr);
      CBitmap* previous = dc.SelectObject(&scratch);
      dc.FillSpan(op.y0, op.x0, op.x1, op.color);
      dc.SelectObject(previous);
      break;
    }
    case Op::kPolyline:
      dc.MoveTo(op.points[0].x, op.points[0].y);
      dc.PolylineTo(op.points.data() + 1, op.points.size() - 1);
      break;
    case Op::kEllipses:
      dc.Ellipses(op.boxes.data(), op.boxes.size());
      break;
    case Op::kPolygons:
      dc.Polygons(op.points.data(), op.each, op.points.size() / static_cast<std::size_t>(op.each));
      break;
  }
  dc.SelectObject(oldBrush);
  dc.SelectObject(oldPen);
}

// The operations that `op` stands for, each drawn on a context of its own: a
// polyline's lines and the boxes of one Rectangles or Ellipses call one at a time.
std::vector<Op> OneAtATime(const Op& op) {
  std::vector<Op> ops;
  if (op.kind == Op::kPolyline) {
    for (std::size_t i = 1; i < op.points.size(); ++i) {
      ops.push_back(Op{Op::kLine, op.color, op.width, op.points[i - 1].x, op.points[i - 1].y, op.points[i].x,
                       op.points[i].y});
    }
  } else if (op.kind == Op::kRectangles) {
    for (const RECT& box : op.boxes) {
      ops.push_back(Op{Op::kRectangle, op.color, op.width, box.left, box.top, box.right, box.bottom, {}, {},
                       op.brushColor});
    }
  } else if (op.kind == Op::kEllipses) {
    for (const RECT& box : op.boxes) {
      ops.push_back(Op{Op::kEllipse, op.color, op.width, box.left, box.top, box.right, box.bottom, {}, {},
                       op.brushColor});
    }
  } else if (op.kind == Op::kPolygons) {
    const auto each = static_cast<std::size_t>(op.each);
    for (std::size_t i = 0; i + each <= op.points.size(); i += each) {
      ops.push_back(Op{Op::kPolygon, op.color, op.width, 0, 0, 0, 0,
                       std::vector<POINT>(op.points.begin() + static_cast<std::ptrdiff_t>(i),
                                          op.points.begin() + static_cast<std::ptrdiff_t>(i + each)),
                       {}, op.brushColor});
    }
  } else {
    ops.push_back(op);
  }
  return ops;
}

Op PolygonsOp(COLORREF color, int width, int each, std::vector<POINT> points, COLORREF brushColor = kSameAsPen) {
  return Op{Op::kPolygons, color, width, 0, 0, 0, 0, std::move(points), {}, brushColor, each};
}

// The triangles (0), squares (1) or diamonds (2) a chart makes for its points,
// half-size d, one after another.
std::vector<POINT> MarkerShapes(int marker, const std::vector<POINT>& points, int d) {
  std::vector<POINT> shapes;
  for (const POINT& p : points) {
    const int c = p.x, r = p.y;
    if (marker == 0) shapes.insert(shapes.end(), {{c, r - d}, {c + d, r + d}, {c - d, r + d}});
    if (marker == 1) shapes.insert(shapes.end(), {{c - d, r - d}, {c + d, r - d}, {c + d, r + d}, {c - d, r + d}});
    if (marker == 2) shapes.insert(shapes.end(), {{c, r - d}, {c + d, r}, {c, r + d}, {c - d, r}});
  }
  return shapes;
}

Op PolylineOp(COLORREF color, int width, std::vector<POINT> points) {
  return Op{Op::kPolyline, color, width, 0, 0, 0, 0, std::move(points)};
}

Op EllipsesOp(COLORREF color, int width, std::vector<RECT> boxes, COLORREF brushColor = kSameAsPen) {
  return Op{Op::kEllipses, color, width, 0, 0, 0, 0, {}, std::move(boxes), brushColor};
}

// The marker boxes a chart makes for its points, half-size d.
std::vector<RECT> MarkerBoxes(const std::vector<POINT>& points, int d) {
  std::vector<RECT> boxes;
  for (const POINT& p : points) boxes.push_back(RECT{p.x - d, p.y - d, p.x + d, p.y + d});
  return boxes;
}

struct RunCase {
  std::string name;
  std::vector<Op> script;
};

// A polyline of `count` points drawn as its segments, each from where the last ended.
std::vector<Op> Polyline(COLORREF color, int width, const std::vector<POINT>& points) {
  std::vector<Op> ops;
  for (std::size_t i = 1; i < points.size(); ++i) {
    ops.push_back(Line(color, width, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y));
  }
  return ops;
}

// A dense line as a chart draws one: far more points than columns, x creeping right,
// y jumping about, optionally reaching beyond every edge.
std::vector<POINT> DensePoints(unsigned seed, int count, int left, int right, int top, int bottom) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> row(top, bottom);
  std::vector<POINT> points;
  for (int i = 0; i < count; ++i) {
    points.push_back(POINT{left + (right - left) * i / count, row(random)});
  }
  return points;
}

// Points anywhere, in no order: lines cross columns they visited before.
std::vector<POINT> ScatteredPoints(unsigned seed, int count) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> x(-10, kWidth + 10);
  std::uniform_int_distribution<int> y(-10, kHeight + 10);
  std::vector<POINT> points;
  for (int i = 0; i < count; ++i) points.push_back(POINT{x(random), y(random)});
  return points;
}

std::vector<RunCase> Cases() {
  std::vector<RunCase> cases;
  for (int width : {1, 2, 3, 5}) {
    const std::string pen = ", pen " + std::to_string(width);
    cases.push_back({"dense line" + pen, Polyline(kRed, width, DensePoints(1, 900, 4, 60, 4, 44))});
    cases.push_back({"dense line clipped at every edge" + pen,
                     Polyline(kRed, width, DensePoints(2, 900, -6, 70, -20, 70))});
    cases.push_back({"scattered lines" + pen, Polyline(kRed, width, ScatteredPoints(3, 300))});
  }

  // Interleaved drawing: each would leave a run with a claim on pixels it no longer
  // holds, and the line after it (over the same column) would pass them over.
  const std::vector<Op> down = {Line(kRed, 1, 20, 2, 20, 40), Line(kRed, 1, 20, 40, 21, 3)};
  const std::vector<std::pair<std::string, Op>> breaks = {
      {"a span", Op{Op::kSpan, kBlue, 1, 0, 20, 64, 20}},
      {"a rectangle", Op{Op::kRectangle, kBlue, 1, 10, 10, 30, 30}},
      {"an ellipse", Op{Op::kEllipse, kBlue, 1, 12, 12, 28, 28}},
      {"a polygon", Op{Op::kPolygon, kBlue, 1, 5, 8, 40, 36}},
      {"a line of another colour", Line(kBlue, 1, 20, 0, 20, 47)},
      {"a wide line of another colour", Line(kBlue, 4, 21, 0, 21, 47)},
      {"a line of the same colour but wide", Line(kRed, 3, 0, 0, 63, 47)},
      {"another context writing", Op{Op::kOtherContext, kBlue, 1, 0, 15, 64, 15}},
      {"another bitmap selected between", Op{Op::kOtherBitmap, kBlue, 1, 0, 15, 64, 15}},
  };
  for (const auto& [what, op] : breaks) {
    std::vector<Op> script = down;
    script.push_back(op);
    script.insert(script.end(), down.begin(), down.end());
    // A shallow line of the run's colour must not end it, nor count as painting it.
    script.push_back(Line(kRed, 1, 0, 25, 63, 27));
    script.push_back(op);
    script.insert(script.end(), down.begin(), down.end());
    cases.push_back({"broken by " + what, script});
  }

  // Two colours taking turns on the same columns, and markers of the line's colour
  // (pen and brush alike) over a dense line, as a chart draws its line series.
  std::vector<Op> turns;
  for (const auto& op : Polyline(kRed, 1, DensePoints(4, 300, 8, 30, 0, 47))) {
    turns.push_back(op);
    Op other = op;
    other.color = turns.size() % 3 == 0 ? kBlue : kGreen;
    turns.push_back(other);
  }
  cases.push_back({"colours taking turns", turns});
  for (int width : {1, 2}) {
    const std::vector<POINT> points = DensePoints(5, 400, -3, 66, 2, 46);
    std::vector<Op> marked = Polyline(kRed, width, points);
    const int d = 2 * width;
    for (const POINT& p : points) {
      marked.push_back(Op{Op::kEllipse, kRed, width, p.x - d, p.y - d, p.x + d, p.y + d});
    }
    cases.push_back({"dense line with circle markers, pen " + std::to_string(width), marked});
  }
  // Circles of every size up to the largest that joins a run and past it, over the
  // edges too, each after a line of their colour.
  std::vector<Op> circles;
  for (int size = 3; size <= 36; ++size) {
    const int x = (size * 13) % 70 - 6;
    const int y = (size * 7) % 56 - 6;
    circles.push_back(Line(kRed, 1, x, y, x + 3, y + size));
    circles.push_back(Op{Op::kEllipse, kRed, 1, x, y, x + size, y + size / 2 + 3});
    circles.push_back(Op{Op::kEllipse, kRed, 1, x - size / 3, y, x + size / 2 + 3, y + size});
  }
  cases.push_back({"circles of every size in a run", circles});

  // Polygon markers of the line's colour, as a chart draws them (c, r the point, d
  // the half-size), then shapes of every kind: concave, self-crossing, flat, tiny,
  // one too large to join a run, alternating so that no shape follows itself.
  const std::vector<POINT> markerPoints = DensePoints(6, 300, -3, 66, -2, 49);
  const char* const markerNames[] = {"triangle", "square", "diamond"};
  for (int marker = 0; marker < 3; ++marker) {
    std::vector<Op> marked = Polyline(kRed, 1, markerPoints);
    for (const POINT& p : markerPoints) {
      const int c = p.x, r = p.y, d = 2;
      std::vector<POINT> shape;
      if (marker == 0) shape = {{c, r - d}, {c + d, r + d}, {c - d, r + d}};
      if (marker == 1) shape = {{c - d, r - d}, {c + d, r - d}, {c + d, r + d}, {c - d, r + d}};
      if (marker == 2) shape = {{c, r - d}, {c + d, r}, {c, r + d}, {c - d, r}};
      marked.push_back(Op{Op::kPolygon, kRed, 1, 0, 0, 0, 0, shape});
    }
    cases.push_back({std::string("dense line with ") + markerNames[marker] + " markers", marked});
  }
  const std::vector<std::vector<POINT>> shapes = {
      {{0, 0}, {9, 0}, {9, 9}, {5, 3}, {0, 9}},       // concave
      {{0, 0}, {12, 8}, {12, 0}, {0, 8}},             // self-crossing
      {{0, 0}, {7, 3}, {14, 6}},                      // all on one line
      {{0, 0}, {1, 0}},                               // two points
      {{0, 0}, {1, 1}, {0, 1}},                       // tiny
      {{0, 0}, {17, 1}, {30, 6}, {31, 13}, {2, 12}},  // as large as joins a run
      {{0, 0}, {40, 3}, {10, 35}},                    // too large to join one
  };
  std::vector<Op> assorted;
  for (int i = 0; i < 40; ++i) {
    const int x = (i * 17) % 80 - 12;
    const int y = (i * 11) % 64 - 10;
    assorted.push_back(Line(kRed, 1, x, y, x + 1, y + 20));
    std::vector<POINT> shape = shapes[static_cast<std::size_t>(i) % shapes.size()];
    for (POINT& p : shape) p = POINT{p.x + x, p.y + y};
    // Twice: the second one finds its shape made.
    assorted.push_back(Op{Op::kPolygon, kRed, 1, 0, 0, 0, 0, shape});
    assorted.push_back(Op{Op::kPolygon, kRed, 1, 0, 0, 0, 0, shape});
  }
  cases.push_back({"polygons of every kind in a run", assorted});

  // Vertical lines of a run, as a grid and a dense line draw them: down and up, of
  // no length, on columns and rows off the surface, over and beside each other.
  std::vector<Op> verticals;
  for (int i = 0; i < 120; ++i) {
    const int x = (i * 7) % 70 - 3;
    const int y0 = (i * 13) % 70 - 10;
    const int y1 = (i * 29) % 70 - 10;
    verticals.push_back(Line(kRed, 1, x, y0, x, i % 9 == 0 ? y0 : y1));
    if (i % 11 == 0) verticals.push_back(Line(kRed, 1, x, y1, x + 1, y0));
  }
  cases.push_back({"vertical lines in a run", verticals});

  // Markers without a line before them, so that none joins a run: shapes and sizes
  // changing from one to the next, in colours taking turns, and shapes of a pen and
  // a brush of two colours (which are not stamped) between them, over every edge.
  const std::vector<std::vector<POINT>> markers = {
      {{0, -2}, {2, 2}, {-2, 2}}, {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}, {{0, -2}, {2, 0}, {0, 2}, {-2, 0}},
      {{0, -4}, {4, 4}, {-4, 4}}, {{0, -2}, {3, 2}, {-2, 2}}};
  std::vector<Op> loose;
  for (int i = 0; i < 90; ++i) {
    const int c = (i * 23) % 76 - 6;
    const int r = (i * 17) % 60 - 6;
    const COLORREF color = i % 4 == 3 ? kBlue : kRed;
    if (i % 3 == 0) {
      const int d = 2 + i % 5;
      loose.push_back(Op{Op::kEllipse, color, 1, c - d, r - d, c + d, r + d + i % 2});
    } else {
      std::vector<POINT> shape = markers[static_cast<std::size_t>(i) % markers.size()];
      for (POINT& p : shape) p = POINT{p.x + c, p.y + r};
      loose.push_back(Op{Op::kPolygon, color, 1, 0, 0, 0, 0, shape});
    }
    if (i % 10 == 0) loose.push_back(Op{Op::kOtherContext, kGreen, 1, 0, r, kWidth, r});
  }
  cases.push_back({"markers without a line", loose});

  // RECT-REPEAT: bars a pixel wide, as a dense chart draws them, dozens to a column,
  // over every edge, some empty or 1 x 1; now and then one of another colour, one
  // with a wide pen of the bars' colour, or a span, on the same columns.
  std::vector<Op> bars;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> row(-8, kHeight + 8);
  for (int i = 0; i < 600; ++i) {
    const int x = i / 9 - 2;
    const int base = i % 2 == 0 ? 40 : kHeight + 3;
    const int top = i % 37 == 0 ? base - 1 : row(random);
    COLORREF color = kRed;
    int width = 1;
    if (i % 23 == 0) color = kBlue;
    if (i % 31 == 0) width = 3;
    bars.push_back(Op{Op::kRectangle, color, width, x, top, x + 1 + (i % 41 == 0 ? 1 : 0), base});
    if (i % 53 == 0) bars.push_back(Op{Op::kSpan, kGreen, 1, x - 1, row(random), x + 2, 0});
  }
  cases.push_back({"bars sharing columns", bars});

  // RECT-RUN: batches of bars as a dense chart draws them, each box of a batch alone
  // drawn on a context of its own. Dozens of bars to a column above and below a base,
  // over every edge; bars without rows, 1 x 1 and one to ten rows tall, upside down,
  // with swapped sides, wider than a pixel; empty batches; batches of other colours,
  // of pens unlike their brushes and wide pens between them; the bitmap written
  // between batches.
  const auto batchOf = [](COLORREF color, int width, std::vector<RECT> boxes, COLORREF brush = kSameAsPen) {
    Op op{Op::kRectangles, color, width, 0, 0, 0, 0};
    op.boxes = std::move(boxes);
    op.brushColor = brush;
    return op;
  };
  std::mt19937 denseRandom(11);
  const auto denseBars = [&denseRandom](int firstColumn, int lastColumn, int perColumn) {
    std::uniform_int_distribution<int> denseRow(-10, kHeight + 10);
    std::uniform_int_distribution<int> kind(0, 29);
    std::vector<RECT> boxes;
    for (int x = firstColumn; x <= lastColumn; ++x) {
      for (int k = 0; k < perColumn; ++k) {
        const int base = k % 3 == 0 ? kHeight + 4 : (k % 3 == 1 ? 30 : -5);
        int top = denseRow(denseRandom);
        int left = x;
        int right = x + 1;
        switch (kind(denseRandom)) {
          case 0: top = base; break;                  // no rows
          case 1: top = base - 1; break;              // one row: 1 x 1
          case 2: top = base + 1; break;              // one row below the base
          case 3: std::swap(left, right); break;      // sides swapped
          case 4: right = x + 2 + k % 3; break;       // wider
          case 5: left = right; break;                // no columns
          default: break;
        }
        boxes.push_back(kind(denseRandom) % 7 == 0 ? RECT{left, base, right, top} : RECT{left, top, right, base});
      }
    }
    return boxes;
  };
  std::vector<RECT> tall;
  for (int height = 0; height <= 10; ++height) {
    for (const int bottom : {kHeight - 1, kHeight, kHeight + 3, height}) {
      tall.push_back(RECT{height * 3, bottom - height, height * 3 + 1, bottom});
      tall.push_back(RECT{height * 3 + 1, bottom - height, height * 3 + 1 + 1 + height % 3, bottom});
    }
  }
  cases.push_back({"a batch of bars of every height", {batchOf(kRed, 1, tall)}});
  cases.push_back({"dense batches over every edge",
                   {batchOf(kRed, 1, denseBars(-3, 20, 40)), batchOf(kRed, 1, denseBars(18, 40, 55)),
                    batchOf(kRed, 1, denseBars(38, kWidth + 3, 30))}});
  cases.push_back({"dense batches taking turns in colour",
                   {batchOf(kRed, 1, denseBars(-2, 30, 20)), batchOf(kBlue, 1, denseBars(-2, 30, 20)),
                    batchOf(kRed, 1, denseBars(10, 50, 25)), batchOf(kGreen, 1, denseBars(0, kWidth, 9))}});
  cases.push_back({"dense batches with pens unlike their brushes",
                   {batchOf(kRed, 1, denseBars(-2, 30, 12)), batchOf(kRed, 1, denseBars(5, 40, 12), kBlue),
                    batchOf(kRed, 1, denseBars(5, 40, 12)), batchOf(kRed, 3, denseBars(20, 50, 6)),
                    batchOf(kRed, 1, denseBars(20, 60, 12)), batchOf(kGreen, 2, denseBars(-3, 12, 5), kRed),
                    batchOf(kRed, 1, denseBars(-3, 12, 12))}});
  std::vector<Op> written = {batchOf(kRed, 1, denseBars(0, 40, 30))};
  for (const Op& between : {Op{Op::kSpan, kGreen, 1, 0, 20, 64, 20}, Op{Op::kOtherContext, kBlue, 1, 2, 33, 50, 33},
                            Op{Op::kOtherBitmap, kBlue, 1, 0, 25, 64, 25}, Line(kRed, 1, 10, 0, 10, 47),
                            Line(kBlue, 1, 12, 0, 12, 47), Op{Op::kRectangle, kRed, 1, 14, 2, 15, 40},
                            Op{Op::kRectangle, kBlue, 1, 16, 2, 17, 40},
                            Op{Op::kRectangle, kRed, 1, 3, 10, 9, 20, {}, {}, kBlue}}) {
    written.push_back(between);
    written.push_back(batchOf(kRed, 1, denseBars(0, 40, 30)));
  }
  cases.push_back({"the bitmap written between batches", written});
  // A box of the batch over the last box painted before it, in and out of its rows.
  cases.push_back({"a batch after a bar of its colour",
                   {Op{Op::kRectangle, kRed, 1, 5, 10, 6, 30},
                    batchOf(kRed, 1, {{5, 12, 6, 30}, {5, 20, 6, 30}, {5, 4, 6, 30}, {6, 4, 7, 30}}),
                    Op{Op::kRectangle, kRed, 1, 7, 10, 8, 30},
                    batchOf(kRed, 1, {{7, 30, 8, 35}, {7, 35, 8, 36}, {7, 36, 8, 40}})}});
  // The first run of a batch: boxes without columns at column 0 come before it and
  // must not start one; a box at column 0 after them.
  cases.push_back({"a batch starting at column 0",
                   {batchOf(kRed, 1, {{0, 5, 0, 9}, {0, 3, 0, 40}, {0, 9, 1, 20}, {0, 20, 1, 21}, {0, 21, 1, 30}}),
                    batchOf(kRed, 1, {{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 1, 1, 2}, {0, 2, 1, 3}}),
                    batchOf(kRed, 1, {})}});
  // Rows at the ends of int32, where a height overflows 32 bits.
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  cases.push_back({"a batch of bars reaching the ends of int32",
                   {batchOf(kRed, 1, {{3, kMin, 4, kMax}, {3, 10, 4, 20}, {3, kMax - 1, 4, kMax},
                                      {4, kMax, 5, kMin}, {4, kMax - 1, 5, kMax}, {4, 5, 5, 6},
                                      {5, kMin, 6, kMin + 1}, {5, kMin + 1, 6, 12}, {5, 12, 6, 13},
                                      {6, 12, 7, 13}, {6, 13, 7, 14}, {kMin, 30, kMax, 31},
                                      {kMin, 31, kMax, 33}, {kMax, 2, kMin, 1}, {kMin, 40, kMin + 1, kMax}})}});

  // PolylineTo and Ellipses: one call for what a chart's line series draws, against
  // each line and ellipse on a context of its own. Pens of widths 1 to 3 (the wider
  // ones go through LineTo and Ellipse), lines over every edge and leaving and
  // re-entering the picture, markers clipped at each edge.
  for (int width : {1, 2, 3}) {
    const std::string pen = ", pen " + std::to_string(width);
    const int d = 2 * width;
    const std::vector<POINT> dense = DensePoints(8, 700, 2, 62, 3, 45);
    const std::vector<POINT> edges = DensePoints(9, 700, -8, 72, -12, 60);
    cases.push_back({"polyline" + pen, {PolylineOp(kRed, width, dense)}});
    cases.push_back({"polyline clipped at every edge" + pen, {PolylineOp(kRed, width, edges)}});
    cases.push_back({"scattered polyline" + pen, {PolylineOp(kRed, width, ScatteredPoints(10, 300))}});
    cases.push_back({"polyline with circle markers" + pen,
                     {PolylineOp(kRed, width, dense), EllipsesOp(kRed, width, MarkerBoxes(dense, d))}});
    cases.push_back({"polyline with circle markers clipped at every edge" + pen,
                     {PolylineOp(kRed, width, edges), EllipsesOp(kRed, width, MarkerBoxes(edges, d))}});
    cases.push_back({"circle markers without a line" + pen, {EllipsesOp(kRed, width, MarkerBoxes(edges, d))}});
  }
  // Lines leaving the picture and coming back, vertical ones beyond each edge, and
  // points far outside it.
  cases.push_back({"polyline leaving and re-entering the picture",
                   {PolylineOp(kRed, 1, {{5, 5}, {5, -9}, {6, -9}, {6, 20}, {-4, 20}, {-4, 30}, {3, 30}, {3, 60},
                                         {40, 60}, {40, 10}, {70, 10}, {70, 40}, {63, 40}, {63, 2}, {63, 47},
                                         {-100000, 24}, {100000, 25}, {30, -100000}, {30, 100000}, {31, 20}})}});
  // The polyline goes on from a run a line began, and a line goes on from it; a
  // polyline of one point; one of another colour over the run.
  cases.push_back({"polyline continuing a run",
                   {Line(kRed, 1, 20, 2, 20, 40), PolylineOp(kRed, 1, {{20, 40}, {20, 5}, {21, 44}, {21, 1}}),
                    Line(kRed, 1, 21, 1, 21, 46), PolylineOp(kRed, 1, {{21, 46}}),
                    PolylineOp(kRed, 1, {{21, 46}, {22, 0}, {22, 47}})}});
  cases.push_back({"polylines of two colours taking turns",
                   {PolylineOp(kRed, 1, DensePoints(11, 200, 10, 30, 0, 47)),
                    PolylineOp(kBlue, 1, DensePoints(12, 200, 10, 30, 0, 47)),
                    PolylineOp(kRed, 1, DensePoints(13, 200, 10, 30, 0, 47))}});
  // Whatever is written between a polyline and its markers, or between two batches of
  // markers, ends the run, and the markers after it paint what the run no longer holds.
  {
    const std::vector<POINT> points = DensePoints(14, 500, 4, 60, 4, 44);
    const std::vector<RECT> boxes = MarkerBoxes(points, 2);
    const std::vector<RECT> firstHalf(boxes.begin(), boxes.begin() + 250);
    const std::vector<RECT> secondHalf(boxes.begin() + 250, boxes.end());
    const std::vector<std::pair<std::string, Op>> between = {
        {"a span", Op{Op::kSpan, kBlue, 1, 0, 20, 64, 20}},
        {"a rectangle", Op{Op::kRectangle, kBlue, 1, 10, 10, 30, 30}},
        {"a line of another colour", Line(kBlue, 1, 20, 0, 20, 47)},
        {"another context writing", Op{Op::kOtherContext, kBlue, 1, 0, 15, 64, 15}},
        {"another bitmap selected between", Op{Op::kOtherBitmap, kBlue, 1, 0, 15, 64, 15}},
        {"markers of another colour", EllipsesOp(kBlue, 1, MarkerBoxes(DensePoints(15, 60, 4, 60, 4, 44), 2))},
    };
    for (const auto& [what, op] : between) {
      cases.push_back({"markers after " + what,
                       {PolylineOp(kRed, 1, points), op, EllipsesOp(kRed, 1, firstHalf), op,
                        EllipsesOp(kRed, 1, secondHalf)}});
    }
  }
  // Markers of one batch changing size, shape and columns from one to the next: boxes
  // upside down, empty, 1 and 2 pixels across (drawn as rectangles), larger than join
  // a run (drawn as any ellipse, ending the run), the same columns at two sizes in
  // turn, and boxes that reach just past or just short of each edge.
  {
    const std::vector<POINT> points = DensePoints(16, 400, 0, 64, 0, 48);
    std::vector<RECT> mixed;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const POINT& p = points[i];
      const int d = 1 + static_cast<int>(i % 4 == 0 ? (i / 4) % 4 : 1);
      RECT box{p.x - d, p.y - d, p.x + d + static_cast<int>(i % 3 == 0), p.y + d};
      if (i % 17 == 0) box = RECT{box.right, box.bottom, box.left, box.top};
      if (i % 29 == 0) box = RECT{p.x, p.y, p.x, p.y + 4};
      if (i % 31 == 0) box = RECT{p.x, p.y, p.x + 1, p.y + 6};
      if (i % 37 == 0) box = RECT{p.x, p.y, p.x + 2, p.y + 2};
      if (i % 97 == 0) box = RECT{p.x - 18, p.y - 18, p.x + 18, p.y + 18};
      mixed.push_back(box);
    }
    cases.push_back({"markers of every size in one batch", {PolylineOp(kRed, 1, points), EllipsesOp(kRed, 1, mixed)}});
    std::vector<RECT> atEdges;
    for (int k = -6; k <= 6; ++k) {
      atEdges.push_back(RECT{k, 20, k + 4, 24});
      atEdges.push_back(RECT{kWidth - 4 + k, 20, kWidth + k, 24});
      atEdges.push_back(RECT{30, k, 34, k + 4});
      atEdges.push_back(RECT{30, kHeight - 4 + k, 34, kHeight + k});
      atEdges.push_back(RECT{k, k, k + 5, k + 5});
    }
    std::vector<POINT> edgeLine;
    for (int k = -6; k <= 6; ++k) {
      edgeLine.push_back(POINT{k + 2, 0});
      edgeLine.push_back(POINT{k + 2, kHeight});
    }
    for (int k = -6; k <= 6; ++k) {
      edgeLine.push_back(POINT{kWidth + k - 2, 0});
      edgeLine.push_back(POINT{kWidth + k - 2, kHeight});
    }
    cases.push_back({"markers at every edge", {PolylineOp(kRed, 1, edgeLine), EllipsesOp(kRed, 1, atEdges)}});
    // A column the run holds in part: markers on it held from one top row to another.
    std::vector<RECT> oneColumn;
    for (int top = -3; top < kHeight; ++top) oneColumn.push_back(RECT{20, top, 24, top + 4});
    cases.push_back({"markers down columns the run holds in part",
                     {PolylineOp(kRed, 1, {{20, 10}, {20, 30}, {21, 8}, {21, 31}, {22, 12}, {22, 29}, {23, 9}, {23, 33}}),
                      EllipsesOp(kRed, 1, oneColumn)}});
    // Polygon markers of each shape in one Polygons call, with pens of widths 1 to 3,
    // over a line of their colour and without one, clipped at every edge; after
    // whatever ends the run; shapes changing within a call (concave, flat, too large
    // to stamp) and on the same columns; a brush of another colour.
    const char* const shapeNames[] = {"triangle", "square", "diamond"};
    const std::vector<POINT> edges = DensePoints(17, 500, -8, 72, -12, 60);
    for (int shape = 0; shape < 3; ++shape) {
      const int each = shape == 0 ? 3 : 4;
      for (int width : {1, 2, 3}) {
        const std::string name = std::string(shapeNames[shape]) + " markers, pen " + std::to_string(width);
        cases.push_back({name, {PolylineOp(kRed, width, points),
                                PolygonsOp(kRed, width, each, MarkerShapes(shape, points, 2 * width))}});
        cases.push_back({name + ", clipped at every edge",
                         {PolylineOp(kRed, width, edges),
                          PolygonsOp(kRed, width, each, MarkerShapes(shape, edges, 2 * width))}});
        cases.push_back({name + ", without a line", {PolygonsOp(kRed, width, each, MarkerShapes(shape, edges, 2 * width))}});
      }
      const std::vector<POINT> marks = MarkerShapes(shape, points, 2);
      const std::vector<POINT> firstHalf(marks.begin(), marks.begin() + 200 * each);
      const std::vector<POINT> secondHalf(marks.begin() + 200 * each, marks.end());
      cases.push_back({std::string(shapeNames[shape]) + " markers after a span",
                       {PolylineOp(kRed, 1, points), Op{Op::kSpan, kBlue, 1, 0, 20, 64, 20},
                        PolygonsOp(kRed, 1, each, firstHalf), Op{Op::kOtherContext, kBlue, 1, 0, 15, 64, 15},
                        PolygonsOp(kRed, 1, each, secondHalf)}});
      cases.push_back({std::string(shapeNames[shape]) + " markers of a brush of another colour",
                       {PolylineOp(kRed, 1, points), PolygonsOp(kRed, 1, each, marks, kBlue)}});
    }
    std::vector<POINT> changing;
    for (int i = 0; i < 120; ++i) {
      const POINT& p = points[static_cast<std::size_t>(i)];
      const int c = p.x, r = p.y, d = 1 + i % 3;
      std::vector<std::vector<POINT>> kinds = {
          {{c, r - d}, {c + d, r + d}, {c - d, r + d}, {c, r + 2}},           // concave
          {{c - d, r - d}, {c + d, r + d}, {c + d, r - d}, {c - d, r + d}},   // self-crossing
          {{c, r}, {c + 3, r + 1}, {c + 6, r + 2}, {c + 9, r + 3}},           // all on one line
          {{c, r}, {c + 40, r + 3}, {c + 10, r + 35}, {c, r + 1}},            // too large to stamp
          {{c - d, r - d}, {c + d, r - d}, {c + d, r + d}, {c - d, r + d}}};  // a square
      const std::vector<POINT>& kind = kinds[static_cast<std::size_t>(i % 7 < 5 ? i % 7 : 4)];
      changing.insert(changing.end(), kind.begin(), kind.end());
    }
    cases.push_back({"polygons changing within one call", {PolylineOp(kRed, 1, points), PolygonsOp(kRed, 1, 4, changing)}});
    std::vector<POINT> downColumn;
    for (int top = -3; top < kHeight; ++top) {
      downColumn.insert(downColumn.end(), {{22, top}, {24, top + 4}, {20, top + 4}});
    }
    cases.push_back({"triangles down columns the run holds in part",
                     {PolylineOp(kRed, 1, {{20, 10}, {20, 30}, {21, 8}, {21, 31}, {22, 12}, {22, 29}, {23, 9}, {23, 33},
                                           {24, 14}, {24, 30}}),
                      PolygonsOp(kRed, 1, 3, downColumn)}});
    // A pen of another colour than the brush: no marker, each drawn as Ellipse draws it.
    cases.push_back({"ellipses of a pen and a brush of two colours",
                     {PolylineOp(kRed, 1, points), EllipsesOp(kRed, 1, mixed, kBlue)}});
  }
  return cases;
}

class LineRun : public ::testing::TestWithParam<unsigned> {};

TEST_P(LineRun, PaintsWhatTheLinesDrawnOneAtATimePaint) {
  const unsigned bits = GetParam();
  for (const RunCase& c : Cases()) {
    Canvas runs(kWidth, kHeight, bits);
    for (const Op& op : c.script) Apply(runs.Dc(), runs.Bitmap(), op);

    Canvas alone(kWidth, kHeight, bits);
    for (const Op& op : c.script) {
      for (const Op& single : OneAtATime(op)) {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&alone.Bitmap());
        Apply(dc, alone.Bitmap(), single);
      }
    }
    EXPECT_TRUE(testing::SamePixels(runs.Bitmap(), alone.Bitmap())) << c.name << " at " << bits << " bits\n"
                      << SideBySide(alone.All(), runs.All());
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, LineRun, ::testing::Values(24u, 32u));

}  // namespace
}  // namespace plotvane
