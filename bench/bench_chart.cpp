// SPDX-License-Identifier: MIT
// Whole calls of ChartToBmp, and each step of a call on its own.
//
// 1. BM_ChartToBmp: the exported function end to end, file written, for the overlap
//    (type 0) and stacked (type 2) charts of ten columns, at two sizes and four row
//    counts, and the dense overlap chart with a label for every category ("step:1").
// 2. BM_Step*: one step of SaveBitmap at a time, on a chart loaded and laid out as a
//    call does it: loading, layout, each drawing step, the capture, the file.
//    Text steps run on a new context each time ("cold", as in a call: the chart
//    fonts' glyphs are built into the library, so this is any call of a process, its
//    first included) and on a context that drew the step before ("warm").
// 3. BM_ChartText: all the text of a call (title, value and category labels, axis
//    titles) on a new context, the figure the text costs a call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bench_support.h"
#include "chart/chart.h"
#include "entry/load_chart.h"
#include "gdi/dib_bits.h"
#include "framework/file.h"
#include "gdi/gdi.h"
#include "framework/global_memory.h"
#include "gdi/screen.h"
#include "plotvane/plotvane.h"

namespace plotvane::bench {
namespace {

int Arg(const benchmark::State& state, std::size_t i) { return static_cast<int>(state.range(i)); }

void RunChartToBmp(benchmark::State& state, std::int32_t labelStep) {
  const ChartCall call = MakeChartCall(Arg(state, 0), Arg(state, 1), Arg(state, 2), state.range(3),
                                       ScratchPath("chart.bmp"), labelStep);
  for (auto _ : state) {
    const std::int32_t result =
        ChartToBmp(call.data->data(), call.colors.data(), &call.output, &call.grid, &call.args);
    if (result != PLOTVANE_OK) {
      state.SkipWithError("ChartToBmp failed");
      break;
    }
  }
}

void ChartSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"type", "w", "h", "rows"});
  for (int type : {0, 2}) {
    for (auto [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}}) {
      for (std::int64_t rows : {50, 1000, 100'000, 1'000'000}) b->Args({type, w, h, rows});
    }
  }
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}
void BM_ChartToBmp(benchmark::State& state) { RunChartToBmp(state, 0); }
BENCHMARK(BM_ChartToBmp)->Apply(ChartSizes);

// The dense chart with a label for every category (label step 1): 100,000 label
// texts over some 1800 columns, most of them drawing what the one before drew.
void BM_ChartToBmpEveryLabel(benchmark::State& state) {
  RunChartToBmp(state, static_cast<std::int32_t>(state.range(4)));
}
BENCHMARK(BM_ChartToBmpEveryLabel)
    ->Name("BM_ChartToBmp")
    ->ArgNames({"type", "w", "h", "rows", "step"})
    ->Args({0, 1920, 1080, 100'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A chart loaded and laid out as SaveBitmap has it before drawing, with the memory
// context and bitmap of the call.
class StepFixture {
 public:
  explicit StepFixture(const benchmark::State& state)
      : m_call(MakeChartCall(Arg(state, 0), Arg(state, 1), Arg(state, 2), state.range(3),
                             ScratchPath("step.bmp"), Arg(state, 4))) {
    LoadChart(m_chart, m_call.data->data(), m_call.colors.data(), m_call.output, m_call.grid,
              m_call.args);
    m_memory.CreateCompatibleDC(&m_screen);
    m_bitmap.CreateCompatibleBitmap(&m_screen, static_cast<int>(m_chart.GetImageRect().Width()),
                                    static_cast<int>(m_chart.GetImageRect().Height()));
    m_memory.SelectObject(&m_bitmap);
    m_chart.Layout();
  }

  const ChartCall& Call() const { return m_call; }
  CChart& Chart() { return m_chart; }
  CClientDC& Screen() { return m_screen; }
  CDC& Memory() { return m_memory; }
  CBitmap& Bitmap() { return m_bitmap; }

 private:
  ChartCall m_call;
  CChart m_chart;
  CClientDC m_screen;
  CDC m_memory;
  CBitmap m_bitmap;
};

// "step" is the label step, 0 for the one the command would choose.
void StepConfigurations(benchmark::internal::Benchmark* b) {
  b->ArgNames({"type", "w", "h", "rows", "step"});
  b->Args({0, 640, 480, 50, 0});
  b->Args({2, 640, 480, 50, 0});
  b->Args({2, 1920, 1080, 50, 0});
  b->Args({0, 1920, 1080, 100'000, 0});
  b->Args({0, 1920, 1080, 100'000, 1});
  b->Args({2, 1920, 1080, 100'000, 0});
  b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

void BM_StepLoad(benchmark::State& state) {
  const ChartCall call = MakeChartCall(Arg(state, 0), Arg(state, 1), Arg(state, 2), state.range(3),
                                       ScratchPath("step.bmp"), Arg(state, 4));
  for (auto _ : state) {
    CChart chart;
    benchmark::DoNotOptimize(
        LoadChart(chart, call.data->data(), call.colors.data(), call.output, call.grid, call.args));
  }
}
BENCHMARK(BM_StepLoad)->Apply(StepConfigurations);

void BM_StepLayout(benchmark::State& state) {
  StepFixture f(state);
  for (auto _ : state) benchmark::DoNotOptimize(f.Chart().Layout());
}
BENCHMARK(BM_StepLayout)->Apply(StepConfigurations);

// A drawing step on the call's own context, again and again.
void RunDrawingStep(benchmark::State& state, bool (CChart::*step)(CDC*)) {
  StepFixture f(state);
  for (auto _ : state) benchmark::DoNotOptimize((f.Chart().*step)(&f.Memory()));
}

// A drawing step on a new context each time, as each call has its own.
void RunColdStep(benchmark::State& state, bool (CChart::*step)(CDC*)) {
  StepFixture f(state);
  for (auto _ : state) {
    CDC dc;
    dc.CreateCompatibleDC(&f.Screen());
    dc.SelectObject(&f.Bitmap());
    benchmark::DoNotOptimize((f.Chart().*step)(&dc));
  }
}

void BM_StepBackground(benchmark::State& state) { RunDrawingStep(state, &CChart::DrawBackground); }
BENCHMARK(BM_StepBackground)->Apply(StepConfigurations);

void BM_StepTitleCold(benchmark::State& state) { RunColdStep(state, &CChart::DrawTitle); }
BENCHMARK(BM_StepTitleCold)->Apply(StepConfigurations);
void BM_StepTitleWarm(benchmark::State& state) { RunDrawingStep(state, &CChart::DrawTitle); }
BENCHMARK(BM_StepTitleWarm)->Apply(StepConfigurations);

void BM_StepGrid(benchmark::State& state) { RunDrawingStep(state, &CChart::DrawGrid); }
BENCHMARK(BM_StepGrid)->Apply(StepConfigurations);

void BM_StepZeroLine(benchmark::State& state) { RunDrawingStep(state, &CChart::DrawZeroLine); }
BENCHMARK(BM_StepZeroLine)->Apply(StepConfigurations);

void BM_StepAllSeries(benchmark::State& state) { RunDrawingStep(state, &CChart::DrawAllSeries); }
BENCHMARK(BM_StepAllSeries)->Apply(StepConfigurations);

void BM_StepAxes(benchmark::State& state) { RunDrawingStep(state, &CChart::DrawAxes); }
BENCHMARK(BM_StepAxes)->Apply(StepConfigurations);

void BM_StepYLabelsCold(benchmark::State& state) { RunColdStep(state, &CChart::DrawYLabels); }
BENCHMARK(BM_StepYLabelsCold)->Apply(StepConfigurations);
void BM_StepYLabelsWarm(benchmark::State& state) { RunDrawingStep(state, &CChart::DrawYLabels); }
BENCHMARK(BM_StepYLabelsWarm)->Apply(StepConfigurations);

void BM_StepXLabelsCold(benchmark::State& state) { RunColdStep(state, &CChart::DrawXLabels); }
BENCHMARK(BM_StepXLabelsCold)->Apply(StepConfigurations);
void BM_StepXLabelsWarm(benchmark::State& state) { RunDrawingStep(state, &CChart::DrawXLabels); }
BENCHMARK(BM_StepXLabelsWarm)->Apply(StepConfigurations);

void BM_ChartText(benchmark::State& state) {
  StepFixture f(state);
  for (auto _ : state) {
    CDC dc;
    dc.CreateCompatibleDC(&f.Screen());
    dc.SelectObject(&f.Bitmap());
    benchmark::DoNotOptimize(f.Chart().DrawTitle(&dc));
    benchmark::DoNotOptimize(f.Chart().DrawYLabels(&dc));
    benchmark::DoNotOptimize(f.Chart().DrawXLabels(&dc));
  }
}
BENCHMARK(BM_ChartText)->Apply(StepConfigurations)->Unit(benchmark::kMicrosecond);

void BM_StepBorder(benchmark::State& state) {
  StepFixture f(state);
  for (auto _ : state) benchmark::DoNotOptimize(f.Chart().DrawBorder(&f.Memory()));
}
BENCHMARK(BM_StepBorder)->Apply(StepConfigurations);

void BM_StepCapture(benchmark::State& state) {
  StepFixture f(state);
  CPalette none;
  for (auto _ : state) {
    const CGlobalBlockOwner block(f.Chart().CaptureDib(&f.Bitmap(), BI_RGB, &none));
    benchmark::DoNotOptimize(block.Get());
  }
}
BENCHMARK(BM_StepCapture)->Apply(StepConfigurations);

// The file part of SaveBitmap: the captured block written behind its header into a
// file that replaces the target (temporary file, sync, rename), or into a plain file.
template <typename File>
void RunWrite(benchmark::State& state) {
  StepFixture f(state);
  CPalette none;
  const CGlobalBlockOwner block(f.Chart().CaptureDib(&f.Bitmap(), BI_RGB, &none));
  const std::string path = f.Call().path;
  for (auto _ : state) {
    File file;
    if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite)) {
      state.SkipWithError("cannot open the output file");
      break;
    }
    benchmark::DoNotOptimize(f.Chart().WriteBmpFile(block.Get(), file));
    file.Close();
  }
}

void BM_StepWriteReplace(benchmark::State& state) { RunWrite<CAtomicFile>(state); }
BENCHMARK(BM_StepWriteReplace)->Apply(StepConfigurations);
void BM_StepWritePlain(benchmark::State& state) { RunWrite<CFile>(state); }
BENCHMARK(BM_StepWritePlain)->Apply(StepConfigurations);

}  // namespace
}  // namespace plotvane::bench
