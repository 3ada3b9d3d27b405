// SPDX-License-Identifier: MIT
// The host's colour scheme changed while the library is loaded: the next chart has
// the new colours. SetSysColors changes the scheme for every program of the session
// (under Wine for every program of the prefix), so this suite runs alone and puts the
// colour back, whatever happens.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chart/chart.h"
#include "entry/load_chart.h"
#include "plotvane/plotvane.h"
#include "os/win32.h"

namespace plotvane {
namespace {

// One system colour set to another value while alive.
class ChangedSystemColor {
 public:
  ChangedSystemColor(int index, ::COLORREF color)
      : m_nIndex(index), m_crOriginal(::GetSysColor(index)) {
    m_bChanged = ::SetSysColors(1, &m_nIndex, &color) != FALSE;
  }
  ~ChangedSystemColor() {
    if (m_bChanged) ::SetSysColors(1, &m_nIndex, &m_crOriginal);
  }
  ChangedSystemColor(const ChangedSystemColor&) = delete;
  ChangedSystemColor& operator=(const ChangedSystemColor&) = delete;
  bool Changed() const { return m_bChanged; }

 private:
  INT m_nIndex;
  ::COLORREF m_crOriginal;
  bool m_bChanged = false;
};

// The background a chart of `background` is loaded with, as ChartToBmp loads it.
COLORREF LoadedBackground(std::uint32_t background) {
  const std::vector<double> data = {1, 2, 3};
  const std::uint32_t colors[3] = {background, 0x00AA0000, 0x0000BB00};
  const OutputArgs output{"unused.bmp", 400, 300};
  const GridSize grid{1, 2};
  const ChartArgs args{PLOTVANE_TYPE_SIDE_BY_SIDE, "", 1, 4, "", "", 1, 10, 0};
  CChart chart;
  EXPECT_EQ(LoadChart(chart, data.data(), colors, output, grid, args), PLOTVANE_OK);
  return chart.GetBackgroundColor();
}

TEST(HostColors, AChangeOfTheSchemeShowsInTheNextChart) {
  const COLORREF before = static_cast<COLORREF>(::GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(LoadedBackground(0x80000000u | COLOR_HIGHLIGHT), before);
  const COLORREF changed = before ^ 0x00FFFFFFu;
  {
    const ChangedSystemColor scheme(COLOR_HIGHLIGHT, changed);
    ASSERT_TRUE(scheme.Changed());
    EXPECT_EQ(LoadedBackground(0x80000000u | COLOR_HIGHLIGHT), changed);
  }
  EXPECT_EQ(static_cast<COLORREF>(::GetSysColor(COLOR_HIGHLIGHT)), before);
  EXPECT_EQ(LoadedBackground(0x80000000u | COLOR_HIGHLIGHT), before);
}

}  // namespace
}  // namespace plotvane
