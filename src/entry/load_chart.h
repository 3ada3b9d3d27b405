// SPDX-License-Identifier: MIT
// Filling a chart from the arguments of ChartToBmp.
#pragma once

#include <cstdint>

#include "chart/chart.h"
#include "plotvane/plotvane.h"

namespace plotvane {

// The most values a call may ask for (rows x cols + 1): indices are 32-bit.
inline constexpr std::int64_t kMaxValueCount = 0x7FFFFFFF;

// Checks the shape and the pointers, then sets the chart up as ChartToBmp does before
// it saves: bounds, type, the values and labels of the data block, the kinds, colours
// and widths of the type, and the remaining settings. Returns PLOTVANE_OK, or
// PLOTVANE_E_ARGUMENT (leaving the chart as it was) for null data or colours, cols <= 0
// or more values than kMaxValueCount.
int LoadChart(CChart& chart, const double* data, const std::uint32_t* colors,
              const OutputArgs& output, const GridSize& grid, const ChartArgs& args);

}  // namespace plotvane
