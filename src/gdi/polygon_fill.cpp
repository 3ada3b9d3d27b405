// SPDX-License-Identifier: MIT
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

#include "gdi/raster.h"

namespace plotvane::raster {
namespace {

using FloorDivision = PolygonFiller::FloorDivision;

FloorDivision DivideFloor(Int128 num, std::int64_t den) {
  Int128 q = num / den;
  Int128 r = num % den;
  if (r < 0) {
    r += den;
    q -= 1;
  }
  return FloorDivision{static_cast<std::int64_t>(q), static_cast<std::int64_t>(r)};
}

}  // namespace

// POLY-SPAN
// ALTERNATE fill: rows from the topmost vertex to the bottommost, that one excluded;
// each edge spanning a row (top <= y < bottom) crosses it at ceil(exact x), so left
// edges and top rows are in, right edges and bottom rows out. Horizontal edges never
// cross a row. Scans only the rows of `out`'s surface.
void PolygonFiller::Fill(SpanSet& out, std::span<const Point64> points) {
  const std::size_t n = points.size();
  if (n < 3) return;
  m_aEdges.clear();
  for (std::size_t i = 0; i < n; ++i) {
    Point64 a = points[i];
    Point64 b = points[(i + 1) % n];
    if (a.y == b.y) continue;
    if (a.y > b.y) std::swap(a, b);
    m_aEdges.push_back(Edge{a.y, b.y, a.x, b.x - a.x, b.y - a.y});
  }
  if (m_aEdges.empty()) return;
  std::sort(m_aEdges.begin(), m_aEdges.end(),
            [](const Edge& a, const Edge& b) { return a.top < b.top; });

  std::int64_t last = m_aEdges.front().bottom;
  for (const Edge& e : m_aEdges) last = std::max(last, e.bottom);
  const std::int64_t rowBegin = std::max<std::int64_t>(m_aEdges.front().top, 0);
  const std::int64_t rowEnd = std::min(last, out.Height());

  m_aActive.clear();
  std::size_t next = 0;
  for (std::int64_t y = rowBegin; y < rowEnd; ++y) {
    std::erase_if(m_aActive, [y](const ActiveEdge& e) { return e.bottom <= y; });
    for (; next < m_aEdges.size() && m_aEdges[next].top <= y; ++next) {
      const Edge& e = m_aEdges[next];
      if (e.bottom <= y) continue;
      // An edge entering the scan below its top starts from an exact division.
      const FloorDivision at = DivideFloor(Int128{y - e.top} * e.dx, e.dy);
      m_aActive.push_back(
          ActiveEdge{e.bottom, e.xTop + at.quotient, at.remainder, e.dy, DivideFloor(e.dx, e.dy)});
    }
    m_aCrossings.clear();
    // POLY-SPAN: ceil(exact x).
    for (const ActiveEdge& e : m_aActive)
      m_aCrossings.push_back(e.whole + (e.fraction != 0 ? 1 : 0));
    std::sort(m_aCrossings.begin(), m_aCrossings.end());
    for (std::size_t i = 0; i + 1 < m_aCrossings.size(); i += 2) {
      out.Add(y, m_aCrossings[i], m_aCrossings[i + 1]);
    }
    for (ActiveEdge& e : m_aActive) {
      e.whole += e.step.quotient;
      e.fraction += e.step.remainder;
      if (e.fraction >= e.dy) {
        e.fraction -= e.dy;
        ++e.whole;
      }
    }
  }
}

void AddPolygonFill(SpanSet& out, std::span<const Point64> points) {
  PolygonFiller().Fill(out, points);
}

}  // namespace plotvane::raster
