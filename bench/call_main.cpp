// SPDX-License-Identifier: MIT
// plotvane_call WIDTH HEIGHT ROWS FILE [LABEL_STEP [TYPE [COLUMNS [MARKER]]]]: one
// ChartToBmp call of the benchmark dataset (by default type 0 of ten columns with circle
// markers) from a process linked with the shared library, to time what a process costs
// around a call against plotvane_floor, or to count a call's instructions. LABEL_STEP
// replaces the stride the benchmarks choose (1: a label for every category).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench_support.h"
#include "plotvane/plotvane.h"

int main(int argc, char** argv) {
  if (argc < 5 || argc > 9) {
    std::fputs("usage: plotvane_call WIDTH HEIGHT ROWS FILE [LABEL_STEP [TYPE [COLUMNS [MARKER]]]]\n", stderr);
    return 2;
  }
  const long width = std::strtol(argv[1], nullptr, 10);
  const long height = std::strtol(argv[2], nullptr, 10);
  const long rows = std::strtol(argv[3], nullptr, 10);
  const long step = argc > 5 ? std::strtol(argv[5], nullptr, 10) : 0;
  const long type = argc > 6 ? std::strtol(argv[6], nullptr, 10) : PLOTVANE_TYPE_OVERLAP;
  const long columns = argc > 7 ? std::strtol(argv[7], nullptr, 10) : plotvane::bench::kColumns;
  const long marker = argc > 8 ? std::strtol(argv[8], nullptr, 10) : PLOTVANE_MARKER_CIRCLE;
  if (width <= 0 || height <= 0 || width > 100000 || height > 100000 || rows <= 0 || rows > 10'000'000 ||
      step < 0 || step > 10'000'000 || type < 0 || type > 2 || columns < 1 || columns > 10 || marker < 0 ||
      marker > 8) {
    std::fputs("plotvane_call: sizes of 1 to 100000 pixels a side, 1 to 10000000 rows, a label step of at "
               "most 10000000, a type of 0 to 2, 1 to 10 columns, a marker of 0 to 8\n", stderr);
    return 2;
  }
  plotvane::bench::ChartCall call =
      plotvane::bench::MakeChartCall(static_cast<int>(type), static_cast<int>(width), static_cast<int>(height),
                                     rows, argv[4], static_cast<std::int32_t>(step), static_cast<int>(columns));
  call.args.marker = static_cast<std::int32_t>(marker);
  return ChartToBmp(call.data->data(), call.colors.data(), &call.output, &call.grid, &call.args) == PLOTVANE_OK
             ? 0
             : 1;
}
