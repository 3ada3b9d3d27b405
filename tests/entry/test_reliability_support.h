// SPDX-License-Identifier: MIT
// Helpers for the fault, concurrency and resource tests of ChartToBmp: a call
// description that owns its arguments, the picture a caller had before, and counts of
// what a process holds open. (The scratch directory and the BMP reader are in
// support/test_files.h.)
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "plotvane/plotvane.h"

namespace plotvane::reliability {

// Everything one ChartToBmp call is given, owned, so that a call can be repeated.
struct ChartCall {
  std::vector<double> data;
  std::vector<std::uint32_t> colors;
  std::int32_t width = 320;
  std::int32_t height = 240;
  std::int32_t rows = 0;
  std::int32_t cols = 1;
  std::int32_t type = PLOTVANE_TYPE_OVERLAP;
  std::string title;
  std::string xTitle;
  std::string yTitle;
  std::int32_t labelStep = 1;
  std::int32_t gridCount = 5;
  std::int32_t labelBase = 1;
  std::uint32_t yStep = 10;
  std::int32_t marker = PLOTVANE_MARKER_NONE;

  std::int64_t ImageWidth() const { return width <= 200 ? 200 : width; }
  std::int64_t ImageHeight() const { return height <= 100 ? 100 : height; }

  std::int32_t Run(const std::string& path) const {
    const OutputArgs output{path.c_str(), width, height};
    const GridSize grid{rows, cols};
    const ChartArgs args{type,   title.c_str(), labelStep, gridCount, xTitle.c_str(),
                         yTitle.c_str(), labelBase, yStep, marker};
    return ChartToBmp(data.data(), colors.data(), &output, &grid, &args);
  }
};

// A chart with every element in it: three series of `rows` rows with negative and
// missing values, titles, labels and markers.
inline ChartCall FullChart(std::int32_t type = PLOTVANE_TYPE_OVERLAP, std::int32_t rows = 8) {
  ChartCall call;
  call.type = type;
  call.rows = rows;
  call.cols = type == PLOTVANE_TYPE_STACKED ? 4 : 3;
  for (std::int32_t i = 0; i <= rows * call.cols; ++i) {
    call.data.push_back(i % 7 == 3 ? PLOTVANE_MISSING_VALUE : 37.5 * std::sin(i * 0.7) + 12);
  }
  call.colors = {0x00F0F0F0, 0x000000FF, 0x0000C000, 0x00FF0000, 0x0000FFFF};
  call.title = "Monthly rainfall";
  call.xTitle = "Month";
  call.yTitle = "mm";
  call.marker = PLOTVANE_MARKER_DIAMOND;
  return call;
}

// A small picture that is not any chart's, standing for the file a caller had at a
// path before a failing call.
inline std::vector<std::uint8_t> PreviousPicture() {
  std::vector<std::uint8_t> bytes(54 + 4 * 2, 0x5A);
  const auto put = [&](std::size_t at, std::uint32_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, 0x4D42, 2);
  put(2, static_cast<std::uint32_t>(bytes.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, 1, 4);
  put(22, 2, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  return bytes;
}

// The descriptors this process has open.
inline std::set<std::string> OpenDescriptors() {
  std::set<std::string> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    fds.insert(entry.path().filename().string() + " -> " +
               std::filesystem::read_symlink(entry.path(), ignored).string());
  }
  return fds;
}

}  // namespace plotvane::reliability
