// SPDX-License-Identifier: MIT
// Pens wider than one pixel: geometric strokes with round caps and joins.
//
// 1. The disc that every vertex gets is computed once per stroke, as the elliptic
//    region of a w x w box.
// 2. Each segment adds its body: a band for horizontal and vertical segments, a
//    quadrilateral filled by the polygon rule for the others.
// 3. Parts of the stroke whose box misses the surface are not generated; the caller
//    merges what was added, so overlaps are painted once.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gdi/raster.h"

namespace plotvane::raster {
namespace {

std::int64_t Abs(std::int64_t v) { return v < 0 ? -v : v; }

// Half away from zero; the values rounded here are never negative and never exceed a
// pen width, so the conversion is in range.
std::int64_t RoundHalfUp(double value) {
  return static_cast<std::int64_t>(std::floor(value + 0.5));
}

bool BoxMisses(const SpanSet& out, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
  return r <= 0 || b <= 0 || l >= out.Width() || t >= out.Height();
}

// WIDE-DISC: the w x w box around a vertex covers offsets -(w/2) .. (w+1)/2 - 1, so
// an even width reaches one pixel further to the top and left.
void AddDisc(SpanSet& out, const EllipseProfile& disc, Point64 centre, std::int64_t width) {
  const std::int64_t l = centre.x - width / 2;
  const std::int64_t t = centre.y - width / 2;
  if (BoxMisses(out, l, t, l + width, t + width)) return;
  const std::int64_t rowBegin = std::max<std::int64_t>(t, 0);
  const std::int64_t rowEnd = std::min(t + width, out.Height());
  for (std::int64_t y = rowBegin; y < rowEnd; ++y) {
    const std::int64_t k = disc.RowAt(y - t).outer;
    out.Add(y, l + k, l + width - k);
  }
}

// WIDE-HV, WIDE-DIAG
void AddSegmentBody(SpanSet& out, PolygonFiller& filler, Point64 p, Point64 q, std::int64_t width) {
  const std::int64_t dx = q.x - p.x;
  const std::int64_t dy = q.y - p.y;
  if (dx == 0 && dy == 0) return;
  const std::int64_t before = width / 2;
  if (BoxMisses(out, std::min(p.x, q.x) - width, std::min(p.y, q.y) - width,
                std::max(p.x, q.x) + width, std::max(p.y, q.y) + width)) {
    return;
  }
  if (dy == 0) {
    // WIDE-HV: the end column is left to the end disc.
    const std::int64_t rowBegin = std::max<std::int64_t>(p.y - before, 0);
    const std::int64_t rowEnd = std::min(p.y - before + width, out.Height());
    for (std::int64_t y = rowBegin; y < rowEnd; ++y)
      out.Add(y, std::min(p.x, q.x), std::max(p.x, q.x));
    return;
  }
  if (dx == 0) {
    const std::int64_t rowBegin = std::max<std::int64_t>(std::min(p.y, q.y), 0);
    const std::int64_t rowEnd = std::min(std::max(p.y, q.y), out.Height());
    for (std::int64_t y = rowBegin; y < rowEnd; ++y) out.Add(y, p.x - before, p.x - before + width);
    return;
  }
  // WIDE-DIAG: the pen's half-width w/2 along the unit normal (|dy|, |dx|) / len has
  // components vx/2 and vy/2. The side facing +x takes the rounded-up halves
  // (vx + 1) / 2 and (vy + 1) / 2, the other side the plain halves, which splits the
  // width as the even-width discs do. The normal facing +x points up (-y) when the
  // line falls to the right (dx * dy > 0) and down otherwise: the sign s.
  const double len = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
  const double w = static_cast<double>(width);
  const double vx = w * static_cast<double>(Abs(dy)) / len;
  const double vy = w * static_cast<double>(Abs(dx)) / len;
  const std::int64_t s = (dx > 0) == (dy > 0) ? 1 : -1;
  const Point64 wide{RoundHalfUp((vx + 1) / 2), -s * RoundHalfUp((vy + 1) / 2)};
  const Point64 narrow{-RoundHalfUp(vx / 2), s * RoundHalfUp(vy / 2)};
  const Point64 quad[4] = {Point64{p.x + wide.x, p.y + wide.y}, Point64{q.x + wide.x, q.y + wide.y},
                           Point64{q.x + narrow.x, q.y + narrow.y},
                           Point64{p.x + narrow.x, p.y + narrow.y}};
  filler.Fill(out, quad);
}

// True when `p` lies inside a straight horizontal or vertical run from `before` to
// `after`: both steps go the same way along the same axis.
bool InsideAxisRun(Point64 before, Point64 p, Point64 after) {
  const Point64 in{p.x - before.x, p.y - before.y};
  const Point64 out{after.x - p.x, after.y - p.y};
  const bool horizontal =
      in.y == 0 && out.y == 0 && ((in.x > 0 && out.x > 0) || (in.x < 0 && out.x < 0));
  const bool vertical =
      in.x == 0 && out.x == 0 && ((in.y > 0 && out.y > 0) || (in.y < 0 && out.y < 0));
  return horizontal || vertical;
}

}  // namespace

// WIDE-UNION, WIDE-DOT
// The segments' bodies plus a disc at every vertex: caps at the ends of an open
// polyline, joins at the others and at every vertex of a closed one. A single point
// (a zero-length line) is its disc.
// A vertex inside a straight horizontal or vertical run is passed over, which
// leaves the union as it is: the two bodies join into the run's body, and its disc,
// spanning the same rows (columns) as the band, is covered on each row by the band
// and the discs at the run's ends, because a disc's rows only narrow away from its
// middle. Ellipse outlines are mostly such runs.
void AddWideStroke(SpanSet& out, std::span<const Point64> points, bool closed, std::int64_t width) {
  const std::size_t n = points.size();
  if (n == 0 || width < 1) return;
  std::vector<Point64> kept;
  kept.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const bool end = !closed && (i == 0 || i + 1 == n);
    if (!end && n > 2 && InsideAxisRun(points[(i + n - 1) % n], points[i], points[(i + 1) % n])) {
      continue;
    }
    kept.push_back(points[i]);
  }
  const std::size_t m = kept.size();
  const std::size_t edges = closed ? m : m - 1;
  PolygonFiller filler;
  for (std::size_t i = 0; i < edges; ++i) {
    AddSegmentBody(out, filler, kept[i], kept[(i + 1) % m], width);
  }
  const EllipseProfile disc(width, width);
  for (const Point64& p : kept) AddDisc(out, disc, p, width);
}

}  // namespace plotvane::raster
