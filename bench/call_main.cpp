// SPDX-License-Identifier: MIT
// plotvane_call WIDTH HEIGHT ROWS FILE [LABEL_STEP]: one ChartToBmp call of the
// benchmark dataset (type 0) from a process linked with the shared library, to time
// what a process costs around a call against plotvane_floor. LABEL_STEP replaces the
// stride the benchmarks choose (1: a label for every category).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench_support.h"
#include "plotvane/plotvane.h"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fputs("usage: plotvane_call WIDTH HEIGHT ROWS FILE [LABEL_STEP]\n", stderr);
    return 2;
  }
  const long width = std::strtol(argv[1], nullptr, 10);
  const long height = std::strtol(argv[2], nullptr, 10);
  const long rows = std::strtol(argv[3], nullptr, 10);
  const long step = argc == 6 ? std::strtol(argv[5], nullptr, 10) : 0;
  if (width <= 0 || height <= 0 || width > 100000 || height > 100000 || rows <= 0 || rows > 10'000'000 ||
      step < 0 || step > 10'000'000) {
    std::fputs("plotvane_call: sizes of 1 to 100000 pixels a side, 1 to 10000000 rows, a label step of at "
               "most 10000000\n", stderr);
    return 2;
  }
  const plotvane::bench::ChartCall call =
      plotvane::bench::MakeChartCall(0, static_cast<int>(width), static_cast<int>(height), rows, argv[4],
                                     static_cast<std::int32_t>(step));
  return ChartToBmp(call.data->data(), call.colors.data(), &call.output, &call.grid, &call.args) == PLOTVANE_OK
             ? 0
             : 1;
}
