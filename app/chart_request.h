// SPDX-License-Identifier: MIT
// Turns a table and the command-line options into the arguments of ChartToBmp, and
// chooses what the user left open (value step, grid, label stride) from the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "csv_reader.h"
#include "options.h"
#include "plotvane/plotvane.h"

namespace plotvane::cli {

inline constexpr std::uint32_t kDefaultBackground = 0x00FFFFFFu;  // white
// Series colours as OLE colours 0x00BBGGRR, in column order, repeated past the tenth.
inline constexpr std::uint32_t kDefaultPalette[10] = {
    0x00B07848,  // blue
    0x0030A0F0,  // amber
    0x003030C0,  // red
    0x0090A050,  // teal
    0x0040A870,  // green
    0x0040C0E0,  // gold
    0x00B07090,  // purple
    0x009880E0,  // pink
    0x00486890,  // brown
    0x00A0A0A0,  // grey
};

struct ChartRequest {
  std::vector<double> data;  // rows x cols values and the one trailing value
  std::vector<std::uint32_t> colors;
  GridSize grid{};
  ChartArgs chart{};  // its texts point into the Options it was built from
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::string> warnings;
};

// Builds the request, taking the table's values. The texts of `chart` point into
// `options`, which must outlive the request. False with `error` set when the table's
// shape cannot be passed on.
bool BuildChartRequest(const Options& options, Table&& table, ChartRequest& request,
                       std::string& error);

// The smallest and largest values the chart will plot (its running sums for stacked
// charts), missing values left out; the range always contains 0.
struct ValueRange {
  double minimum = 0.0;
  double maximum = 0.0;
};
ValueRange PlottedRange(const Table& table, std::int32_t type);

// The picture and its plot as the library's layout divides them (its own code does
// the arithmetic): the size after small sizes are raised, and the plot band.
struct ChartLayout {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t plotWidth = 0;
  std::int64_t plotHeight = 0;
};
ChartLayout LayOutChart(std::int32_t width, std::int32_t height, bool hasTitle);

struct ValueAxis {
  std::uint32_t yStep = 10;
  std::int32_t gridCount = 0;
};

// A whole step (1, 2, 2.5, 5 times a power of ten) that gives the rounded axis no more
// divisions than fit the plot's height, and a grid count that puts a line on every
// step. Either may be fixed by the caller.
ValueAxis ChooseValueAxis(ValueRange range, std::optional<std::uint32_t> yStep,
                          std::optional<std::int32_t> gridCount, const ChartLayout& layout);

// The smallest stride of 1, 2, 5 times a power of ten that keeps the category labels
// of a chart with `labels` labels from running into each other.
std::int32_t ChooseLabelStep(std::size_t labels, std::int32_t labelBase, const ChartLayout& layout);

// Whether the library's label boxes are too narrow for the category numbers, so that
// it shows only their middle digits.
bool LabelsAreCut(std::size_t labels, std::int32_t labelBase, const ChartLayout& layout);

// Whether rows x cols values and the trailing one can be indexed in 32 bits, as the
// library requires.
bool FitsTheLibrary(std::size_t rows, std::size_t cols);

// The size the library gives a picture asked for as width x height.
std::int32_t EffectiveWidth(std::int32_t width);
std::int32_t EffectiveHeight(std::int32_t height);

}  // namespace plotvane::cli
