// SPDX-License-Identifier: MIT
// The dense charts against the floor, paired: 100,000 rows of three columns at
// 1920x1080 with a label for every category, each chart type with and without
// markers. Every iteration writes the floor's picture and then the chart's, each as a
// new file of the scratch directory (whose file system decides much of the cost), and
// times both; the files go between iterations, outside the times. The figure is the
// chart's time; "x_floor" is the median of the iterations' own ratios, so that the
// machine's drift hits both alike, and "floor_ms" the floor's median.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_support.h"
#include "floor.h"
#include "plotvane/plotvane.h"

namespace plotvane::bench {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::int64_t kRows = 100'000;
constexpr int kDenseColumns = 3;

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DenseChart(benchmark::State& state) {
  const auto type = static_cast<int>(state.range(0));
  const std::string chartPath = ScratchPath("dense.bmp");
  const std::string floorPath = ScratchPath("dense-floor.bmp");
  ChartCall call = MakeChartCall(type, kWidth, kHeight, kRows, chartPath, 1, kDenseColumns);
  call.args.marker = static_cast<std::int32_t>(state.range(1));
  ::unlink(chartPath.c_str());
  ::unlink(floorPath.c_str());
  std::vector<double> ratios;
  std::vector<double> floors;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const bool floorWritten = WriteFloorBmp(floorPath.c_str(), kWidth, kHeight);
    const double floorSeconds = SecondsSince(start);
    start = std::chrono::steady_clock::now();
    const std::int32_t result =
        ChartToBmp(call.data->data(), call.colors.data(), &call.output, &call.grid, &call.args);
    const double chartSeconds = SecondsSince(start);
    ::unlink(chartPath.c_str());
    ::unlink(floorPath.c_str());
    if (!floorWritten || result != PLOTVANE_OK) {
      state.SkipWithError(floorWritten ? "ChartToBmp failed" : "the floor picture could not be written");
      break;
    }
    state.SetIterationTime(chartSeconds);
    ratios.push_back(chartSeconds / floorSeconds);
    floors.push_back(floorSeconds);
  }
  state.counters["x_floor"] = Median(ratios);
  state.counters["floor_ms"] = Median(floors) * 1e3;
}
BENCHMARK(BM_DenseChart)
    ->ArgNames({"type", "marker"})
    ->ArgsProduct({{PLOTVANE_TYPE_OVERLAP, PLOTVANE_TYPE_SIDE_BY_SIDE, PLOTVANE_TYPE_STACKED},
                   {PLOTVANE_MARKER_NONE, PLOTVANE_MARKER_CIRCLE}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
}  // namespace plotvane::bench
