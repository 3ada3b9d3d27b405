// Polygon fill.
//
// 1. Every non-horizontal edge is oriented downwards and sorted by its top row.
// 2. Only rows on the surface are scanned; an edge entering the scan below its top
//    starts from an exact division, then steps one row at a time by a quotient and
//    remainder, so no row costs a division and no value is rounded.
// 3. On each row the crossings are sorted and paired into spans.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gdi/raster.h"

namespace plotvane::raster {
namespace {

// floor(num / den) and the remainder that goes with it, den > 0.
struct FloorDivision {
  std::int64_t quotient;
  std::int64_t remainder;  // in [0, den)
};

FloorDivision DivideFloor(Int128 num, std::int64_t den) {
  Int128 q = num / den;
  Int128 r = num % den;
  if (r < 0) {
    r += den;
    q -= 1;
  }
  return FloorDivision{static_cast<std::int64_t>(q), static_cast<std::int64_t>(r)};
}

struct Edge {
  std::int64_t top;     // first row the edge spans
  std::int64_t bottom;  // first row it no longer spans
  std::int64_t xTop;    // x at row top
  std::int64_t dx;      // x(bottom) - x(top)
  std::int64_t dy;      // bottom - top, > 0
};

// An edge's exact x on the current row as floor part and remainder over dy:
// x = whole + fraction / dy with 0 <= fraction < dy.
struct ActiveEdge {
  std::int64_t bottom;
  std::int64_t whole;
  std::int64_t fraction;
  std::int64_t dy;
  FloorDivision step;  // dx / dy, the change per row

  // POLY-SPAN: ceil(exact x).
  std::int64_t Crossing() const { return whole + (fraction != 0 ? 1 : 0); }

  void NextRow() {
    whole += step.quotient;
    fraction += step.remainder;
    if (fraction >= dy) {
      fraction -= dy;
      ++whole;
    }
  }
};

ActiveEdge StartEdge(const Edge& e, std::int64_t row) {
  const FloorDivision at = DivideFloor(Int128{row - e.top} * e.dx, e.dy);
  return ActiveEdge{e.bottom, e.xTop + at.quotient, at.remainder, e.dy, DivideFloor(e.dx, e.dy)};
}

}  // namespace

// POLY-SPAN
// ALTERNATE fill: rows from the topmost vertex to the bottommost, that one excluded;
// each edge spanning a row (top <= y < bottom) crosses it at ceil(exact x), so left
// edges and top rows are in, right edges and bottom rows out. Horizontal edges never
// cross a row. Scans only the rows of `out`'s surface.
void AddPolygonFill(SpanSet& out, std::span<const Point64> points) {
  const std::size_t n = points.size();
  if (n < 3) return;
  std::vector<Edge> edges;
  edges.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Point64 a = points[i];
    Point64 b = points[(i + 1) % n];
    if (a.y == b.y) continue;
    if (a.y > b.y) std::swap(a, b);
    edges.push_back(Edge{a.y, b.y, a.x, b.x - a.x, b.y - a.y});
  }
  if (edges.empty()) return;
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.top < b.top; });

  std::int64_t last = edges.front().bottom;
  for (const Edge& e : edges) last = std::max(last, e.bottom);
  const std::int64_t rowBegin = std::max<std::int64_t>(edges.front().top, 0);
  const std::int64_t rowEnd = std::min(last, out.Height());

  std::vector<ActiveEdge> active;
  std::vector<std::int64_t> crossings;
  std::size_t next = 0;
  for (std::int64_t y = rowBegin; y < rowEnd; ++y) {
    std::erase_if(active, [y](const ActiveEdge& e) { return e.bottom <= y; });
    for (; next < edges.size() && edges[next].top <= y; ++next) {
      if (edges[next].bottom > y) active.push_back(StartEdge(edges[next], y));
    }
    crossings.clear();
    for (const ActiveEdge& e : active) crossings.push_back(e.Crossing());
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      out.Add(y, crossings[i], crossings[i + 1]);
    }
    for (ActiveEdge& e : active) e.NextRow();
  }
}

}  // namespace plotvane::raster
