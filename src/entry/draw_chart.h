// SPDX-License-Identifier: MIT
// The library's one way from ChartToBmp's arguments to a picture: the chart loaded,
// drawn, and its packed DIB handed to a target. ChartToBmp gives it the BMP file at
// its path; callers linked with the core (the command) keep the picture in memory.
#pragma once

#include <cstdint>

#include "output/picture_target.h"
#include "plotvane/plotvane.h"

namespace plotvane {

// Draws the chart described as ChartToBmp's arguments describe it (the size from
// `output`; its path is not read) into `target`, and answers ChartToBmp's result
// codes: PLOTVANE_E_CREATE_FILE when the target cannot be opened,
// PLOTVANE_E_WRITE_FILE when it cannot take the picture. Never throws: whatever
// passes through is a result.
std::int32_t DrawChart(const double* data, const std::uint32_t* colors, const OutputArgs& output,
                       const GridSize& grid, const ChartArgs& args, CPictureTarget& target) noexcept;

}  // namespace plotvane
