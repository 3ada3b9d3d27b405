// SPDX-License-Identifier: MIT
// Writing the picture: a whole ChartToBmp call of 50 rows against the floor written
// the same ways, into a path that holds no file (a new picture) and over one that
// does (a replacement).
//
// writer 0: the floor, the path opened and written plainly;
// writer 1: the floor as safely as the library writes that kind of file: a temporary
//           file renamed over the path, synced first when it replaces one;
// writer 2: the library.
// A new picture's path is emptied before each call, outside the timing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "bench_support.h"
#include "floor.h"
#include "plotvane/plotvane.h"

namespace plotvane::bench {
namespace {

bool Write(int writer, bool replacing, const ChartCall& call) {
  const char* path = call.path.c_str();
  const int width = call.output.width;
  const int height = call.output.height;
  switch (writer) {
    case 0:
      return WriteFloorBmp(path, width, height, FloorWrite::kPlain);
    case 1:
      return WriteFloorBmp(path, width, height, replacing ? FloorWrite::kSyncRename : FloorWrite::kRename);
    default:
      return ChartToBmp(call.data->data(), call.colors.data(), &call.output, &call.grid, &call.args) ==
             PLOTVANE_OK;
  }
}

void RunWrite(benchmark::State& state, bool replacing) {
  const auto writer = static_cast<int>(state.range(0));
  const ChartCall call = MakeChartCall(0, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
                                       50, ScratchPath(replacing ? "replaced.bmp" : "new.bmp"));
  if (replacing && !Write(writer, false, call)) {
    state.SkipWithError("the first picture could not be written");
    return;
  }
  for (auto _ : state) {
    if (!replacing) {
      state.PauseTiming();
      ::unlink(call.path.c_str());
      state.ResumeTiming();
    }
    if (!Write(writer, replacing, call)) {
      state.SkipWithError("the picture could not be written");
      break;
    }
  }
}

void WriteSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"writer", "w", "h"});
  for (auto [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}}) {
    for (int writer : {0, 1, 2}) b->Args({writer, w, h});
  }
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_WriteNew(benchmark::State& state) { RunWrite(state, false); }
BENCHMARK(BM_WriteNew)->Apply(WriteSizes);

void BM_WriteReplace(benchmark::State& state) { RunWrite(state, true); }
BENCHMARK(BM_WriteReplace)->Apply(WriteSizes);

}  // namespace
}  // namespace plotvane::bench
