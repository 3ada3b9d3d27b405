// SPDX-License-Identifier: MIT
// Ellipses: the outline points, the interior rows and the wide outline.
//
// 1. EllipseProfile steps one quadrant of the integer ellipse fitted to the box's
//    inclusive corners, recording for each row its outermost and innermost outline
//    pixel; the other quadrants are mirrors.
// 2. The interior of a row runs between its outermost pixels; the 1-pixel outline is
//    the runs from outermost to innermost on each side.
// 3. A wide outline strokes the ordered outline points as a closed polyline.
// 4. Boxes beyond the exact bound switch to per-row formulas so that the work
//    follows the rows on the surface, not the size of the box.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gdi/raster.h"

namespace plotvane::raster {
namespace {

// Above this pen width a wide ellipse outline is drawn as a ring (ELLIPSE-HUGE): the
// exact stroke puts a disc of that size on every outline point.
constexpr std::int64_t kExactPenLimit = 64;

}  // namespace

// ELLIPSE-POINTS, ELLIPSE-REGION
// The rectangle-bounded variant of Zingl's integer ellipse, on the inclusive box
// [0, a] x [0, b] with a = width - 1 and b = height - 1, the distances between the
// outermost pixel centres. `err` is the ellipse's implicit function b^2 x^2 + a^2 y^2
// - a^2 b^2 / 4 (about the centre) at the next diagonal pixel, times 4 so that the
// half-pixel centre of an even-sized box stays integral (the b mod 2 terms); dx and dy
// are its changes for an x and a y step, which themselves grow by 8 b^2 and 8 a^2.
// Starting at the right end of the middle row(s), each turn steps y outwards while
// that keeps nearer the curve and x inwards likewise, until x passes the centre.
// Tall boxes can run out of x before reaching the top and bottom rows; the tail then
// finishes the centre column(s). With a, b <= 2^15 every term stays below 2^50.
EllipseProfile::EllipseProfile(std::int64_t width, std::int64_t height, Method method)
    : m_nWidth(width), m_nHeight(height) {
  if (method == Method::kEquation || width > kExactLimit || height > kExactLimit) return;
  m_bExact = true;
  if (width <= 2 || height <= 2) {
    // ELLIPSE-SMALL: such a box is its own region, and every pixel is outline.
    m_nMiddle = 0;
    m_aLowerRows.assign(static_cast<std::size_t>(height), Row{0, (width - 1) / 2});
    return;
  }
  const std::int64_t a = width - 1;
  const std::int64_t b = height - 1;
  const std::int64_t b1 = b & 1;
  std::int64_t dx = 4 * (1 - a) * b * b;
  std::int64_t dy = 4 * (b1 + 1) * a * a;
  std::int64_t err = dx + dy + b1 * a * a;
  const std::int64_t stepDy = 8 * a * a;
  const std::int64_t stepDx = 8 * b * b;
  std::int64_t x0 = 0;
  std::int64_t x1 = a;
  std::int64_t y0 = (b + 1) / 2;
  std::int64_t y1 = y0 - b1;
  m_nMiddle = y0;
  m_aLowerRows.assign(static_cast<std::size_t>(height - m_nMiddle), Row{a, -1});

  // Records (x, y) of the lower-right quadrant; the inset is measured on the mirrored
  // left side, a - x.
  const auto visit = [this, a](std::int64_t x, std::int64_t y) {
    if (y < m_nMiddle || y >= m_nHeight) return;
    Row& row = m_aLowerRows[static_cast<std::size_t>(y - m_nMiddle)];
    row.outer = std::min(row.outer, a - x);
    row.inner = std::max(row.inner, a - x);
    m_aQuadrant.push_back(Point64{x, y});
  };
  do {
    visit(x1, y0);
    const std::int64_t e2 = 2 * err;
    const bool stepY = e2 <= dy;
    if (stepY) {
      ++y0;
      --y1;
      dy += stepDy;
      err += dy;
    }
    // Both tests read the error from before this turn. That is how GDI steps (the
    // 9 x 9 circle shows it); the paper's listing also steps x when the y step left
    // 2 * err > dy. When neither test passes (possible only on the centre column of
    // a tall box, never seen up to 2^15) x steps, as the listing would, so the walk
    // always ends.
    if (e2 >= dx || !stepY) {
      ++x0;
      --x1;
      dx += stepDx;
      err += dx;
    }
  } while (x0 <= x1);
  while (y0 - y1 <= b) {
    visit(x1 + 1, y0);
    ++y0;
    --y1;
  }
  // Every row is reached by the walk; this only guards the invariants of Row.
  for (Row& row : m_aLowerRows) {
    if (row.inner < 0) row = Row{a / 2, a / 2};
  }
}

// ELLIPSE-HUGE
// How far right of the centre column the curve is at `rowOffset` rows from the
// centre row: with the axes a = width - 1 and b = height - 1 between outermost pixel
// centres, a/2 * sqrt(1 - (rowOffset / (b/2))^2), and 0 beyond the top and bottom.
double EllipseProfile::Reach(double rowOffset) const {
  const double a = static_cast<double>(m_nWidth - 1);
  const double b = static_cast<double>(m_nHeight - 1);
  if (b <= 0) return a / 2;
  const double rel = rowOffset / (b / 2);
  return rel >= 1 ? 0.0 : a / 2 * std::sqrt(1.0 - rel * rel);
}

// Row j from the equation, on the right side (the left mirrors it). The stepping
// keeps to the pixels where the ellipse's implicit function f(x, y) = a^2 (y^2 - Y(x)^2)
// = b^2 (x^2 - X(y)^2) is smallest in size, X and Y being the curve's reach across
// and down at a given offset from the centre. Between neighbours x - 1 and x that
// function is equal where X^2 = (x - 1/2)^2 + 1/4, and likewise for rows. So on a row
// at offset d from the centre:
//  - where the curve is steep the row has one pixel, the last x with
//    (x - 1/2)^2 + 1/4 <= X(d)^2;
//  - where it is flat the row has every column whose Y(x)^2 lies between
//    (d - 1/2)^2 + 1/4 and (d + 1/2)^2 + 1/4 (from 0 on the middle rows, and up to
//    the centre on the top and bottom rows).
// The outermost pixel is the further of the two answers and the innermost the nearer.
// On the boxes both methods can draw this gives the stepping's rows but for about
// one row in 20000, and those are one pixel off. Pixel i (0 .. a) of a row sits at
// i - a/2 from the centre; every value converted lies in [0, a + 1].
EllipseProfile::Row EllipseProfile::ComputedRow(std::int64_t j) const {
  const std::int64_t a = m_nWidth - 1;
  const std::int64_t centre = m_nWidth / 2;  // first pixel right of (or on) the centre
  const double half = static_cast<double>(a) / 2;
  const double b = static_cast<double>(m_nHeight - 1);
  const double d = std::abs(static_cast<double>(j) - b / 2);
  const auto pixel = [a, centre](double position) {
    return std::clamp(static_cast<std::int64_t>(std::floor(position)), centre, a);
  };
  const auto bandEdge = [](double rowOffset) { return std::sqrt(rowOffset * rowOffset + 0.25); };
  const double across = Reach(d);
  const std::int64_t nearest = pixel(half + 0.5 + std::sqrt(std::max(across * across - 0.25, 0.0)));
  const std::int64_t bandOuter = pixel(half + Reach(d >= 1 ? bandEdge(d - 0.5) : 0.0));
  const double upper = bandEdge(d + 0.5);
  const std::int64_t bandInner = upper >= b / 2 ? centre : pixel(half + Reach(upper)) + 1;
  const std::int64_t hi = std::max(nearest, bandOuter);
  const std::int64_t lo = std::clamp(std::min(nearest, bandInner), centre, hi);
  return Row{a - hi, a - lo};
}

EllipseProfile::Row EllipseProfile::RowAt(std::int64_t j) const {
  if (!m_bExact) return ComputedRow(j);
  // The upper half mirrors the lower: row j and row height - 1 - j.
  const std::int64_t lowerRow = j >= m_nMiddle ? j : m_nHeight - 1 - j;
  return m_aLowerRows[static_cast<std::size_t>(lowerRow - m_nMiddle)];
}

// The quadrant runs from the right end of the middle row to the bottom centre; the
// loop goes on through its mirror images, left-bottom, left-top and right-top, each
// traversed so that one ends where the next begins.
std::vector<Point64> EllipseProfile::Loop() const {
  const std::int64_t a = m_nWidth - 1;
  const std::int64_t b = m_nHeight - 1;
  std::vector<Point64> loop;
  loop.reserve(4 * m_aQuadrant.size());
  const auto add = [&loop](Point64 p) {
    if (loop.empty() || !(loop.back() == p)) loop.push_back(p);
  };
  for (const Point64& p : m_aQuadrant) add(p);
  for (auto it = m_aQuadrant.rbegin(); it != m_aQuadrant.rend(); ++it) add({a - it->x, it->y});
  for (const Point64& p : m_aQuadrant) add({a - p.x, b - p.y});
  for (auto it = m_aQuadrant.rbegin(); it != m_aQuadrant.rend(); ++it) add({it->x, b - it->y});
  while (loop.size() > 1 && loop.back() == loop.front()) loop.pop_back();
  return loop;
}

namespace {

// The rows of the box [t, b) that lie on the surface of `out`.
struct RowRange {
  std::int64_t begin;
  std::int64_t end;
};

RowRange SurfaceRows(const SpanSet& out, std::int64_t t, std::int64_t b) {
  return RowRange{std::max<std::int64_t>(t, 0), std::min(b, out.Height())};
}

}  // namespace

// ELLIPSE-REGION
void AddEllipseRegion(SpanSet& out, std::int64_t l, std::int64_t t, std::int64_t r,
                      std::int64_t b) {
  if (r <= l || b <= t) return;
  const EllipseProfile profile(r - l, b - t);
  const RowRange rows = SurfaceRows(out, t, b);
  for (std::int64_t y = rows.begin; y < rows.end; ++y) {
    const std::int64_t k = profile.RowAt(y - t).outer;
    out.Add(y, l + k, r - k);
  }
}

// ELLIPSE-POINTS: on each row the outline is a run from the outermost to the
// innermost pixel on the left, and its mirror on the right; they meet on the top
// and bottom rows.
void AddEllipseOutline(SpanSet& out, std::int64_t l, std::int64_t t, std::int64_t r,
                       std::int64_t b) {
  if (r <= l || b <= t) return;
  const EllipseProfile profile(r - l, b - t);
  const RowRange rows = SurfaceRows(out, t, b);
  for (std::int64_t y = rows.begin; y < rows.end; ++y) {
    const EllipseProfile::Row row = profile.RowAt(y - t);
    const std::int64_t leftEnd = l + row.inner + 1;
    const std::int64_t rightBegin = r - 1 - row.inner;
    if (leftEnd >= rightBegin) {
      out.Add(y, l + row.outer, r - row.outer);
    } else {
      out.Add(y, l + row.outer, leftEnd);
      out.Add(y, rightBegin, r - row.outer);
    }
  }
}

// ELLIPSE-POINTS stroked with WIDE-UNION; ELLIPSE-HUGE as a ring.
// The ring is the region of the box grown by the pen's reach outside the outline
// minus that of the box shrunk by its reach inside: the pen's disc spans offsets
// -(w/2) .. (w+1)/2 - 1 around points on the columns l and r - 1 and rows t and b - 1.
void AddWideEllipseOutline(SpanSet& out, std::int64_t l, std::int64_t t, std::int64_t r,
                           std::int64_t b, std::int64_t width) {
  if (r <= l || b <= t) return;
  const EllipseProfile profile(r - l, b - t);
  if (profile.IsExact() && width <= kExactPenLimit) {
    std::vector<Point64> loop = profile.Loop();
    for (Point64& p : loop) p = Point64{p.x + l, p.y + t};
    AddWideStroke(out, loop, true, width);
    return;
  }
  const std::int64_t before = width / 2;
  const std::int64_t after = (width + 1) / 2 - 1;
  SpanSet ring(out.Width(), out.Height());
  AddEllipseRegion(ring, l - before, t - before, r + after, b + after);
  ring.Normalize();
  SpanSet hole(out.Width(), out.Height());
  AddEllipseRegion(hole, l + after + 1, t + after + 1, r - 1 - before, b - 1 - before);
  hole.Normalize();
  ring.Subtract(hole);
  for (const Span& s : ring.Spans()) out.Add(s.y, s.x0, s.x1);
}

}  // namespace plotvane::raster
