// SPDX-License-Identifier: MIT
// The floor in process, at the sizes the charts are drawn at: every other figure of
// this binary is read as a multiple of it.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "floor.h"

namespace plotvane::bench {
namespace {

void BM_Floor(benchmark::State& state) {
  const std::string path = ScratchPath("floor.bmp");
  const auto width = static_cast<int>(state.range(0));
  const auto height = static_cast<int>(state.range(1));
  for (auto _ : state) {
    if (!WriteFloorBmp(path.c_str(), width, height)) {
      state.SkipWithError("the floor picture could not be written");
      break;
    }
  }
}
BENCHMARK(BM_Floor)
    ->ArgNames({"w", "h"})
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace plotvane::bench
