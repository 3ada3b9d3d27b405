// SPDX-License-Identifier: MIT
// A batch of the plotvane command in this process: 300 tables of 50 rows drawn into a
// directory on threads, as `plotvane --output-dir DIR FILE...` draws them, without the
// cost of starting the process. Arguments: the format (0 BMP, 1 PNG) and the charts
// drawn at once. Part of plotvane_cli_bench.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command.h"
#include "support/scratch_dir.h"

namespace plotvane::cli {
namespace {

constexpr int kTables = 300;
constexpr int kRows = 50;

// The tables, written once into a directory of their own that goes with the process.
class Tables {
 public:
  Tables() {
    const std::string in = dir_.File("in");
    std::filesystem::create_directories(in);
    for (int t = 0; t < kTables; ++t) {
      const std::string path = in + "/t" + std::to_string(t) + ".csv";
      std::ofstream out(path);
      out << "revenue,costs,net\n";
      for (int r = 0; r < kRows; ++r) {
        const double a = 40 + 30 * std::sin(r * 0.2 + t);
        const double b = 30 + 20 * std::cos(r * 0.15 + t);
        out << a << ',' << b << ',' << a - b << '\n';
      }
      files_.push_back(path);
    }
  }
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;

  std::string dir() const { return dir_.Path().string(); }
  const std::vector<std::string>& files() const { return files_; }

 private:
  test_support::ScratchDir dir_{"plotvane-batch"};
  std::vector<std::string> files_;
};

void BM_Batch(benchmark::State& state) {
  static const Tables tables;
  if (tables.files().empty()) {
    state.SkipWithError("cannot write the tables");
    return;
  }
  const std::string out = tables.dir() + "/out";
  std::vector<std::string> args = {"-q", "--title", "Sales", "--format", state.range(0) == 1 ? "png" : "bmp",
                                   "-j", std::to_string(state.range(1)), "--output-dir", out};
  args.insert(args.end(), tables.files().begin(), tables.files().end());
  std::vector<const char*> pointers;
  for (const std::string& a : args) pointers.push_back(a.c_str());
  std::FILE* sink = std::fopen("/dev/null", "w");
  const Console console{.out = sink, .err = sink};
  for (auto _ : state) {
    // New files every time, as a batch into a fresh directory writes them.
    state.PauseTiming();
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    state.ResumeTiming();
    if (RunCommand(pointers, console) != kExitWritten) state.SkipWithError("the batch failed");
  }
  std::fclose(sink);
  state.counters["charts/s"] = benchmark::Counter(static_cast<double>(kTables) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Batch)
    ->ArgNames({"png", "jobs"})
    ->Args({0, 1})
    ->Args({0, 8})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace plotvane::cli
