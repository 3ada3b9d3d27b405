// SPDX-License-Identifier: MIT
// One plotted series: its values by category and how they are drawn.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "framework/cobject.h"
#include "framework/types.h"

namespace plotvane {

// A value equal to the largest finite double (bit pattern 0x7FEFFFFFFFFFFFFF) marks a
// category without a value. NaN and infinities are treated the same way everywhere.
inline constexpr double kMissingValue = 1.7976931348623157e308;

// True for a value that takes part in ranges and drawing.
inline bool IsPresentValue(double value) {
  return value != kMissingValue && std::isfinite(value);
}

// Series kinds.
inline constexpr int kKindLine = 1;
inline constexpr int kKindBar = 2;
inline constexpr int kKindArea = 4;

// Marker shapes of a line series.
inline constexpr int kMarkerTriangle = 1;
inline constexpr int kMarkerSquare = 2;
inline constexpr int kMarkerCircle = 4;
inline constexpr int kMarkerDiamond = 8;

// The series' values: std::allocator, except that growing by resize leaves the new
// values unwritten instead of zeroing them, for AppendRoom, the one caller of resize,
// whose caller writes each of them straight after.
template <typename T>
struct SeriesAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = SeriesAllocator<U>;
  };
  SeriesAllocator() = default;
  template <typename U>
  SeriesAllocator(const SeriesAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

class CChartSeries : public CObject {
 public:
  CChartSeries() = default;
  ~CChartSeries() override = default;
  CChartSeries(const CChartSeries&) = default;
  CChartSeries& operator=(const CChartSeries&) = default;

  virtual bool SetKind(int kind);
  virtual int GetKind() const;
  virtual bool SetColor(COLORREF color);
  virtual COLORREF GetColor() const;
  // Clamped to 1..10.
  virtual bool SetWidth(int width);
  virtual int GetWidth() const;
  virtual bool SetMarker(int marker);
  virtual int GetMarker() const;
  virtual bool SetAt(int index, double value);
  // Defined here, as GetAt is, for the loading loop.
  virtual bool Add(double value) {
    // Indices are int: a series never grows past what an index can address.
    if (m_aValues.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
    m_aValues.push_back(value);
    return true;
  }
  // Defined here so that the drawing loops, which read every value through them, can
  // inline them where the series is not a subclass that overrides them.
  virtual bool GetAt(int index, double* value) const {
    if (index < 0 || index >= GetCount()) return false;
    *value = m_aValues[static_cast<std::size_t>(index)];
    return true;
  }
  virtual int GetCount() const { return static_cast<int>(m_aValues.size()); }
  // The values as GetAt reads them in this class (not part of the table of
  // operations): for drawing loops over a series of this very class, past the calls
  // a subclass could override.
  std::span<const double> Values() const { return m_aValues; }
  // Room for `count` values without regrowth (not part of the table of operations).
  void Reserve(std::size_t count);
  // Makes room for `count` more values at the end of the series and sets *room to
  // where they go, for a loader that writes every one of them before anything reads the
  // series (a block of values written row by row into several series at once). False,
  // and nothing changed, when they would not all fit, where Add would start refusing
  // part way. Not part of the table of operations.
  bool AppendRoom(std::size_t count, double** room);
  // The smallest and largest present values, both widened to include 0. False when
  // the series holds no values at all.
  virtual bool GetRange(double* min, double* max) const;

 private:
  std::vector<double, SeriesAllocator<double>> m_aValues;
  COLORREF m_crColor = 0;
  int m_nMarker = 0;
  int m_nWidth = 2;
  int m_nKind = kKindLine;
};

}  // namespace plotvane
