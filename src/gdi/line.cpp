// SPDX-License-Identifier: MIT
// 1-pixel lines.
//
// 1. The line is stepped along its major axis; after i steps the minor coordinate is
//    the exact position rise * i / steps rounded to the nearest pixel, which is what
//    Bresenham's error term computes incrementally.
// 2. The rounding is written as a closed form, so the walk can start at any step:
//    the first and last steps that land on the surface are found by bisection, and
//    only the pixels between them are walked.
// 3. Pixels of one row are gathered into one span; as the walk is clipped whole,
//    pixels are stored without a check each.
// 4. In a run of lines of one colour (LINE-RUN), a steep line is walked a column at a
//    time: its pixels in one column are consecutive rows, of which only those the
//    run has not painted yet are stored. A dense line, thousands of steep segments
//    over the same few columns, then costs about its distinct pixels.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gdi/raster.h"

namespace plotvane::raster {
namespace {

std::int64_t Abs(std::int64_t v) { return v < 0 ? -v : v; }

// One line in major/minor terms. Derivation of Offset (LINE-TIE): after i steps the
// exact minor offset is rise*i/steps, and floor((2*rise*i + steps) / (2*steps))
// rounds it to the nearest integer, sending an exact half upwards. The numerator
// minus 1 gives the same floor except when 2*rise*i + steps is a multiple of
// 2*steps, which is exactly when rise*i/steps is k - 1/2: a tie, now sent downwards.
// The pixel with the smaller coordinate is the smaller offset when the minor axis
// runs forwards (bias 1) and the larger one when it runs backwards (bias 0), so a
// line and its reverse light the same pixels. With the numerator 2*rise*i + steps -
// bias, the remainder modulo 2*steps grows by 2*rise per step: Bresenham's error.
struct LineWalk {
  std::int64_t steps;  // |major delta| >= 1: pixels lit, end excluded (LINE-END)
  std::int64_t rise;   // |minor delta| <= steps
  std::int64_t bias;   // 1 when the minor axis runs forwards

  std::int64_t Offset(std::int64_t i) const {
    const Int128 num = Int128{2} * rise * i + steps - bias;
    return static_cast<std::int64_t>(num / (Int128{2} * steps));
  }

  // The first step in [lo, hi] whose offset is at least `target`; hi + 1 if none.
  std::int64_t FirstAtLeast(std::int64_t lo, std::int64_t hi, std::int64_t target) const {
    std::int64_t end = hi + 1;
    while (lo < end) {
      const std::int64_t mid = lo + (end - lo) / 2;
      if (Offset(mid) >= target) {
        end = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  }
};

// The steps i in [0, steps) whose major coordinate start + sign * i lies in
// [0, extent), as [lo, hi]; empty when lo > hi.
void ClipMajor(std::int64_t start, std::int64_t sign, std::int64_t steps, std::int64_t extent,
               std::int64_t& lo, std::int64_t& hi) {
  if (sign > 0) {
    lo = std::max<std::int64_t>(0, -start);
    hi = std::min(steps - 1, extent - 1 - start);
  } else {
    lo = std::max<std::int64_t>(0, start - (extent - 1));
    hi = std::min(steps - 1, start);
  }
}

// Bresenham's walk over the clipped steps [lo, hi], every one of them on the surface,
// so pixels are stored without further checks: the offset and the remainder of its
// numerator advance by 2*rise per step and carry at 2*steps.
struct Stepper {
  std::int64_t majorStart;
  std::int64_t majorSign;
  std::int64_t minorStart;
  std::int64_t minorSign;
  std::int64_t offset;
  std::int64_t remainder;
  std::int64_t increment;
  std::int64_t den;

  // An x-major line: the steps of one offset are consecutive columns of one row, one
  // span, which ends at the step whose remainder carries.
  void Rows(const Surface& surface, std::int64_t lo, std::int64_t hi, const PixelColor& color) {
    const PixelRun run(color, surface.BytesPerPixel());
    std::int64_t runStart = lo;
    for (std::int64_t i = lo; i <= hi; ++i) {
      remainder += increment;
      const bool carry = remainder >= den;
      if (carry || i == hi) {
        const std::int64_t a = majorStart + majorSign * runStart;
        const std::int64_t b = majorStart + majorSign * i;
        run.Store(surface.PixelAddress(std::min(a, b), minorStart + minorSign * offset),
                  static_cast<std::size_t>(Abs(b - a) + 1));
        runStart = i + 1;
      }
      if (carry) {
        remainder -= den;
        ++offset;
      }
    }
  }

  // A y-major line in a run: the steps of one offset are consecutive rows of one
  // column, which end at the step whose remainder carries, the first k with
  // remainder + k * increment >= den; the cover paints what the run has not.
  void CoveredColumns(const Surface& surface, ColumnCover& cover, std::int64_t lo, std::int64_t hi,
                      const PixelColor& color) {
    // Unsigned: 0 <= remainder < den and increment <= den, so remainder + k * increment
    // stays below 2 * den, which fits for every line DrawThinLine takes.
    const auto unsignedDen = static_cast<std::uint64_t>(den);
    const auto unsignedIncrement = static_cast<std::uint64_t>(increment);
    auto unsignedRemainder = static_cast<std::uint64_t>(remainder);
    for (std::int64_t i = lo; i <= hi;) {
      std::int64_t last = hi;
      if (unsignedIncrement > 0) {
        const std::uint64_t k =
            (unsignedDen - unsignedRemainder + unsignedIncrement - 1) / unsignedIncrement;
        if (k <= static_cast<std::uint64_t>(hi - i)) last = i + static_cast<std::int64_t>(k) - 1;
      }
      const std::int64_t a = majorStart + majorSign * i;
      const std::int64_t b = majorStart + majorSign * last;
      cover.PaintColumn(surface, minorStart + minorSign * offset, std::min(a, b),
                        std::max(a, b) + 1, color);
      // At most one carry: the steps before the last left the remainder below den.
      unsignedRemainder += unsignedIncrement * static_cast<std::uint64_t>(last - i + 1);
      if (unsignedRemainder >= unsignedDen) {
        unsignedRemainder -= unsignedDen;
        ++offset;
      }
      i = last + 1;
    }
  }

  // A y-major line: one pixel per row.
  template <std::size_t kBytes>
  void Columns(const Surface& surface, std::int64_t lo, std::int64_t hi, const PixelColor& color) {
    for (std::int64_t i = lo; i <= hi; ++i) {
      std::memcpy(surface.PixelAddress(minorStart + minorSign * offset, majorStart + majorSign * i),
                  color.bytes, kBytes);
      remainder += increment;
      if (remainder >= den) {
        remainder -= den;
        ++offset;
      }
    }
  }
};

template <std::size_t kBytes>
void PaintRows(const Surface& surface, std::int64_t x, std::int64_t y0, std::int64_t y1,
               const PixelColor& color) {
  if (y0 >= y1) return;
  StoreColumn<kBytes>(surface.PixelAddress(x, y0), surface.Stride(), static_cast<std::size_t>(y1 - y0), color);
}

}  // namespace

void ColumnCover::Reset(std::int64_t width) {
  const auto columns = static_cast<std::size_t>(width);
  if (m_aColumns.size() != columns || m_nStamp == UINT32_MAX) {
    m_aColumns.assign(columns, Column{});
    m_nStamp = 0;
  }
  ++m_nStamp;
}

// LINE-RUN: the run's pixels of a column are kept as one interval; a new one that
// overlaps or touches it is merged, one apart from it replaces it (the line goes on
// from the newer one). Either way the interval names only pixels that were painted.
void ColumnCover::PaintUncovered(const Surface& surface, std::int64_t x, std::int64_t y0,
                                 std::int64_t y1, const PixelColor& color) {
  const auto paint = [&surface, x, &color](std::int64_t from, std::int64_t to) {
    if (surface.BytesPerPixel() == 3) {
      PaintRows<3>(surface, x, from, to, color);
    } else {
      PaintRows<4>(surface, x, from, to, color);
    }
  };
  Column& column = m_aColumns[static_cast<std::size_t>(x)];
  // Rows of the surface fit int32: bitmap sizes are int32.
  const auto top = static_cast<std::int32_t>(y0);
  const auto bottom = static_cast<std::int32_t>(y1);
  if (column.stamp != m_nStamp) {
    paint(y0, y1);
    column = Column{m_nStamp, top, bottom};
    return;
  }
  if (top < column.top) paint(y0, std::min(y1, std::int64_t{column.top}));
  if (bottom > column.bottom) paint(std::max(y0, std::int64_t{column.bottom}), y1);
  if (top <= column.bottom && bottom >= column.top) {
    column.top = std::min(column.top, top);
    column.bottom = std::max(column.bottom, bottom);
  } else {
    column.top = top;
    column.bottom = bottom;
  }
}

// LINE-END, LINE-AXIS, LINE-TIE, LINE-CLIP
// Lights exactly the pixels of the whole line that fall on the surface, whatever the
// line's length: clipping moves where the walk starts and stops, never the error
// term, so a clipped line lights the same pixels as the unclipped one. Work is
// bounded by the surface's larger side. Point differences must stay below 2^62.
void DrawThinLine(const Surface& surface, Point64 from, Point64 to, const PixelColor& color,
                  ColumnCover* cover) {
  if (surface.IsEmpty()) return;
  const std::int64_t dx = to.x - from.x;
  const std::int64_t dy = to.y - from.y;
  if (dx == 0 && dy == 0) return;  // LINE-END: a zero-length line draws nothing
  // An exact diagonal counts as y-major.
  const bool xMajor = Abs(dx) > Abs(dy);
  const std::int64_t majorStart = xMajor ? from.x : from.y;
  const std::int64_t minorStart = xMajor ? from.y : from.x;
  const std::int64_t majorDelta = xMajor ? dx : dy;
  const std::int64_t minorDelta = xMajor ? dy : dx;
  const std::int64_t majorExtent = xMajor ? surface.Width() : surface.Height();
  const std::int64_t minorExtent = xMajor ? surface.Height() : surface.Width();
  const std::int64_t majorSign = majorDelta > 0 ? 1 : -1;
  const std::int64_t minorSign = minorDelta >= 0 ? 1 : -1;
  const LineWalk walk{Abs(majorDelta), Abs(minorDelta), minorSign > 0 ? 1 : 0};

  const std::int64_t den = 2 * walk.steps;
  const std::int64_t increment = 2 * walk.rise;
  std::int64_t lo = 0;
  std::int64_t hi = walk.steps - 1;
  // Bresenham from step 0: offset 0, the numerator steps - bias below 2*steps.
  std::int64_t offset = 0;
  std::int64_t remainder = walk.steps - walk.bias;
  const bool inside = from.x >= 0 && from.x < surface.Width() && from.y >= 0 &&
                      from.y < surface.Height() && to.x >= 0 && to.x < surface.Width() &&
                      to.y >= 0 && to.y < surface.Height();
  // A line with both ends on the surface lies on it whole (its pixels stay within
  // the box of its ends); any other is clipped.
  if (!inside) {
    // LINE-CLIP: first the steps whose major coordinate is on the surface, then,
    // since the offset never decreases along the walk, the steps whose minor
    // coordinate is.
    ClipMajor(majorStart, majorSign, walk.steps, majorExtent, lo, hi);
    if (lo > hi) return;
    const std::int64_t offsetLo = minorSign > 0 ? -minorStart : minorStart - (minorExtent - 1);
    const std::int64_t offsetHi = minorSign > 0 ? minorExtent - 1 - minorStart : minorStart;
    lo = walk.FirstAtLeast(lo, hi, offsetLo);
    hi = walk.FirstAtLeast(lo, hi, offsetHi + 1) - 1;
    if (lo > hi) return;
    // Bresenham from step lo.
    const Int128 num = Int128{2} * walk.rise * lo + walk.steps - walk.bias;
    offset = static_cast<std::int64_t>(num / den);
    remainder = static_cast<std::int64_t>(num % den);
  }

  Stepper stepper{majorStart, majorSign, minorStart, minorSign, offset, remainder, increment, den};
  if (xMajor) {
    // A shallow line has one pixel per column: there is no column run to pass over.
    stepper.Rows(surface, lo, hi, color);
  } else if (cover != nullptr) {
    stepper.CoveredColumns(surface, *cover, lo, hi, color);
  } else if (surface.BytesPerPixel() == 3) {
    stepper.Columns<3>(surface, lo, hi, color);
  } else {
    stepper.Columns<4>(surface, lo, hi, color);
  }
}

}  // namespace plotvane::raster
