// SPDX-License-Identifier: MIT
// Charts with known regions for the drawing-step tests.
//
//   Plot400: a 454 x 240 image without a title. Plot (49, 3, 449, 213): 400 pixels wide
//            and 210 high; value band (5, 3, 49, 213); category band (49, 213, 449, 237).
//   Titled400x300: a 400 x 300 image with a title. Title (5, 3, 395, 37), plot
//            (44, 37, 395, 271), value band (5, 37, 44, 271), category band
//            (44, 271, 395, 297).
#pragma once

#include <initializer_list>

#include "chart/chart.h"

namespace plotvane::testing {

inline constexpr int kPlot400Left = 49;
inline constexpr int kPlot400Top = 3;
inline constexpr int kPlot400Right = 449;
inline constexpr int kPlot400Bottom = 213;

inline void UsePlot400(CChart& chart) { chart.SetBounds(0, 0, 454, 240); }

inline void UseTitled400x300(CChart& chart, const char* title = "Title") {
  chart.SetBounds(0, 0, 400, 300);
  chart.SetTitle(title);
}

inline void AddValues(CChart& chart, int series, std::initializer_list<double> values) {
  for (double v : values) chart.AddSeriesValue(series, v);
}

// Labels "L0", "L1", ... for `count` categories.
inline void AddLabels(CChart& chart, int count) {
  for (int i = 0; i < count; ++i) {
    CString text;
    text.Format("L%d", i);
    chart.SetLabel(i, text);
  }
}

}  // namespace plotvane::testing
