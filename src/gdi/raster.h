// SPDX-License-Identifier: MIT
// The raster layer under CDC: a view of a bitmap's pixels, the one span routine that
// writes them, span sets for shapes that must be painted once, and the shape
// generators (lines, polygons, ellipses, wide pens) built on them.
//
// 1. A primitive takes a Surface view of the selected bitmap (empty when there is
//    nothing to draw into) and picks its stroke once from the selected pen.
// 2. Shapes are generated in 64-bit device pixels, so no int32 input can overflow.
// 3. Every shape ends as half-open horizontal spans [x0, x1) on a row; spans are
//    clipped to the surface only there, never by moving geometry.
// 4. Shapes that may overlap themselves (wide strokes, fill minus outline) collect
//    their spans in a SpanSet, which merges them so that each pixel is painted once.
// 5. Surface::Fill writes a span with a prepared pixel value; FillBox a box of them,
//    and the line walker stores pixels it has already clipped through a PixelRun.
// 6. A context keeps a DrawMemory between primitives: work buffers, the last ellipse
//    profile, the last box painted in one colour (RECT-REPEAT) and what the current
//    run of lines of one colour has painted (LINE-RUN).
//
// The rule tags used here are listed in raster.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "gdi/wide_int.h"
#include "framework/types.h"

namespace plotvane {

class CBitmap;

namespace raster {

// The integer type that holds products of two 64-bit coordinates exactly.
#if defined(__SIZEOF_INT128__)
__extension__ typedef __int128 Int128;
#else
using Int128 = WideInt;
#endif

struct Point64 {
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(const Point64&, const Point64&) = default;
};

// A colour in the byte order of the bitmap: blue, green, red and a zero pad byte.
struct PixelColor {
  std::uint8_t bytes[4] = {0, 0, 0, 0};
  static PixelColor Of(COLORREF color) {
    return PixelColor{{GetBValue(color), GetGValue(color), GetRValue(color), 0}};
  }
  // As one word: compared byte by byte, the colours of every marker and segment cost
  // four loads and branches each.
  friend bool operator==(const PixelColor& a, const PixelColor& b) {
    std::uint32_t x = 0, y = 0;
    std::memcpy(&x, a.bytes, 4);
    std::memcpy(&y, b.bytes, 4);
    return x == y;
  }
};

// Writes `rows` pixels of `kBytes` (3 or 4) bytes down a column from `first`, one every
// `stride` bytes, unchecked: the caller has clipped them. The colour is held in
// scalars, which the byte stores cannot alias (stored from the array, each pixel would
// load it again), and eight rows are stored a step, so that the loop's own steps are
// shared by eight pixels.
template <std::size_t kBytes>
inline void StoreColumn(std::uint8_t* first, std::size_t stride, std::size_t rows, const PixelColor& color) {
  static_assert(kBytes == 3 || kBytes == 4);
  if constexpr (kBytes == 3) {
    std::uint16_t low = 0;
    std::memcpy(&low, color.bytes, 2);
    const std::uint8_t high = color.bytes[2];
    const auto store = [&](std::uint8_t* p) {
      std::memcpy(p, &low, 2);
      p[2] = high;
    };
    std::uint8_t* p = first;
    std::size_t left = rows;
    for (; left >= 8; left -= 8, p += 8 * stride) {
      for (std::size_t k = 0; k < 8; ++k) store(p + k * stride);
    }
    for (; left > 0; --left, p += stride) store(p);
  } else {
    std::uint32_t value = 0;
    std::memcpy(&value, color.bytes, 4);
    std::uint8_t* p = first;
    std::size_t left = rows;
    for (; left >= 8; left -= 8, p += 8 * stride) {
      for (std::size_t k = 0; k < 8; ++k) std::memcpy(p + k * stride, &value, 4);
    }
    for (; left > 0; --left, p += stride) std::memcpy(p, &value, 4);
  }
}

// One colour laid out for runs of pixels of 3 or 4 bytes: 48 bytes hold 16 or 12
// whole pixels, so a run is copied 48 bytes at a time whatever the pixel size.
class PixelRun {
 public:
  PixelRun(const PixelColor& color, std::size_t bytesPerPixel);
  // Writes `count` pixels from `p` on, unchecked: the caller has clipped them.
  void Store(std::uint8_t* p, std::size_t count) const;

 private:
  std::uint8_t m_pattern[48];
  std::size_t m_nBytesPerPixel;
};

// A non-owning view of a 24- or 32-bit bitmap's pixels. Empty for no bitmap, an
// uncreated one or another depth: drawing into an empty surface does nothing.
class Surface {
 public:
  explicit Surface(CBitmap* bitmap);

  bool IsEmpty() const { return m_pBits == nullptr; }
  std::int64_t Width() const { return m_nWidth; }
  std::int64_t Height() const { return m_nHeight; }

  // True when the half-open box [l, r) x [t, b), grown by `grow` on every side,
  // has no pixel on the surface.
  bool Misses(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b,
              std::int64_t grow) const;

  // Columns [x0, x1) of row y, clipped to the surface. The one routine that writes
  // pixels: every primitive reaches the bitmap through it.
  void Fill(std::int64_t y, std::int64_t x0, std::int64_t x1, const PixelColor& color) const;
  // The box [l, r) x [t, b), clipped to the surface once.
  void FillBox(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b,
               const PixelColor& color) const;

  // The address of pixel (x, y), which must lie on the surface, for walkers that clip
  // their whole path first.
  std::uint8_t* PixelAddress(std::int64_t x, std::int64_t y) const {
    return m_pBits + static_cast<std::size_t>(y) * m_nStride +
           static_cast<std::size_t>(x) * m_nBytesPerPixel;
  }
  std::size_t Stride() const { return m_nStride; }
  std::size_t BytesPerPixel() const { return m_nBytesPerPixel; }

 private:
  std::uint8_t* m_pBits = nullptr;
  std::size_t m_nStride = 0;
  std::size_t m_nBytesPerPixel = 0;
  std::int64_t m_nWidth = 0;
  std::int64_t m_nHeight = 0;
};

struct Span {
  std::int32_t y = 0;
  std::int32_t x0 = 0;
  std::int32_t x1 = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// Spans clipped to a surface's bounds as they are added. After Normalize() they are
// sorted by row then column, disjoint and not touching, so painting them writes each
// pixel once.
class SpanSet {
 public:
  explicit SpanSet(const Surface& bounds) : SpanSet(bounds.Width(), bounds.Height()) {}
  SpanSet(std::int64_t width, std::int64_t height) : m_nWidth(width), m_nHeight(height) {}

  std::int64_t Width() const { return m_nWidth; }
  std::int64_t Height() const { return m_nHeight; }

  void Add(std::int64_t y, std::int64_t x0, std::int64_t x1);
  void Normalize();
  // Removes every pixel of `other`; both sets must be normalised. Keeps this one so.
  void Subtract(const SpanSet& other);
  void Paint(const Surface& surface, const PixelColor& color) const;

  const std::vector<Span>& Spans() const { return m_aSpans; }
  bool IsEmpty() const { return m_aSpans.empty(); }
  // Empties the set for a surface of another size, keeping its storage.
  void Reset(std::int64_t width, std::int64_t height) {
    m_nWidth = width;
    m_nHeight = height;
    m_aSpans.clear();
  }

 private:
  std::int64_t m_nWidth;
  std::int64_t m_nHeight;
  std::vector<Span> m_aSpans;
};

// ---- Shapes ------------------------------------------------------------------
// Coordinates handed to these come from int32 values, possibly moved by a pen
// width or by one pixel, so every difference fits comfortably in 64 bits.

// For each column of a surface, one interval of rows [top, bottom) known to hold the
// colour of a run of lines: the pixels that a line of the run need not paint again.
// Forgetting every column is one counter step, so a run may be as short as one line.
class ColumnCover {
 public:
  // Forgets every column, for a surface `width` columns wide.
  void Reset(std::int64_t width);
  // Paints rows [y0, y1) of column x in `color`, all of them on the surface, except
  // the rows the column is known to hold already, and remembers them.
  void PaintColumn(const Surface& surface, std::int64_t x, std::int64_t y0, std::int64_t y1,
                   const PixelColor& color) {
    // Most lines and markers of a dense run fall on rows their column holds already.
    if (!Holds(x, y0, y1)) PaintUncovered(surface, x, y0, y1, color);
  }
  // True when column x (on the surface) is known to hold rows [y0, y1).
  bool Holds(std::int64_t x, std::int64_t y0, std::int64_t y1) const {
    const Column& column = m_aColumns[static_cast<std::size_t>(x)];
    return column.stamp == m_nStamp && y0 >= column.top && y1 <= column.bottom;
  }

  // Narrows [lo, hi] to the shifts s for which column x (on the surface) is known to
  // hold rows [first + s, last + s), first < last: Holds(x, first + s, last + s) for
  // exactly those s.
  void NarrowHeldShifts(std::int64_t x, std::int64_t first, std::int64_t last, std::int64_t& lo,
                        std::int64_t& hi) const {
    const Column& column = m_aColumns[static_cast<std::size_t>(x)];
    if (column.stamp != m_nStamp) {
      lo = 1;
      hi = 0;
      return;
    }
    lo = std::max(lo, std::int64_t{column.top} - first);
    hi = std::min(hi, std::int64_t{column.bottom} - last);
  }

 private:
  void PaintUncovered(const Surface& surface, std::int64_t x, std::int64_t y0, std::int64_t y1,
                      const PixelColor& color);

  struct Column {
    std::uint32_t stamp = 0;  // the column holds [top, bottom) while this is m_nStamp
    std::int32_t top = 0;
    std::int32_t bottom = 0;
  };
  std::vector<Column> m_aColumns;
  std::uint32_t m_nStamp = 0;
};

// The 1-pixel vertical line from (x, y0) to (x, y1), (x, y1) excluded, of a run:
// through the cover, which must belong to `surface` and `color`, as DrawThinLine
// paints it. LINE-END, LINE-AXIS, LINE-CLIP: it lights [y0, y1) going down and
// [y1 + 1, y0 + 1) going up, on the surface's rows; the grid lines and most segments
// of a dense line are such lines, which is why it is inline.
inline void DrawThinColumn(const Surface& surface, std::int64_t x, std::int64_t y0, std::int64_t y1,
                           const PixelColor& color, ColumnCover& cover) {
  if (x < 0 || x >= surface.Width() || y0 == y1) return;
  const std::int64_t top = std::max<std::int64_t>(y0 < y1 ? y0 : y1 + 1, 0);
  const std::int64_t bottom = std::min(y0 < y1 ? y1 : y0 + 1, surface.Height());
  if (top < bottom) cover.PaintColumn(surface, x, top, bottom, color);
}

// The 1-pixel line from `from` to `to`, `to` excluded, painted directly (a single
// line never covers a pixel twice). With a cover, the pixels of the line's steep
// parts that the cover holds are passed over and the others added to it; the cover
// must belong to `surface` and `color`.
void DrawThinLine(const Surface& surface, Point64 from, Point64 to, const PixelColor& color,
                  ColumnCover* cover = nullptr);

// The ALTERNATE scanline fill of closed polygons (POLY-SPAN). It keeps its work
// buffers from one polygon to the next, for strokes that fill many quadrilaterals.
class PolygonFiller {
 public:
  void Fill(SpanSet& out, std::span<const Point64> points);

  // floor(num / den) with the remainder that goes with it, in [0, den).
  struct FloorDivision {
    std::int64_t quotient;
    std::int64_t remainder;
  };

 private:
  struct Edge {
    std::int64_t top;     // first row the edge spans
    std::int64_t bottom;  // first row it no longer spans
    std::int64_t xTop;    // x at row top
    std::int64_t dx;      // x(bottom) - x(top)
    std::int64_t dy;      // bottom - top, > 0
  };
  // An edge's exact x on the current row: whole + fraction / dy, 0 <= fraction < dy.
  struct ActiveEdge {
    std::int64_t bottom;
    std::int64_t whole;
    std::int64_t fraction;
    std::int64_t dy;
    FloorDivision step;  // dx / dy, the change per row
  };

  std::vector<Edge> m_aEdges;
  std::vector<ActiveEdge> m_aActive;
  std::vector<std::int64_t> m_aCrossings;
};

// One polygon's fill.
void AddPolygonFill(SpanSet& out, std::span<const Point64> points);

// The rows of the ellipse inscribed in a box `width` x `height` (both >= 1), in
// insets from the box's left edge; the right side mirrors the left.
// Boxes up to kExactLimit on both axes are stepped exactly (ELLIPSE-POINTS); larger
// ones are computed row by row on demand from the ellipse equation (ELLIPSE-HUGE),
// so that only the rows a caller asks for cost anything. kEquation asks for the
// equation whatever the size, so that the two can be compared.
class EllipseProfile {
 public:
  static constexpr std::int64_t kExactLimit = std::int64_t{1} << 15;
  enum class Method { kBest, kEquation };

  EllipseProfile(std::int64_t width, std::int64_t height, Method method = Method::kBest);

  struct Row {
    std::int64_t outer;  // inset of the row's outermost outline pixel: the region edge
    std::int64_t inner;  // inset of its innermost outline pixel on the left side
  };
  // Row j of the box, 0 <= j < height.
  Row RowAt(std::int64_t j) const;

  bool IsExact() const { return m_bExact; }
  // The outline points in order around the ellipse, relative to the box's top-left
  // corner, without consecutive repeats. Exact profiles only.
  std::vector<Point64> Loop() const;

 private:
  Row ComputedRow(std::int64_t j) const;
  double Reach(double rowOffset) const;

  std::int64_t m_nWidth;
  std::int64_t m_nHeight;
  bool m_bExact = false;
  std::int64_t m_nMiddle = 0;        // first row of the lower half
  std::vector<Row> m_aLowerRows;     // rows m_nMiddle .. height - 1
  std::vector<Point64> m_aQuadrant;  // lower-right quadrant, middle row to bottom
};

// The elliptic region of the box [l, r) x [t, b): for each row, the span between
// the outermost outline pixels of that row.
void AddEllipseRegion(SpanSet& out, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b);

// The 1-pixel outline of the ellipse in that box.
void AddEllipseOutline(SpanSet& out, std::int64_t l, std::int64_t t, std::int64_t r,
                       std::int64_t b);

// The wide-pen outline (pen width > 1) of the ellipse in that box.
void AddWideEllipseOutline(SpanSet& out, std::int64_t l, std::int64_t t, std::int64_t r,
                           std::int64_t b, std::int64_t width);

// The round-capped, round-joined stroke of a polyline with a pen `width` (> 1)
// pixels wide; `closed` joins the last point back to the first.
void AddWideStroke(SpanSet& out, std::span<const Point64> points, bool closed, std::int64_t width);

// ---- What a context remembers between primitives ---------------------------------

// A box painted whole in one colour by the last primitive, with the generation its
// bitmap had right after (CBitmap::Generation). While that generation holds, nothing
// has been written since, so the box still holds exactly that colour.
struct SolidBox {
  const CBitmap* bitmap = nullptr;
  std::uint64_t generation = 0;
  std::int64_t l = 0, t = 0, r = 0, b = 0;
  PixelColor color;
};

// The lines of one pen colour drawn by the last primitives (LINE-RUN), with the
// generation the bitmap had right after the last one: while it holds, every pixel the
// cover names still has that colour.
struct LineRun {
  const CBitmap* bitmap = nullptr;
  std::uint64_t generation = 0;
  PixelColor color;
  ColumnCover cover;
};

// Per context: nothing here is shared between contexts or threads.
struct DrawMemory {
  SolidBox lastSolid;
  LineRun lineRun;
  // The profile of the last ellipse box, reused while markers of one size are drawn.
  std::int64_t profileWidth = 0;
  std::int64_t profileHeight = 0;
  std::optional<EllipseProfile> profile;
  // The rows [first, last) of each column of that profile's region, made when a
  // round pen end joins a run of lines (LINE-RUN); empty until then.
  std::vector<std::pair<std::int32_t, std::int32_t>> profileColumns;
  // That profile's region as spans relative to its box's top-left corner, made when
  // a solid ellipse is stamped (MARKER-STAMP); empty until then.
  std::vector<Span> profileSpans;
  // The last solid polygon shape stamped (its vertices less its box's top-left
  // corner) and its pixels as spans relative to that corner (MARKER-STAMP).
  std::vector<Point64> stampShape;
  std::vector<Span> stampSpans;
  // For each column of that shape's box, the rows [first, last) from its first pixel
  // to its last (MARKER-STAMP).
  std::vector<std::pair<std::int32_t, std::int32_t>> stampColumns;
  // Work buffers, kept so that thousands of small shapes allocate nothing.
  std::vector<Point64> vertices;
  SpanSet fill{0, 0};
  PolygonFiller filler;

  // The exact profile of a width x height box, made once per size in a row.
  const EllipseProfile& Profile(std::int64_t width, std::int64_t height) {
    if (!profile || profileWidth != width || profileHeight != height) MakeProfile(width, height);
    return *profile;
  }
  void MakeProfile(std::int64_t width, std::int64_t height);
  // Forgets what was painted, when the bitmap it was painted into goes.
  void ForgetPainted() {
    lastSolid = SolidBox{};
    lineRun.bitmap = nullptr;
  }
};

}  // namespace raster
}  // namespace plotvane
