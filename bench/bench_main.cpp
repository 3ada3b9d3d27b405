// SPDX-License-Identifier: MIT
// The benchmark binary: Google Benchmark's runner, the peak-memory benchmarks (which
// run this binary again as a child), and with --ratio-table a table of every figure
// as a multiple of the floor of the same picture size, printed after the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "peak_memory.h"

namespace plotvane::bench {
namespace {

// Runs the registered benchmarks and, on request, turns their results into tables of ratios and
// goals. The reporter collects one figure per benchmark name while the runs come in, and works out
// ratios only once all have finished, so it does not matter whether the floor ran before or after
// the figures divided by it. Figures are sorted into tables purely by their names: the family
// before the first slash picks the table, and the "key:value" parts give size, rows and type.
// Renaming a benchmark or its arguments therefore changes what is printed here. Peak memory takes
// a separate path, through a child process recognised at the start of main.
constexpr double kMiB = 1024.0 * 1024.0;

// The result lies in the counters, since the time covers running a whole child process. A failed
// measurement is reported as an error and leaves no counters, so the memory table gets no row for
// it.
void BM_PeakMemory(benchmark::State& state) {
  const auto type = static_cast<int>(state.range(0));
  const auto width = static_cast<int>(state.range(1));
  const auto height = static_cast<int>(state.range(2));
  const std::int64_t rows = state.range(3);
  std::optional<PeakMemory> peak;
  for (auto _ : state) peak = MeasurePeakMemory(type, width, height, rows);
  if (!peak) {
    state.SkipWithError("the measuring child failed");
    return;
  }
  // The allowance grows with the picture and the data, and the flat 16 MiB covers what depends on
  // neither. The bound is only reported here; the comparison with the peak is made when the memory
  // table is printed.
  const double bound = 2.0 * static_cast<double>(ImageBytes(width, height)) +
                       3.0 * static_cast<double>(DataBytes(rows)) + 16.0 * kMiB;
  state.counters["start_MiB"] = static_cast<double>(peak->startBytes) / kMiB;
  state.counters["peak_MiB"] = static_cast<double>(peak->peakBytes) / kMiB;
  state.counters["bound_MiB"] = bound / kMiB;
}
// One iteration, so that the framework does not start child after child to fill its minimum time.
BENCHMARK(BM_PeakMemory)
    ->ArgNames({"type", "w", "h", "rows"})
    ->Args({0, 640, 480, 50})
    ->Args({2, 640, 480, 50})
    ->Args({0, 1920, 1080, 50})
    ->Args({0, 1920, 1080, 100'000})
    ->Args({2, 1920, 1080, 100'000})
    ->Args({0, 1920, 1080, 1'000'000})
    ->Args({2, 1920, 1080, 1'000'000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- The ratio table ------------------------------------------------------------

struct Figure {
  // Being free of the suffix, it is the same for the repetitions of a benchmark and for their
  // median, which lets them share one figure.
  std::string name;  // the run's name without its aggregate suffix
  // Real time per iteration, converted from whatever unit the benchmark reports in.
  double seconds = 0.0;
  std::map<std::string, double> counters;
  // Set once the figure holds the median of repeated runs; a single run may no longer overwrite it
  // then.
  bool median = false;
};

// "key:value" parts of a benchmark name, as ArgNames writes them.
std::optional<std::int64_t> NameArg(const std::string& name, std::string_view key) {
  // The slash and colon belong to the search, so that "w" cannot match inside a longer key such as
  // "width". In "BM_Floor/w:640/h:480/real_time" the key "w" finds "/w:", and stoll reads 640 and
  // stops at the next slash. A key that is present must be followed by a number, or stoll throws.
  const std::string token = "/" + std::string(key) + ":";
  const std::size_t at = name.find(token);
  if (at == std::string::npos) return std::nullopt;
  return std::stoll(name.substr(at + token.size()));
}

// A name without arguments has no slash; find then returns npos and substr keeps the whole name.
std::string Family(const std::string& name) { return name.substr(0, name.find('/')); }

// The unit is chosen before rounding: 0.00234 s prints as "2.34 ms", while a time just under a
// millisecond can still round up to "1000.0 us".
std::string FormatTime(double seconds) {
  char text[32];
  if (seconds < 1e-6) {
    std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
  } else if (seconds < 1e-3) {
    std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
  } else if (seconds < 1.0) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  }
  return text;
}

// Precision follows the magnitude to keep the column narrow: 12.3 prints as "12x", 2.5 as "2.50x"
// and 0.05 as "5.0e-02x". The last form keeps primitives that cost a tiny part of a floor from all
// showing as zero.
std::string FormatRatio(double ratio) {
  char text[32];
  if (ratio >= 10.0) {
    std::snprintf(text, sizeof text, "%.0fx", ratio);
  } else if (ratio >= 0.1) {
    std::snprintf(text, sizeof text, "%.2fx", ratio);
  } else {
    std::snprintf(text, sizeof text, "%.1ex", ratio);
  }
  return text;
}

// The unrounded ratio is judged, so 3.004 against a limit of 3.0 is "NOT met" although its column
// shows "3.00x". Equality counts as met.
std::string Goal(double limit, double ratio) {
  char text[48];
  std::snprintf(text, sizeof text, "<= %.1fx: %s", limit, ratio <= limit ? "met" : "NOT met");
  return text;
}

// The goal a whole call is held to, by chart type, picture size and rows; empty when
// none.
std::string CallGoal(std::int64_t type, std::int64_t width, std::int64_t rows, double ratio) {
  // Zero stands for no limit. For example, type 0 at width 1920 with 100,000 rows gets 8.0 and
  // other types 10.0, while a million rows has no ratio to meet and shows "completes" at any
  // width.
  double limit = 0.0;
  if (width == 640 && rows == 50) limit = 3.0;
  if (width == 1920 && rows == 50) limit = 2.0;
  if (width == 1920 && rows == 100'000) limit = type == 0 ? 8.0 : 10.0;
  if (limit == 0.0) return rows == 1'000'000 ? "completes" : "";
  return Goal(limit, ratio);
}

// Extends the console reporter, so the usual output still appears as the benchmarks run and the
// tables follow it.
class RatioTable : public benchmark::ConsoleReporter {
 public:
  // Keeps one figure per run name. Without repetitions that is the single run; with them, each
  // repetition overwrites the one before until the median arrives and stays. Failed runs and the
  // other aggregates, such as mean and deviation, are dropped.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const std::string name = run.run_name.str();
      // The index offered is the one the next figure will get, so the entry is right only if the
      // figure is appended at once when the name is new. For a known name the offered index is
      // ignored and the stored one is used.
      auto [it, added] = m_index.try_emplace(name, m_aFigures.size());
      if (added) m_aFigures.emplace_back().name = name;
      // Taken after the append, because growing the vector would invalidate an earlier reference.
      Figure& figure = m_aFigures[it->second];
      if (figure.median && !median) continue;
      // The adjusted time is in the run's own unit and the multiplier is units per second: 2.5 ms
      // is 2.5 / 1000 = 0.0025 s.
      figure.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      figure.median = median;
      figure.counters.clear();
      for (const auto& [key, counter] : run.counters) figure.counters[key] = counter.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    std::fprintf(out, "\n== Every figure as a multiple of the floor: a raster of the same size filled and\n"
                      "   written as a BMP, nothing drawn (pictures of no size given: 640x480) ==\n");
    for (const Figure& f : m_aFigures) {
      if (Family(f.name) == "BM_Floor") {
        // The argument is dereferenced unchecked here and in the tables below, so the families
        // they select must be registered with ArgNames that include the keys read.
        std::fprintf(out, "floor %lldx%lld: %s\n", static_cast<long long>(*NameArg(f.name, "w")),
                     static_cast<long long>(*NameArg(f.name, "h")), FormatTime(f.seconds).c_str());
      }
    }
    PrintCalls(out);
    PrintWrites(out);
    PrintSteps(out);
    PrintPrimitives(out);
    PrintMemory(out);
  }

 private:
  // Empty when that size was not run, for instance because a filter left the floor out; callers
  // must then print no ratio.
  std::optional<double> Floor(std::int64_t width, std::int64_t height) const {
    for (const Figure& f : m_aFigures) {
      if (Family(f.name) == "BM_Floor" && NameArg(f.name, "w") == width && NameArg(f.name, "h") == height) {
        return f.seconds;
      }
    }
    return std::nullopt;
  }

  std::string Ratio(const Figure& f) const {
    // A name without "w" or "h", such as BM_FillSpan, is measured against the 640x480 floor.
    const std::optional<double> floor =
        Floor(NameArg(f.name, "w").value_or(640), NameArg(f.name, "h").value_or(480));
    return floor && *floor > 0.0 ? FormatRatio(f.seconds / *floor) : "-";
  }

  void PrintCalls(std::FILE* out) const {
    std::fprintf(out, "\nChartToBmp, whole call (file written)     %10s %9s  %s\n", "time", "x floor", "goal");
    for (const Figure& f : m_aFigures) {
      if (Family(f.name) != "BM_ChartToBmp") continue;
      const std::int64_t w = *NameArg(f.name, "w"), h = *NameArg(f.name, "h"), rows = *NameArg(f.name, "rows");
      const std::optional<double> floor = Floor(w, h);
      // The zero is only a placeholder. It would pass any limit, so the goal column below is left
      // blank when there is no floor.
      const double ratio = floor ? f.seconds / *floor : 0.0;
      char label[64];
      const std::optional<std::int64_t> step = NameArg(f.name, "step");
      std::snprintf(label, sizeof label, "type %lld  %4lldx%-4lld %9lld rows%s",
                    static_cast<long long>(*NameArg(f.name, "type")), static_cast<long long>(w),
                    static_cast<long long>(h), static_cast<long long>(rows),
                    step ? (", label step " + std::to_string(*step)).c_str() : "");
      std::fprintf(out, "  %-40s %10s %9s  %s\n", label, FormatTime(f.seconds).c_str(), Ratio(f).c_str(),
                   floor ? CallGoal(*NameArg(f.name, "type"), w, rows, ratio).c_str() : "");
    }
  }

  // The median time of the write benchmark `family` by writer and size, if it ran.
  std::optional<double> WriteTime(const std::string& family, std::int64_t writer, std::int64_t width) const {
    for (const Figure& f : m_aFigures) {
      // Height is not compared; the two sizes asked for already differ in width.
      if (Family(f.name) == family && NameArg(f.name, "writer") == writer && NameArg(f.name, "w") == width) {
        return f.seconds;
      }
    }
    return std::nullopt;
  }

  // A 50-row call into a new file and over an old one, against the floor written
  // plainly and as safely as the library writes that kind of file.
  void PrintWrites(std::FILE* out) const {
    bool header = false;
    // Each entry has its own limit: 2.0 for a new file, 1.5 for a replacement.
    for (const auto& [family, label, safe, limit] :
         {std::tuple{"BM_WriteNew", "new file", "rename", 2.0},
          std::tuple{"BM_WriteReplace", "replacing", "sync+rename", 1.5}}) {
      for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}}) {
        // Writer 0 is the plain floor, 1 the floor written as safely as the library does, and 2
        // the library itself. A row needs all three, and the header waits for the first complete
        // row so that a filtered run prints no empty table.
        const std::optional<double> plain = WriteTime(family, 0, w);
        const std::optional<double> floor = WriteTime(family, 1, w);
        const std::optional<double> library = WriteTime(family, 2, w);
        if (!plain || !floor || !library) continue;
        if (!header) {
          std::fprintf(out, "\nWriting a 50-row type 0 chart  %13s %17s %10s %8s %8s  %s\n", "floor plain",
                       "floor as safe", "library", "x plain", "x safe", "goal");
          header = true;
        }
        char name[48];
        std::snprintf(name, sizeof name, "%s %dx%d", label, w, h);
        const std::string safeFloor = FormatTime(*floor) + " (" + safe + ")";
        // A new file is held to the plain floor, a replacement to the safe one. With plain 1 ms,
        // safe 2.5 ms and library 3 ms, a replacement is 3.00x plain but 1.20x safe, and so meets
        // its 1.5.
        const double goalFloor = std::string(family) == "BM_WriteNew" ? *plain : *floor;
        std::fprintf(out, "  %-28s %13s %17s %10s %8s %8s  %s of the %s floor\n", name,
                     FormatTime(*plain).c_str(), safeFloor.c_str(), FormatTime(*library).c_str(),
                     FormatRatio(*library / *plain).c_str(), FormatRatio(*library / *floor).c_str(),
                     Goal(limit, *library / goalFloor).c_str(),
                     std::string(family) == "BM_WriteNew" ? "plain" : "as safe");
      }
    }
  }

  // One line per step, one column per chart configuration.
  void PrintSteps(std::FILE* out) const {
    std::vector<std::string> configurations;
    std::vector<std::string> steps;
    // The pointers refer into m_aFigures, which does not grow while the tables are printed.
    std::map<std::pair<std::string, std::string>, const Figure*> cells;
    for (const Figure& f : m_aFigures) {
      const std::string family = Family(f.name);
      // A match at position 0 only, that is, a test for the prefix.
      if (family.rfind("BM_Step", 0) != 0) continue;
      char configuration[48];
      // A label step of its own shows as "/step"; 0 is the one the command chooses.
      const std::int64_t labelStep = NameArg(f.name, "step").value_or(0);
      // This text is both the column heading and the key of its cells, so whatever sets two
      // configurations apart must be in it. Type 0 at 1920x1080 with 100,000 rows and label step 5
      // gives "t0 1920x1080 100000/5".
      std::snprintf(configuration, sizeof configuration, "t%lld %lldx%lld %lld%s",
                    static_cast<long long>(*NameArg(f.name, "type")),
                    static_cast<long long>(*NameArg(f.name, "w")),
                    static_cast<long long>(*NameArg(f.name, "h")),
                    static_cast<long long>(*NameArg(f.name, "rows")),
                    labelStep > 0 ? ("/" + std::to_string(labelStep)).c_str() : "");
      // Drops the seven characters of "BM_Step".
      const std::string step = family.substr(7);
      // Columns and rows keep the order in which they first appear, where the map alone would sort
      // them.
      if (std::find(configurations.begin(), configurations.end(), configuration) == configurations.end()) {
        configurations.emplace_back(configuration);
      }
      if (std::find(steps.begin(), steps.end(), step) == steps.end()) steps.push_back(step);
      cells[{step, configuration}] = &f;
    }
    if (steps.empty()) return;
    std::fprintf(out, "\nSteps of a call (type, size, rows/label step): time and x floor\n  %-14s", "step");
    for (const std::string& c : configurations) std::fprintf(out, " %24s", c.c_str());
    std::fprintf(out, "\n");
    for (const std::string& step : steps) {
      std::fprintf(out, "  %-14s", step.c_str());
      for (const std::string& c : configurations) {
        const auto it = cells.find({step, c});
        // Stays a dash where a step was not run for that configuration.
        std::string cell = "-";
        if (it != cells.end()) cell = FormatTime(it->second->seconds) + " " + Ratio(*it->second);
        std::fprintf(out, " %24s", cell.c_str());
      }
      std::fprintf(out, "\n");
    }
  }

  void PrintPrimitives(std::FILE* out) const {
    std::fprintf(out, "\nPrimitives, one call on 640x480            %10s %9s\n", "time", "x floor");
    for (const Figure& f : m_aFigures) {
      const std::string family = Family(f.name);
      // This table takes whatever the others do not claim, so a new family lands here unless it is
      // excluded.
      if (family == "BM_Floor" || family == "BM_ChartToBmp" || family == "BM_PeakMemory" ||
          family.rfind("BM_Step", 0) == 0 || family.rfind("BM_Write", 0) == 0) {
        continue;
      }
      // Primitives at other sizes or with arguments show them.
      std::fprintf(out, "  %-40s %10s %9s\n", f.name.substr(3).c_str(), FormatTime(f.seconds).c_str(),
                   Ratio(f).c_str());
    }
  }

  void PrintMemory(std::FILE* out) const {
    bool header = false;
    for (const Figure& f : m_aFigures) {
      if (Family(f.name) != "BM_PeakMemory") continue;
      if (!header) {
        std::fprintf(out, "\nPeak memory of a call, whole process (bound: 2 x image + 3 x data + 16 MiB)\n"
                          "  %-40s %10s %10s %10s  %s\n", "", "at start", "peak", "bound", "goal");
        header = true;
      }
      // The names must match the counters BM_PeakMemory sets, whose values are already in MiB.
      const double peak = f.counters.count("peak_MiB") ? f.counters.at("peak_MiB") : 0.0;
      const double bound = f.counters.count("bound_MiB") ? f.counters.at("bound_MiB") : 0.0;
      const double start = f.counters.count("start_MiB") ? f.counters.at("start_MiB") : 0.0;
      char label[64];
      std::snprintf(label, sizeof label, "type %lld  %4lldx%-4lld %9lld rows",
                    static_cast<long long>(*NameArg(f.name, "type")), static_cast<long long>(*NameArg(f.name, "w")),
                    static_cast<long long>(*NameArg(f.name, "h")), static_cast<long long>(*NameArg(f.name, "rows")));
      std::fprintf(out, "  %-40s %6.1f MiB %6.1f MiB %6.1f MiB  %s\n", label, start, peak, bound,
                   peak <= bound ? "met" : "NOT met");
    }
  }

  // In order of first appearance, which is the order the tables print in.
  std::vector<Figure> m_aFigures;
  // Run name to position in m_aFigures; positions stay valid as the vector grows.
  std::map<std::string, std::size_t> m_index;
};

}  // namespace
}  // namespace plotvane::bench

int main(int argc, char** argv) {
  // Checked before the benchmark library sees the arguments: a child only measures its one call
  // and must not start the benchmarks itself. It receives what follows the flag.
  if (argc >= 2 && std::strcmp(argv[1], plotvane::bench::kChildFlag) == 0) {
    return plotvane::bench::RunPeakMemoryChild(argc - 2, argv + 2);
  }
  bool table = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // Removed from the list, because the library does not know this flag and the check below would
    // end the program with 1.
    if (std::strcmp(argv[i], "--ratio-table") == 0) {
      table = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  // Initialize takes out the flags it knows and lowers the count, so what remains beyond the
  // program name is unrecognised.
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  if (table) {
    plotvane::bench::RatioTable reporter;
    // The reporter passed here is used in place of the library's default one.
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
