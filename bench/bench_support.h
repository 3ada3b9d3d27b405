// SPDX-License-Identifier: MIT
// What the benchmarks share: the datasets, the chart arguments a user of the command
// would get for them, and the scratch directory the pictures are written into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plotvane/plotvane.h"

namespace plotvane::bench {

// Every dataset has ten columns.
inline constexpr int kColumns = 10;

// rows x columns values and the trailing one, the same on every run: a slow wave
// with some noise, all positive, so that neighbouring bars differ. Each shape is made
// once per process.
const std::vector<double>& Dataset(std::int64_t rows, int columns = kColumns);

// The arguments of one ChartToBmp call. The texts and the data live as long as the
// process; `args.labelStep`, `yStep` and `gridCount` are chosen from the data and the
// picture as the plotvane command chooses them, so labels do not run into each other,
// unless `labelStep` is given (a label per category for 1, however dense).
struct ChartCall {
  const std::vector<double>* data = nullptr;
  std::vector<std::uint32_t> colors;
  std::string path;
  OutputArgs output{};
  GridSize grid{};
  ChartArgs args{};
};
ChartCall MakeChartCall(int type, int width, int height, std::int64_t rows, const std::string& path,
                        std::int32_t labelStep = 0, int columns = kColumns);

// Bytes of the 24-bit picture and of the data block handed to ChartToBmp.
std::uint64_t ImageBytes(int width, int height);
std::uint64_t DataBytes(std::int64_t rows);

// The directory the benchmarks write into: $PLOTVANE_BENCH_DIR when set, otherwise a
// new directory under $TMPDIR (or /tmp) that is removed, with what was written into
// it, when the process exits.
const std::string& ScratchDirectory();
std::string ScratchPath(const std::string& name);

}  // namespace plotvane::bench
