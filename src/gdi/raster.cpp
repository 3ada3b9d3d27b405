// SPDX-License-Identifier: MIT
// The raster primitives of CDC: lines, rectangles, polygons, ellipses and spans.
//
// 1. Each call takes a Surface view of the selected bitmap; without one (or at a
//    depth other than 24 or 32 bits) it draws nothing.
// 2. It reads the pen once (PenStroke): 1-pixel pens draw Bresenham lines, wider pens
//    a geometric shape with round caps and joins.
// 3. Boxes are normalised and shapes whose box, grown by the pen, misses the surface
//    are skipped, so far-away geometry costs nothing.
// 4. Fills and outlines are generated as spans (line.cpp, polygon_fill.cpp,
//    ellipse.cpp, wide_pen.cpp) in 64-bit coordinates and clipped per span.
// 5. Paint order: the fill, then the 1-pixel outline over it; with a wide pen the
//    fill minus the outline, then the outline, each pixel painted once.
//
// Pixel rules, each named once; grep a tag to find its code and its tests.
//   LINE-END        A line lights its start and each pixel up to its end, not the end
//                   itself; a zero-length line draws nothing. A closed outline lights
//                   every vertex, as the start of the next edge.
//   LINE-AXIS       A horizontal line is one span: [x0, x1) going right, x1+1 .. x0
//                   going left; vertical lines likewise.
//   LINE-TIE        Bresenham along the major axis (x when |dx| > |dy|, else y); where
//                   the ideal line passes halfway between two pixels, the one with the
//                   smaller minor coordinate lights, whichever way the line runs.
//   LINE-CLIP       Clipping keeps the unclipped line's error term: exactly the
//                   on-surface pixels of the whole line light, at a cost bounded by the
//                   surface, not by the line's length.
//   LINE-RUN        Lines of one colour drawn one after another, with nothing else
//                   written in between, paint the union of their pixels: a pixel that
//                   an earlier line of the run painted is not stored again. Every
//                   pixel gets the same colour whichever line paints it, so the
//                   picture is the one the lines drawn one at a time leave. A small
//                   ellipse or polygon whose pen and brush have the run's colour (a
//                   marker on the line) joins the run as well.
//   RECT-NORMALISE  Swapped corners are exchanged first.
//   RECT-DEGENERATE A box of zero width or height draws nothing at all; a 1 x 1 box
//                   draws nothing either, since all its edges have zero length.
//   RECT-THIN       1-pixel pen: the closed outline (l, t) (r-1, t) (r-1, b-1) (l, b-1),
//                   the fill [l+1, r-1) x [t+1, b-1) inside it.
//   RECT-SOLID      1-pixel pen of the brush's colour: RECT-THIN paints the whole box
//                   [l, r) x [t, b) (outline ring and fill inside it), painted as such;
//                   a 1 x 1 box still draws nothing.
//   RECT-REPEAT     A solid box drawn over the last one in the same colour, with nothing
//                   written in between, paints only its pixels outside that one.
//   RECT-RUN        Solid boxes drawn in one call (Rectangles) in the same columns,
//                   whose rows overlap or touch, are painted as the one box they fill.
//   MARKER-STAMP    A small ellipse or polygon whose 1-pixel pen has the brush's colour
//                   (a marker) paints its shape's pixels in that colour, found once per
//                   shape and stamped as spans wherever it lies: every rule works on
//                   coordinate differences, so the shape lights the same pixels
//                   anywhere, clipped to the surface. In a run of lines of its colour
//                   (LINE-RUN) it adds only pixels of that colour, and the run goes on.
//   RECT-WIDE       Wider pen: the wide stroke along the same closed outline; the fill
//                   [l, r-1) x [t, b-1) minus the stroke.
//   POLY-SPAN       ALTERNATE scanline fill of rows min y .. max y - 1; each
//                   non-horizontal edge with top <= y < bottom crosses row y at
//                   ceil(exact x); spans run from the 1st crossing to the 2nd (excluded),
//                   the 3rd to the 4th, ...
//   POLY-OUTLINE    The closed outline is drawn over the fill; degenerate polygons
//                   fill nothing but keep their outline. Fewer than 2 points: nothing.
//   ELLIPSE-SMALL   A box with width or height <= 2 is drawn as Rectangle.
//   ELLIPSE-POINTS  Outline points from the rectangle-bounded integer ellipse stepping
//                   (A. Zingl, "A Rasterizing Algorithm for Drawing Curves") fitted to
//                   the inclusive box [l, r-1] x [t, b-1], one quadrant mirrored.
//   ELLIPSE-REGION  The interior of each row is [l + k, r - k), k the inset of that
//                   row's outermost outline pixel; also the shape of round pen ends.
//   ELLIPSE-HUGE    Boxes larger than the exact stepping's bound (ellipse.cpp) use
//                   per-row insets from the ellipse equation, over on-surface rows only.
//   WIDE-DISC       A round cap or join is the elliptic region of the w x w box covering
//                   offsets -(w/2) .. (w+1)/2 - 1 around the vertex.
//   WIDE-HV         A horizontal wide segment covers rows y - w/2 .. y - w/2 + w - 1 and
//                   columns [min x, max x); vertical ones likewise.
//   WIDE-DIAG       Any other wide segment is a quadrilateral, offset from the line by
//                   rounded half-widths, filled by POLY-SPAN.
//   WIDE-DOT        A zero-length line with a wide pen draws its disc.
//   WIDE-UNION      A wide stroke is the union of its segments and of a disc at every
//                   vertex, painted once.
//   CLIP-SURFACE    Spans are clipped once, to the selected bitmap; a shape whose box
//                   grown by the pen misses the bitmap is not generated at all.
#include "gdi/raster.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/system_bitmap.h"

namespace plotvane {
namespace raster {

Surface::Surface(CBitmap* bitmap) {
  if (bitmap == nullptr || !bitmap->IsCreated()) return;
  const int bits = bitmap->BitsPixel();
  if (bits != 24 && bits != 32) return;
  if (bitmap->Width() <= 0 || bitmap->Height() <= 0) return;
  m_pBits = bitmap->Row(0);
  m_nStride = bitmap->Stride();
  m_nBytesPerPixel = static_cast<std::size_t>(bits / 8);
  m_nWidth = bitmap->Width();
  m_nHeight = bitmap->Height();
}

bool Surface::Misses(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b,
                     std::int64_t grow) const {
  return r + grow <= 0 || b + grow <= 0 || l - grow >= m_nWidth || t - grow >= m_nHeight;
}

PixelRun::PixelRun(const PixelColor& color, std::size_t bytesPerPixel)
    : m_nBytesPerPixel(bytesPerPixel) {
  for (std::size_t at = 0; at < sizeof m_pattern; at += bytesPerPixel) {
    std::memcpy(m_pattern + at, color.bytes, bytesPerPixel);
  }
}

// Byte k of a run is byte k of the pattern, for any k below 48, so the last 48 bytes
// or fewer are covered by fixed-size stores that may overlap, each taking the
// pattern's bytes at its own offset: no store of a variable length, no call.
void PixelRun::Store(std::uint8_t* p, std::size_t count) const {
  std::size_t bytes = count * m_nBytesPerPixel;
  for (; bytes > sizeof m_pattern; bytes -= sizeof m_pattern, p += sizeof m_pattern) {
    std::memcpy(p, m_pattern, sizeof m_pattern);
  }
  if (bytes >= 16) {
    std::memcpy(p, m_pattern, 16);
    if (bytes > 32) std::memcpy(p + 16, m_pattern + 16, 16);
    std::memcpy(p + bytes - 16, m_pattern + bytes - 16, 16);
  } else if (bytes >= 8) {
    std::memcpy(p, m_pattern, 8);
    std::memcpy(p + bytes - 8, m_pattern + bytes - 8, 8);
  } else if (bytes >= 4) {
    std::memcpy(p, m_pattern, 4);
    std::memcpy(p + bytes - 4, m_pattern + bytes - 4, 4);
  } else if (bytes > 0) {
    std::memcpy(p, m_pattern, 3);
  }
}

// CLIP-SURFACE
void Surface::Fill(std::int64_t y, std::int64_t x0, std::int64_t x1,
                   const PixelColor& color) const {
  if (y < 0 || y >= m_nHeight) return;
  x0 = std::max<std::int64_t>(x0, 0);
  x1 = std::min(x1, m_nWidth);
  if (x0 >= x1) return;
  std::uint8_t* p = PixelAddress(x0, y);
  const auto count = static_cast<std::size_t>(x1 - x0);
  // Short spans (markers, outline runs) are cheaper stored a pixel at a time than
  // through a pattern made for them.
  if (count <= 16) {
    // From the colour in scalars, which the stores cannot alias.
    if (m_nBytesPerPixel == 3) {
      std::uint16_t low = 0;
      std::memcpy(&low, color.bytes, 2);
      const std::uint8_t high = color.bytes[2];
      for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(p + 3 * i, &low, 2);
        p[3 * i + 2] = high;
      }
    } else {
      std::uint32_t value = 0;
      std::memcpy(&value, color.bytes, 4);
      for (std::size_t i = 0; i < count; ++i) std::memcpy(p + 4 * i, &value, 4);
    }
    return;
  }
  PixelRun(color, m_nBytesPerPixel).Store(p, count);
}

void Surface::FillBox(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b,
                      const PixelColor& color) const {
  l = std::max<std::int64_t>(l, 0);
  t = std::max<std::int64_t>(t, 0);
  r = std::min(r, m_nWidth);
  b = std::min(b, m_nHeight);
  if (l >= r || t >= b) return;
  const auto count = static_cast<std::size_t>(r - l);
  std::uint8_t* const first = PixelAddress(l, t);
  const auto rows = static_cast<std::size_t>(b - t);
  if (count == 1) {
    // A bar narrower than a pixel: one column, stored without a call per row.
    if (m_nBytesPerPixel == 3) {
      StoreColumn<3>(first, m_nStride, rows, color);
    } else {
      StoreColumn<4>(first, m_nStride, rows, color);
    }
    return;
  }
  const PixelRun run(color, m_nBytesPerPixel);
  for (std::size_t y = 0; y < rows; ++y) run.Store(first + y * m_nStride, count);
}

void SpanSet::Add(std::int64_t y, std::int64_t x0, std::int64_t x1) {
  if (y < 0 || y >= m_nHeight) return;
  x0 = std::max<std::int64_t>(x0, 0);
  x1 = std::min(x1, m_nWidth);
  if (x0 >= x1) return;
  // Within the surface every value fits int32: bitmap sizes are int32.
  m_aSpans.push_back(Span{static_cast<std::int32_t>(y), static_cast<std::int32_t>(x0),
                          static_cast<std::int32_t>(x1)});
}

// Spans are bucketed by row with a counting sort (the rows are bounded by the
// surface, and a shape has many spans per row but few rows), then each row is
// sorted by start, short as it is, and overlapping or touching spans are merged.
void SpanSet::Normalize() {
  const std::size_t n = m_aSpans.size();
  if (n < 2) return;
  const auto [low, high] = std::minmax_element(
      m_aSpans.begin(), m_aSpans.end(), [](const Span& a, const Span& b) { return a.y < b.y; });
  const std::int32_t firstRow = low->y;
  const std::size_t rows = static_cast<std::size_t>(high->y - firstRow) + 1;
  std::vector<std::size_t> rowStart(rows + 1, 0);
  for (const Span& s : m_aSpans) ++rowStart[static_cast<std::size_t>(s.y - firstRow) + 1];
  for (std::size_t r = 0; r < rows; ++r) rowStart[r + 1] += rowStart[r];
  std::vector<Span> sorted(n);
  {
    std::vector<std::size_t> next(rowStart.begin(), rowStart.end() - 1);
    for (const Span& s : m_aSpans) sorted[next[static_cast<std::size_t>(s.y - firstRow)]++] = s;
  }
  std::size_t out = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    const auto rowBegin = sorted.begin() + static_cast<std::ptrdiff_t>(rowStart[r]);
    const auto rowEnd = sorted.begin() + static_cast<std::ptrdiff_t>(rowStart[r + 1]);
    std::sort(rowBegin, rowEnd, [](const Span& a, const Span& b) { return a.x0 < b.x0; });
    const std::size_t rowOut = out;
    for (auto it = rowBegin; it != rowEnd; ++it) {
      if (out > rowOut && it->x0 <= sorted[out - 1].x1) {
        sorted[out - 1].x1 = std::max(sorted[out - 1].x1, it->x1);
      } else {
        sorted[out++] = *it;
      }
    }
  }
  sorted.resize(out);
  m_aSpans = std::move(sorted);
}

void SpanSet::Subtract(const SpanSet& other) {
  const std::vector<Span>& cut = other.m_aSpans;
  std::vector<Span> result;
  result.reserve(m_aSpans.size());
  std::size_t j = 0;
  for (const Span& a : m_aSpans) {
    // Cuts wholly before this span cannot touch any later span either.
    while (j < cut.size() && (cut[j].y < a.y || (cut[j].y == a.y && cut[j].x1 <= a.x0))) ++j;
    std::int32_t from = a.x0;
    for (std::size_t k = j; k < cut.size() && cut[k].y == a.y && cut[k].x0 < a.x1; ++k) {
      if (cut[k].x0 > from) result.push_back(Span{a.y, from, cut[k].x0});
      from = std::max(from, cut[k].x1);
    }
    if (from < a.x1) result.push_back(Span{a.y, from, a.x1});
  }
  m_aSpans = std::move(result);
}

void SpanSet::Paint(const Surface& surface, const PixelColor& color) const {
  for (const Span& s : m_aSpans) surface.Fill(s.y, s.x0, s.x1, color);
}

void DrawMemory::MakeProfile(std::int64_t width, std::int64_t height) {
  profile.emplace(width, height);
  profileColumns.clear();
  profileSpans.clear();
  profileWidth = width;
  profileHeight = height;
}

}  // namespace raster

namespace {

using raster::PixelColor;
using raster::Point64;
using raster::SpanSet;
using raster::Surface;

// How the selected pen strokes, read once per call: a width of 1 (or 0) draws
// 1-pixel Bresenham lines, anything wider the geometric shape.
class PenStroke {
 public:
  explicit PenStroke(const CPen& pen)
      : m_nWidth(pen.GetWidth() > 1 ? pen.GetWidth() : 1),
        m_color(PixelColor::Of(pen.GetColor())) {}

  bool IsWide() const { return m_nWidth > 1; }
  std::int64_t Width() const { return m_nWidth; }
  const PixelColor& Color() const { return m_color; }

  // How far the stroke can reach beyond its points: the box test's margin.
  std::int64_t Reach() const { return m_nWidth + 1; }

  // A 1-pixel polyline straight onto the surface (LINE-END: in a closed one every
  // vertex is the start of an edge, so all of them light).
  void DrawThin(const Surface& surface, std::span<const Point64> points, bool closed) const {
    const std::size_t n = points.size();
    const std::size_t edges = closed ? n : n - 1;
    for (std::size_t i = 0; i < edges; ++i) {
      raster::DrawThinLine(surface, points[i], points[(i + 1) % n], m_color);
    }
  }

  // The wide stroke of a polyline, merged so that it paints once (WIDE-UNION).
  SpanSet Wide(const Surface& surface, std::span<const Point64> points, bool closed) const {
    SpanSet outline(surface);
    raster::AddWideStroke(outline, points, closed, m_nWidth);
    outline.Normalize();
    return outline;
  }

 private:
  std::int64_t m_nWidth;
  PixelColor m_color;
};

struct Box {
  std::int64_t l, t, r, b;
};

// RECT-NORMALISE
Box Normalised(int left, int top, int right, int bottom) {
  return Box{std::min(left, right), std::min(top, bottom), std::max(left, right),
             std::max(top, bottom)};
}

// The part of `box` on the bitmap's pixels.
Box OnBitmap(const Box& box, const CBitmap& bitmap) {
  return Box{std::max<std::int64_t>(box.l, 0), std::max<std::int64_t>(box.t, 0),
             std::min<std::int64_t>(box.r, bitmap.Width()), std::min<std::int64_t>(box.b, bitmap.Height())};
}

// The box's 1-pixel border as a closed outline: the one place where the inclusive
// corners r-1 and b-1 are made (RECT-THIN, RECT-WIDE).
std::array<Point64, 4> BorderCorners(const Box& box) {
  return {Point64{box.l, box.t}, Point64{box.r - 1, box.t}, Point64{box.r - 1, box.b - 1},
          Point64{box.l, box.b - 1}};
}

// Rectangle on a normalised box, shared with the small ellipses (ELLIPSE-SMALL).
void DrawBox(const Surface& surface, const PenStroke& pen, const PixelColor& brush,
             const Box& box) {
  // RECT-DEGENERATE
  if (box.l == box.r || box.t == box.b) return;
  if (surface.Misses(box.l, box.t, box.r, box.b, pen.Reach())) return;
  const std::array<Point64, 4> corners = BorderCorners(box);
  if (!pen.IsWide()) {
    if (pen.Color() == brush) {
      // RECT-SOLID
      if (box.r - box.l > 1 || box.b - box.t > 1) surface.FillBox(box.l, box.t, box.r, box.b, brush);
      return;
    }
    // RECT-THIN
    surface.FillBox(box.l + 1, box.t + 1, box.r - 1, box.b - 1, brush);
    pen.DrawThin(surface, corners, true);
    return;
  }
  // RECT-WIDE
  const SpanSet outline = pen.Wide(surface, corners, true);
  SpanSet fill(surface);
  const std::int64_t rowBegin = std::max<std::int64_t>(box.t, 0);
  const std::int64_t rowEnd = std::min(box.b - 1, surface.Height());
  for (std::int64_t y = rowBegin; y < rowEnd; ++y) fill.Add(y, box.l, box.r - 1);
  fill.Subtract(outline);
  fill.Paint(surface, brush);
  outline.Paint(surface, pen.Color());
}

// RECT-REPEAT: paints the on-surface part `box` of a solid rectangle in `color`,
// given what `last` says of the pixels (valid when its bitmap has not been written to
// since). Pixels of `last` already hold its colour, so in that colour only the rest
// of `box` can change: nothing when `box` lies inside it, and on the same columns
// only the rows beyond it. Bars narrower than a pixel are drawn by the thousand on
// one column, each over the last.
void PaintSolidBox(const Surface& surface, raster::SolidBox& last, bool lastHolds, const Box& box,
                   const PixelColor& color) {
  if (lastHolds && last.color == color) {
    if (box.l >= last.l && box.r <= last.r && box.t >= last.t && box.b <= last.b) return;
    if (box.l == last.l && box.r == last.r && box.t <= last.b && box.b >= last.t) {
      if (box.t < last.t) surface.FillBox(box.l, box.t, box.r, last.t, color);
      if (box.b > last.b) surface.FillBox(box.l, last.b, box.r, box.b, color);
      last.t = std::min(last.t, box.t);
      last.b = std::max(last.b, box.b);
      return;
    }
  }
  surface.FillBox(box.l, box.t, box.r, box.b, color);
  last.l = box.l;
  last.t = box.t;
  last.r = box.r;
  last.b = box.b;
  last.color = color;
}

// LINE-RUN, MARKER-STAMP: true when a run of lines of `color` holds on `bitmap`,
// which had `generation` before the shape now drawn: a shape that paints only pixels
// of that colour keeps it going (the caller then moves the run's generation on).
bool KeepRun(const raster::LineRun& run, const CBitmap* bitmap, std::uint64_t generation,
             const PixelColor& color) {
  return run.bitmap == bitmap && run.generation == generation && run.color == color;
}

// The largest box whose ellipse joins a run of lines (LINE-RUN), and the widest pen
// whose lines do: markers and round pen ends, painted a column at a time.
constexpr std::int64_t kRunRegionLimit = 32;

// LINE-RUN, ELLIPSE-REGION: the elliptic region of `box` (at most kRunRegionLimit a
// side) in the run's colour, through its cover. Row j of the region spans the columns
// whose offset c from the left edge has outer(j) <= min(c, width - 1 - c); insets
// shrink towards the middle row, so in a column these rows are consecutive.
const std::vector<std::pair<std::int32_t, std::int32_t>>& RegionColumns(raster::DrawMemory& memory,
                                                                        std::int64_t width, std::int64_t height) {
  const raster::EllipseProfile& profile = memory.Profile(width, height);
  auto& columns = memory.profileColumns;
  if (columns.empty()) {
    for (std::int64_t c = 0; c < width; ++c) {
      const std::int64_t reach = std::min(c, width - 1 - c);
      std::int64_t first = 0;
      while (first < height && profile.RowAt(first).outer > reach) ++first;
      std::int64_t last = height;
      while (last > first && profile.RowAt(last - 1).outer > reach) --last;
      // Within the marker size limit.
      columns.emplace_back(static_cast<std::int32_t>(first), static_cast<std::int32_t>(last));
    }
  }
  return columns;
}

using RegionColumnList = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Calls `visit(x, y0, y1)` for the on-surface rows [y0, y1) of each on-surface column
// x of the elliptic region of `box`, whose RegionColumns are `columns`, while it
// returns true; false when it stopped.
template <typename Visit>
bool ForEachRegionColumn(const Surface& surface, const RegionColumnList& columns, const Box& box, Visit visit) {
  const std::int64_t columnEnd = std::min(box.r, surface.Width());
  for (std::int64_t x = std::max<std::int64_t>(box.l, 0); x < columnEnd; ++x) {
    const auto [first, last] = columns[static_cast<std::size_t>(x - box.l)];
    const std::int64_t y0 = std::max<std::int64_t>(box.t + first, 0);
    const std::int64_t y1 = std::min(box.t + last, surface.Height());
    if (y0 < y1 && !visit(x, y0, y1)) return false;
  }
  return true;
}

// LINE-RUN, MARKER-STAMP: true when the run's cover holds every on-surface pixel of
// the elliptic region of `box`, which then has nothing left to paint: a marker on a
// dense line mostly lies on the line's own pixels.
bool RunHoldsRegion(const Surface& surface, const raster::ColumnCover& cover, const RegionColumnList& columns,
                    const Box& box) {
  if (box.l >= 0 && box.t >= 0 && box.r <= surface.Width() && box.b <= surface.Height()) {
    // On the surface whole, as nearly every marker is: no row or column to clip.
    for (std::int64_t x = box.l; x < box.r; ++x) {
      const auto [first, last] = columns[static_cast<std::size_t>(x - box.l)];
      if (first < last && !cover.Holds(x, box.t + first, box.t + last)) return false;
    }
    return true;
  }
  return ForEachRegionColumn(surface, columns, box, [&cover](std::int64_t x, std::int64_t y0, std::int64_t y1) {
    return cover.Holds(x, y0, y1);
  });
}

void PaintRunRegion(const Surface& surface, raster::DrawMemory& memory, const Box& box,
                    const PixelColor& color) {
  raster::ColumnCover& cover = memory.lineRun.cover;
  const RegionColumnList& columns = RegionColumns(memory, box.r - box.l, box.b - box.t);
  ForEachRegionColumn(surface, columns, box, [&](std::int64_t x, std::int64_t y0, std::int64_t y1) {
    cover.PaintColumn(surface, x, y0, y1, color);
    return true;
  });
}

// LINE-RUN, WIDE-HV, WIDE-DISC: a vertical line (or a dot) of a wide pen in a run,
// through its cover: the band of the body, then the discs at both ends.
void PaintRunVerticalWideLine(const Surface& surface, raster::DrawMemory& memory,
                              const Point64 (&ends)[2], const PenStroke& pen) {
  const std::int64_t width = pen.Width();
  const std::int64_t before = width / 2;
  const std::int64_t y0 = std::max<std::int64_t>(std::min(ends[0].y, ends[1].y), 0);
  const std::int64_t y1 = std::min(std::max(ends[0].y, ends[1].y), surface.Height());
  if (y0 < y1) {
    const std::int64_t columnEnd = std::min(ends[0].x - before + width, surface.Width());
    for (std::int64_t x = std::max<std::int64_t>(ends[0].x - before, 0); x < columnEnd; ++x) {
      memory.lineRun.cover.PaintColumn(surface, x, y0, y1, pen.Color());
    }
  }
  for (const Point64& end : ends) {
    const Box disc{end.x - before, end.y - before, end.x - before + width, end.y - before + width};
    if (!surface.Misses(disc.l, disc.t, disc.r, disc.b, 0)) {
      PaintRunRegion(surface, memory, disc, pen.Color());
    }
  }
}

// CLIP-SURFACE: true when the 1-pixel line from `from` to `to` has no pixel on the
// surface, by the box test LineTo makes.
bool MissesLine(const Surface& surface, const Point64& from, const Point64& to) {
  return surface.Misses(std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x) + 1,
                        std::max(from.y, to.y) + 1, 2);
}

// POLY-SPAN, POLY-OUTLINE: the polygon `memory.vertices`, its fill and then its
// outline, with `memory`'s work buffers.
void PaintPolygon(const Surface& surface, raster::DrawMemory& memory, const PenStroke& pen,
                  const PixelColor& brush) {
  SpanSet& fill = memory.fill;
  fill.Reset(surface.Width(), surface.Height());
  memory.filler.Fill(fill, memory.vertices);
  if (!pen.IsWide()) {
    fill.Paint(surface, brush);
    pen.DrawThin(surface, memory.vertices, true);
    return;
  }
  const SpanSet outline = pen.Wide(surface, memory.vertices, true);
  fill.Normalize();
  fill.Subtract(outline);
  fill.Paint(surface, brush);
  outline.Paint(surface, pen.Color());
}

// MARKER-STAMP: `spans`, all on the surface from the corner (l, t), stored unchecked
// from the colour in scalars.
template <std::size_t kBytes>
void StampInside(const Surface& surface, const std::vector<raster::Span>& spans, std::int64_t l, std::int64_t t,
                 const PixelColor& color) {
  std::uint32_t value = 0;
  std::memcpy(&value, color.bytes, 4);
  std::uint16_t low = 0;
  std::memcpy(&low, color.bytes, 2);
  const std::uint8_t high = color.bytes[2];
  for (const raster::Span& s : spans) {
    std::uint8_t* p = surface.PixelAddress(l + s.x0, t + s.y);
    for (std::int32_t x = s.x0; x < s.x1; ++x, p += kBytes) {
      if constexpr (kBytes == 4) {
        std::memcpy(p, &value, 4);
      } else {
        std::memcpy(p, &low, 2);
        p[2] = high;
      }
    }
  }
}

void StampInside(const Surface& surface, const std::vector<raster::Span>& spans, std::int64_t l, std::int64_t t,
                 const PixelColor& color) {
  if (surface.BytesPerPixel() == 3) {
    StampInside<3>(surface, spans, l, t, color);
  } else {
    StampInside<4>(surface, spans, l, t, color);
  }
}

// MARKER-STAMP: `spans`, relative to the corner (l, t) of a box [l, l + width) x
// [t, t + height) that holds them, in `color`, each clipped.
void Stamp(const Surface& surface, const std::vector<raster::Span>& spans, std::int64_t l, std::int64_t t,
           std::int64_t width, std::int64_t height, const PixelColor& color) {
  if (l >= 0 && t >= 0 && l + width <= surface.Width() && t + height <= surface.Height()) {
    StampInside(surface, spans, l, t, color);
    return;
  }
  for (const raster::Span& s : spans) surface.Fill(t + s.y, l + s.x0, l + s.x1, color);
}

// MARKER-STAMP, ELLIPSE-REGION: the rows of the elliptic region of a box of the
// profile's size, made once per size.
const std::vector<raster::Span>& EllipseStamp(raster::DrawMemory& memory, std::int64_t width,
                                              std::int64_t height) {
  const raster::EllipseProfile& profile = memory.Profile(width, height);
  std::vector<raster::Span>& spans = memory.profileSpans;
  if (spans.empty()) {
    for (std::int64_t j = 0; j < height; ++j) {
      const std::int64_t k = profile.RowAt(j).outer;
      // Within the marker size limit.
      if (k < width - k) {
        spans.push_back(raster::Span{static_cast<std::int32_t>(j), static_cast<std::int32_t>(k),
                                     static_cast<std::int32_t>(width - k)});
      }
    }
  }
  return spans;
}

// MARKER-STAMP: the pixels of the polygon `memory.vertices`, whose pen and brush have
// one colour, as spans relative to the corner (l, t) of the box [l, r] x [t, b] that
// holds the vertices (the outline lights them): found by drawing the shape alone into
// a scratch bitmap of that box, once per shape. Null when the scratch bitmap cannot
// be had.
const std::vector<raster::Span>* PolygonStamp(raster::DrawMemory& memory, const Box& box, bool* made = nullptr) {
  const std::int64_t width = box.r - box.l + 1;
  const std::int64_t height = box.b - box.t + 1;
  const std::vector<Point64>& vertices = memory.vertices;
  std::vector<Point64>& shape = memory.stampShape;
  bool same = shape.size() == vertices.size();
  for (std::size_t i = 0; same && i < vertices.size(); ++i) {
    same = shape[i] == Point64{vertices[i].x - box.l, vertices[i].y - box.t};
  }
  if (same) return &memory.stampSpans;
  if (made != nullptr) *made = true;
  shape.clear();
  memory.stampSpans.clear();
  memory.stampColumns.clear();
  constexpr COLORREF kShapeColor = 0xFFFFFF;
  CBitmap scratch;
  // Within the size limit, so every coordinate fits int.
  if (!scratch.CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 24, nullptr)) return nullptr;
  for (const Point64& v : vertices) shape.push_back(Point64{v.x - box.l, v.y - box.t});
  {
    raster::DrawMemory alone;
    alone.vertices = shape;
    const CPen pen(PS_SOLID, 1, kShapeColor);
    PaintPolygon(Surface(&scratch), alone, PenStroke(pen), PixelColor::Of(kShapeColor));
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width;) {
      if (scratch.GetPixel(x, y) != kShapeColor) {
        ++x;
        continue;
      }
      const int first = x;
      while (x < width && scratch.GetPixel(x, y) == kShapeColor) ++x;
      memory.stampSpans.push_back(raster::Span{y, first, x});
    }
  }
  // Within the size limit, as above.
  memory.stampColumns.assign(static_cast<std::size_t>(width), {0, 0});
  for (const raster::Span& s : memory.stampSpans) {
    for (std::int32_t x = s.x0; x < s.x1; ++x) {
      auto& [first, last] = memory.stampColumns[static_cast<std::size_t>(x)];
      if (first == last) first = s.y;
      last = s.y + 1;
    }
  }
  return &memory.stampSpans;
}

// The system's bitmap selected into a context, which the system draws itself.
SystemBitmap* SystemOf(const CBitmap* bitmap) {
  return bitmap != nullptr ? bitmap->System() : nullptr;
}

// Whether shapes drawn with `pen` and `brush` on `bitmap` are solid boxes or stamps of
// one colour that the raster paints itself: a 1-pixel pen of the brush's colour, on a
// bitmap the system does not draw.
bool PaintsSolid(const CBitmap* bitmap, const CPen& pen, const CBrush& brush) {
  return SystemOf(bitmap) == nullptr && pen.GetWidth() <= 1 &&
         PixelColor::Of(pen.GetColor()) == PixelColor::Of(brush.GetColor());
}

}  // namespace

bool CDC::LineTo(int x, int y) {
  const Point64 ends[2] = {Point64{m_ptCurrent.x, m_ptCurrent.y}, Point64{x, y}};
  const POINT from = m_ptCurrent;
  m_ptCurrent = POINT{x, y};
  if (m_pBitmap == nullptr) return true;
  if (SystemBitmap* system = SystemOf(m_pBitmap)) {
    system->Line(from, m_ptCurrent, m_pPen->GetStyle(), m_pPen->GetWidth(), m_pPen->GetColor());
    return true;
  }
  // Read before the surface is taken, which moves the generation on.
  const std::uint64_t generation = m_pBitmap->Generation();
  const Surface surface(m_pBitmap);
  if (surface.IsEmpty()) return true;
  const PenStroke pen(*m_pPen);
  const Box box{std::min(ends[0].x, ends[1].x), std::min(ends[0].y, ends[1].y),
                std::max(ends[0].x, ends[1].x) + 1, std::max(ends[0].y, ends[1].y) + 1};
  const bool misses = surface.Misses(box.l, box.t, box.r, box.b, pen.Reach());
  // LINE-RUN: the run goes on while nothing but its own lines (and markers) wrote to
  // the bitmap; lines of any width paint pixels of the one colour.
  // The first line of a run is drawn as any line is, and leaves the cover empty.
  raster::DrawMemory& memory = DrawState();
  raster::LineRun& run = memory.lineRun;
  const bool continues =
      run.bitmap == m_pBitmap && run.generation == generation && run.color == pen.Color();
  if (!continues) {
    run.cover.Reset(surface.Width());
    run.bitmap = m_pBitmap;
    run.color = pen.Color();
  }
  if (!misses && !pen.IsWide() && continues && ends[0].x == ends[1].x) {
    raster::DrawThinColumn(surface, ends[0].x, ends[0].y, ends[1].y, pen.Color(), run.cover);
  } else if (!misses && !pen.IsWide()) {
    raster::DrawThinLine(surface, ends[0], ends[1], pen.Color(), continues ? &run.cover : nullptr);
  } else if (!misses) {
    // WIDE-DOT: a zero-length line still gets its two (coinciding) end discs. The
    // segments of a dense line are mostly vertical: those go through the cover.
    if (continues && ends[0].x == ends[1].x && pen.Width() <= kRunRegionLimit) {
      PaintRunVerticalWideLine(surface, memory, ends, pen);
    } else {
      pen.Wide(surface, ends, false).Paint(surface, pen.Color());
    }
  }
  run.generation = m_pBitmap->Generation();
  return true;
}

// LINE-RUN: LineTo's checks (the bitmap, the pen, the run) made once for the whole
// polyline. Between its lines nothing else writes, so after the first the run goes on
// to the last; a wide pen, or a bitmap the system draws, goes through LineTo.
void CDC::PolylineTo(const POINT* points, std::size_t count) {
  if (points == nullptr || count == 0) return;
  if (m_pBitmap == nullptr || SystemOf(m_pBitmap) != nullptr || m_pPen->GetWidth() > 1) {
    for (std::size_t i = 0; i < count; ++i) LineTo(points[i].x, points[i].y);
    return;
  }
  Point64 from{m_ptCurrent.x, m_ptCurrent.y};
  m_ptCurrent = points[count - 1];
  // Read before the surface is taken, which moves the generation on.
  const std::uint64_t generation = m_pBitmap->Generation();
  const Surface surface(m_pBitmap);
  if (surface.IsEmpty()) return;
  const PixelColor color = PixelColor::Of(m_pPen->GetColor());
  raster::LineRun& run = DrawState().lineRun;
  std::size_t i = 0;
  if (!KeepRun(run, m_pBitmap, generation, color)) {
    run.cover.Reset(surface.Width());
    run.bitmap = m_pBitmap;
    run.color = color;
    // The first line of a run is drawn as any line is, and leaves the cover empty.
    const Point64 to{points[0].x, points[0].y};
    if (!MissesLine(surface, from, to)) raster::DrawThinLine(surface, from, to, color);
    from = to;
    i = 1;
  }
  raster::ColumnCover& cover = run.cover;
  for (; i < count; ++i) {
    const Point64 to{points[i].x, points[i].y};
    if (from.x == to.x) {
      raster::DrawThinColumn(surface, from.x, from.y, to.y, color, cover);
    } else if (!MissesLine(surface, from, to)) {
      raster::DrawThinLine(surface, from, to, color, &cover);
    }
    from = to;
  }
  run.generation = m_pBitmap->Generation();
}

bool CDC::Rectangle(int left, int top, int right, int bottom) {
  if (SystemBitmap* system = SystemOf(m_pBitmap)) {
    system->Rectangle(RECT{left, top, right, bottom}, m_pPen->GetStyle(), m_pPen->GetWidth(),
                      m_pPen->GetColor(), m_pBrush->GetColor());
    return true;
  }
  // Read before the surface is taken, which moves the generation on.
  raster::DrawMemory& memory = DrawState();
  const bool lastHolds = m_pBitmap != nullptr && memory.lastSolid.bitmap == m_pBitmap &&
                         memory.lastSolid.generation == m_pBitmap->Generation();
  // RECT-REPEAT, before anything else: most bars of a dense chart lie inside the one
  // before, and paint nothing (nor take the pixels).
  if (lastHolds && m_pPen->GetWidth() <= 1 && PixelColor::Of(m_pPen->GetColor()) == memory.lastSolid.color &&
      PixelColor::Of(m_pBrush->GetColor()) == memory.lastSolid.color) {
    const Box shown = OnBitmap(Normalised(left, top, right, bottom), *m_pBitmap);
    const raster::SolidBox& last = memory.lastSolid;
    if (shown.l >= shown.r || shown.t >= shown.b ||
        (shown.l >= last.l && shown.r <= last.r && shown.t >= last.t && shown.b <= last.b)) {
      return true;
    }
  }
  const Surface surface(m_pBitmap);
  if (surface.IsEmpty()) return true;
  const PenStroke pen(*m_pPen);
  const PixelColor brush = PixelColor::Of(m_pBrush->GetColor());
  const Box box = Normalised(left, top, right, bottom);
  // RECT-SOLID, RECT-DEGENERATE: a box painted whole, unless it is empty or 1 x 1.
  if (!pen.IsWide() && pen.Color() == brush) {
    if (box.r - box.l == 0 || box.b - box.t == 0 || (box.r - box.l == 1 && box.b - box.t == 1)) {
      return true;
    }
    const Box shown = OnBitmap(box, *m_pBitmap);
    if (shown.l >= shown.r || shown.t >= shown.b) return true;
    PaintSolidBox(surface, memory.lastSolid, lastHolds, shown, brush);
    memory.lastSolid.bitmap = m_pBitmap;
    memory.lastSolid.generation = m_pBitmap->Generation();
    return true;
  }
  DrawBox(surface, pen, brush, box);
  return true;
}

// RECT-RUN: solid boxes (RECT-SOLID) drawn one after another in one colour, with
// nothing else written in between, paint the union of their pixels. Consecutive boxes
// in the same columns whose rows overlap or touch form one box, so a dense bar chart's
// dozens of bars to a column cost one box each. A box that paints nothing (empty, or
// 1 x 1) joins nothing.
void CDC::Rectangles(const RECT* boxes, std::size_t count) {
  const bool solid = PaintsSolid(m_pBitmap, *m_pPen, *m_pBrush);
  if (!solid) {
    for (std::size_t i = 0; i < count; ++i) Rectangle(boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom);
    return;
  }
  bool pending = false;
  int runL = 0, runT = 0, runR = 0, runB = 0;
  // The row count a box of the run's columns must not have to join it in the dense
  // loop: 1 when the run is one column wide (a 1 x 1 box paints nothing and must not
  // stretch the run by its row), and otherwise 0, which leaves the boxes without rows
  // to the general path.
  std::uint32_t runRefused = 0;
  std::size_t i = 0;
  while (i < count) {
    // The dense case, before a box is normalised: an upright box in the run's columns
    // (never empty ones) whose rows meet it. Before the first run only a box without
    // columns can match, and it paints nothing. The row count is taken modulo 2^32,
    // exact for an upright box.
    for (; i < count; ++i) {
      const RECT& box = boxes[i];
      const std::uint32_t rows = static_cast<std::uint32_t>(box.bottom) - static_cast<std::uint32_t>(box.top);
      if (box.left != runL || box.right != runR || box.top > box.bottom || box.top > runB || box.bottom < runT ||
          rows == runRefused) {
        break;
      }
      runT = std::min(runT, box.top);
      runB = std::max(runB, box.bottom);
    }
    if (i == count) break;
    const RECT& box = boxes[i++];
    // RECT-NORMALISE
    const int l = std::min(box.left, box.right);
    const int r = std::max(box.left, box.right);
    const int t = std::min(box.top, box.bottom);
    const int b = std::max(box.top, box.bottom);
    // Differences in 64 bits: corners may lie anywhere in int32.
    const std::int64_t width = std::int64_t{r} - l;
    const std::int64_t height = std::int64_t{b} - t;
    // RECT-DEGENERATE: nothing painted, nothing joined.
    if (width == 0 || height == 0 || (width == 1 && height == 1)) continue;
    if (pending && l == runL && r == runR && t <= runB && b >= runT) {
      runT = std::min(runT, t);
      runB = std::max(runB, b);
      continue;
    }
    if (pending) Rectangle(runL, runT, runR, runB);
    pending = true;
    runL = l;
    runT = t;
    runR = r;
    runB = b;
    runRefused = width == 1 ? 1 : 0;
  }
  if (pending) Rectangle(runL, runT, runR, runB);
}

bool CDC::Ellipse(int left, int top, int right, int bottom) {
  if (SystemBitmap* system = SystemOf(m_pBitmap)) {
    system->Ellipse(RECT{left, top, right, bottom}, m_pPen->GetStyle(), m_pPen->GetWidth(),
                    m_pPen->GetColor(), m_pBrush->GetColor());
    return true;
  }
  // Read before the surface is taken, which moves the generation on.
  const std::uint64_t generation = m_pBitmap != nullptr ? m_pBitmap->Generation() : 0;
  const Surface surface(m_pBitmap);
  if (surface.IsEmpty()) return true;
  const PenStroke pen(*m_pPen);
  const PixelColor brush = PixelColor::Of(m_pBrush->GetColor());
  const Box box = Normalised(left, top, right, bottom);
  // ELLIPSE-SMALL
  if (box.r - box.l <= 2 || box.b - box.t <= 2) {
    DrawBox(surface, pen, brush, box);
    return true;
  }
  if (surface.Misses(box.l, box.t, box.r, box.b, pen.Reach())) return true;
  if (!pen.IsWide() && pen.Color() == brush && box.r - box.l <= kRunRegionLimit &&
      box.b - box.t <= kRunRegionLimit) {
    // MARKER-STAMP: an ellipse whose pen and brush have one colour paints its region
    // in that colour (its outline lies inside it). On a line of its colour, whose
    // run holds most of its pixels, a column at a time through the run's cover.
    raster::DrawMemory& memory = DrawState();
    const bool runs = KeepRun(memory.lineRun, m_pBitmap, generation, brush);
    const std::int64_t width = box.r - box.l;
    const std::int64_t height = box.b - box.t;
    if (!runs || !RunHoldsRegion(surface, memory.lineRun.cover, RegionColumns(memory, width, height), box)) {
      Stamp(surface, EllipseStamp(memory, width, height), box.l, box.t, width, height, brush);
    }
    if (runs) memory.lineRun.generation = m_pBitmap->Generation();
    return true;
  }
  if (!pen.IsWide()) {
    // ELLIPSE-REGION under ELLIPSE-POINTS, a row at a time: the region and the outline
    // of one row touch no other row, so painting each row's outline right after its
    // region leaves what painting all regions, then all outlines, would.
    const raster::EllipseProfile& profile = DrawState().Profile(box.r - box.l, box.b - box.t);
    const std::int64_t rowEnd = std::min(box.b, surface.Height());
    for (std::int64_t y = std::max<std::int64_t>(box.t, 0); y < rowEnd; ++y) {
      const raster::EllipseProfile::Row row = profile.RowAt(y - box.t);
      surface.Fill(y, box.l + row.outer, box.r - row.outer, brush);
      const std::int64_t leftEnd = box.l + row.inner + 1;
      const std::int64_t rightBegin = box.r - 1 - row.inner;
      if (leftEnd >= rightBegin) {
        surface.Fill(y, box.l + row.outer, box.r - row.outer, pen.Color());
      } else {
        surface.Fill(y, box.l + row.outer, leftEnd, pen.Color());
        surface.Fill(y, rightBegin, box.r - row.outer, pen.Color());
      }
    }
    return true;
  }
  SpanSet interior(surface);
  raster::AddEllipseRegion(interior, box.l, box.t, box.r, box.b);
  SpanSet outline(surface);
  raster::AddWideEllipseOutline(outline, box.l, box.t, box.r, box.b, pen.Width());
  outline.Normalize();
  interior.Normalize();
  interior.Subtract(outline);
  interior.Paint(surface, brush);
  outline.Paint(surface, pen.Color());
  return true;
}

// MARKER-STAMP, LINE-RUN: whether the run's cover holds the marker whose columns
// (rows [first, last) of each column of its box, as RegionColumns gives them) are
// `columns`, for boxes on the surface whole. The cover does not change while markers
// are stamped (a stamp claims no pixel), so of the boxes of one shape on the same
// columns, those held are the ones whose top row lies in one interval, found once for
// those columns: a dense line's markers lie dozens to a column.
namespace {

struct HeldMarkers {
  bool known = false;  // false for a marker of another shape
  std::int64_t left = 0;
  std::int64_t lo = 1;
  std::int64_t hi = 0;

  // True when the cover holds the marker of the box, for the interval of its columns.
  bool Covers(const Box& box) const { return box.t >= lo && box.t <= hi; }
  bool Knows(const Box& box) const { return known && left == box.l; }
  // Finds the interval for the columns from `from` on.
  void Find(const raster::ColumnCover& cover, const RegionColumnList& columns, std::int64_t from) {
    lo = std::numeric_limits<std::int64_t>::min();
    hi = std::numeric_limits<std::int64_t>::max();
    for (std::size_t c = 0; c < columns.size() && lo <= hi; ++c) {
      const auto [first, last] = columns[c];
      if (first < last) cover.NarrowHeldShifts(from + static_cast<std::int64_t>(c), first, last, lo, hi);
    }
    left = from;
    known = true;
  }
};

}  // namespace

// MARKER-STAMP, LINE-RUN: markers (a 1-pixel pen of the brush's colour) with the
// context's state, the colours and the run checked once, and the stamp and its
// columns found once for each size in a row. Boxes Ellipse would not stamp, and any
// other pen, go through Ellipse, which ends the run as it would one at a time.
void CDC::Ellipses(const RECT* boxes, std::size_t count) {
  if (boxes == nullptr || count == 0) return;
  const bool markers = m_pBitmap != nullptr && PaintsSolid(m_pBitmap, *m_pPen, *m_pBrush);
  if (!markers) {
    for (std::size_t i = 0; i < count; ++i) Ellipse(boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom);
    return;
  }
  // Read before the surface is taken, which moves the generation on.
  const std::uint64_t generation = m_pBitmap->Generation();
  const Surface surface(m_pBitmap);
  if (surface.IsEmpty()) return;
  const PixelColor color = PixelColor::Of(m_pBrush->GetColor());
  raster::DrawMemory& memory = DrawState();
  raster::LineRun& run = memory.lineRun;
  bool runs = KeepRun(run, m_pBitmap, generation, color);
  const std::vector<raster::Span>* spans = nullptr;
  const RegionColumnList* columns = nullptr;
  std::int64_t stampWidth = 0;
  std::int64_t stampHeight = 0;
  HeldMarkers held;
  for (std::size_t i = 0; i < count; ++i) {
    const Box box = Normalised(boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom);
    const std::int64_t width = box.r - box.l;
    const std::int64_t height = box.b - box.t;
    if (width <= 2 || height <= 2 || width > kRunRegionLimit || height > kRunRegionLimit) {
      if (runs) run.generation = m_pBitmap->Generation();
      Ellipse(boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom);
      runs = KeepRun(run, m_pBitmap, m_pBitmap->Generation(), color);
      // It may have made another profile.
      stampWidth = 0;
      held.known = false;
      continue;
    }
    // Off the picture it paints nothing, which keeps the run: every pixel the cover
    // names still has the run's colour.
    if (surface.Misses(box.l, box.t, box.r, box.b, 2)) continue;
    if (width != stampWidth || height != stampHeight) {
      spans = &EllipseStamp(memory, width, height);
      columns = &RegionColumns(memory, width, height);
      stampWidth = width;
      stampHeight = height;
      held.known = false;
    }
    if (runs && box.l >= 0 && box.t >= 0 && box.r <= surface.Width() && box.b <= surface.Height()) {
      if (!held.Knows(box)) held.Find(run.cover, *columns, box.l);
      if (!held.Covers(box)) StampInside(surface, *spans, box.l, box.t, color);
      continue;
    }
    if (!runs || !RunHoldsRegion(surface, run.cover, *columns, box)) {
      Stamp(surface, *spans, box.l, box.t, width, height, color);
    }
  }
  if (runs) run.generation = m_pBitmap->Generation();
}

bool CDC::Polygon(const POINT* points, int count) {
  // POLY-OUTLINE: a polygon needs two points.
  if (points == nullptr || count < 2) return false;
  if (SystemBitmap* system = SystemOf(m_pBitmap)) {
    system->Polygon(points, count, m_pPen->GetStyle(), m_pPen->GetWidth(), m_pPen->GetColor(),
                    m_pBrush->GetColor());
    return true;
  }
  // Read before the surface is taken, which moves the generation on.
  const std::uint64_t generation = m_pBitmap != nullptr ? m_pBitmap->Generation() : 0;
  const Surface surface(m_pBitmap);
  if (surface.IsEmpty()) return true;
  raster::DrawMemory& memory = DrawState();
  std::vector<Point64>& vertices = memory.vertices;
  vertices.clear();
  Box box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (int i = 0; i < count; ++i) {
    const POINT& p = points[i];
    vertices.push_back(Point64{p.x, p.y});
    box = Box{std::min<std::int64_t>(box.l, p.x), std::min<std::int64_t>(box.t, p.y),
              std::max<std::int64_t>(box.r, p.x), std::max<std::int64_t>(box.b, p.y)};
  }
  const PenStroke pen(*m_pPen);
  if (surface.Misses(box.l, box.t, box.r + 1, box.b + 1, pen.Reach())) return true;
  const PixelColor brush = PixelColor::Of(m_pBrush->GetColor());
  if (!pen.IsWide() && pen.Color() == brush && box.r - box.l < kRunRegionLimit &&
      box.b - box.t < kRunRegionLimit) {
    // MARKER-STAMP
    if (const std::vector<raster::Span>* spans = PolygonStamp(memory, box)) {
      const bool runs = KeepRun(memory.lineRun, m_pBitmap, generation, brush);
      Stamp(surface, *spans, box.l, box.t, box.r - box.l + 1, box.b - box.t + 1, brush);
      if (runs) memory.lineRun.generation = m_pBitmap->Generation();
      return true;
    }
  }
  PaintPolygon(surface, memory, pen, brush);
  return true;
}

// MARKER-STAMP, LINE-RUN: Ellipses' way for polygons. A polygon Polygon would not
// stamp, and any other pen, goes through Polygon.
void CDC::Polygons(const POINT* points, int pointsEach, std::size_t count) {
  if (points == nullptr || count == 0) return;
  const auto each = static_cast<std::size_t>(pointsEach > 0 ? pointsEach : 0);
  const bool markers = pointsEach >= 2 && m_pBitmap != nullptr && PaintsSolid(m_pBitmap, *m_pPen, *m_pBrush);
  if (!markers) {
    for (std::size_t i = 0; i < count; ++i) Polygon(points + i * each, pointsEach);
    return;
  }
  // Read before the surface is taken, which moves the generation on.
  const std::uint64_t generation = m_pBitmap->Generation();
  const Surface surface(m_pBitmap);
  if (surface.IsEmpty()) return;
  const PixelColor color = PixelColor::Of(m_pBrush->GetColor());
  raster::DrawMemory& memory = DrawState();
  raster::LineRun& run = memory.lineRun;
  bool runs = KeepRun(run, m_pBitmap, generation, color);
  HeldMarkers held;
  for (std::size_t i = 0; i < count; ++i) {
    const POINT* polygon = points + i * each;
    Box box{polygon[0].x, polygon[0].y, polygon[0].x, polygon[0].y};
    for (std::size_t k = 1; k < each; ++k) {
      const POINT& p = polygon[k];
      box = Box{std::min<std::int64_t>(box.l, p.x), std::min<std::int64_t>(box.t, p.y),
                std::max<std::int64_t>(box.r, p.x), std::max<std::int64_t>(box.b, p.y)};
    }
    // Off the picture it paints nothing, which keeps the run.
    if (surface.Misses(box.l, box.t, box.r + 1, box.b + 1, 2)) continue;
    bool made = false;
    const std::vector<raster::Span>* spans = nullptr;
    if (box.r - box.l < kRunRegionLimit && box.b - box.t < kRunRegionLimit) {
      // The shape of the last stamp, as PolygonStamp would find it, without the copy.
      const std::vector<Point64>& shape = memory.stampShape;
      bool same = shape.size() == each;
      for (std::size_t k = 0; same && k < each; ++k) {
        same = shape[k] == Point64{polygon[k].x - box.l, polygon[k].y - box.t};
      }
      if (same) {
        spans = &memory.stampSpans;
      } else {
        std::vector<Point64>& vertices = memory.vertices;
        vertices.clear();
        for (std::size_t k = 0; k < each; ++k) vertices.push_back(Point64{polygon[k].x, polygon[k].y});
        spans = PolygonStamp(memory, box, &made);
      }
    }
    if (spans == nullptr) {
      if (runs) run.generation = m_pBitmap->Generation();
      Polygon(polygon, pointsEach);
      runs = KeepRun(run, m_pBitmap, m_pBitmap->Generation(), color);
      held.known = false;
      continue;
    }
    if (made) held.known = false;
    const std::int64_t width = box.r - box.l + 1;
    const std::int64_t height = box.b - box.t + 1;
    if (runs && box.l >= 0 && box.t >= 0 && box.l + width <= surface.Width() && box.t + height <= surface.Height()) {
      if (!held.Knows(box)) held.Find(run.cover, memory.stampColumns, box.l);
      if (!held.Covers(box)) StampInside(surface, *spans, box.l, box.t, color);
      continue;
    }
    Stamp(surface, *spans, box.l, box.t, width, height, color);
  }
  if (runs) run.generation = m_pBitmap->Generation();
}

raster::DrawMemory& CDC::DrawState() {
  if (!m_pDraw) m_pDraw = std::make_unique<raster::DrawMemory>();
  return *m_pDraw;
}

void CDC::FillSpan(int y, int x0, int x1, COLORREF color) {
  if (SystemBitmap* system = SystemOf(m_pBitmap)) {
    system->FillSpan(y, x0, x1, color);
    return;
  }
  const Surface surface(m_pBitmap);
  surface.Fill(y, x0, x1, PixelColor::Of(color));
}

}  // namespace plotvane
