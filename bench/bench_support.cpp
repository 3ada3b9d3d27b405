// SPDX-License-Identifier: MIT
#include "bench_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "support/scratch_dir.h"

namespace plotvane::bench {

namespace {

// The step of 1, 2 or 5 times a power of ten that rounds the axis to at most ten
// divisions, as the command picks it.
std::uint32_t ChooseYStep(double maximum) {
  // Integer division makes the test floor(top / step) + 1 <= 10, with the fraction of the maximum
  // dropped first. For 91.99, top is 91: step 5 gives 96 / 5 = 19, step 10 gives 101 / 10 = 10, so
  // 10 is returned. The magnitude ends at 1,000,000,000, which still fits its type.
  for (std::uint32_t magnitude = 1; magnitude <= 100'000'000; magnitude *= 10) {
    for (std::uint32_t factor : {1u, 2u, 5u}) {
      const std::uint32_t step = magnitude * factor;
      const auto top = static_cast<std::int64_t>(maximum);
      if ((top + step) / step <= 10) return step;
    }
  }
  return 1'000'000'000;
}

// Uses the same expression as the test in ChooseYStep, so a step chosen there gives at most ten
// divisions here. The top line lies above the whole part of the maximum: 100 with step 20 gives
// 120 / 20 = 6 divisions, up to 120.
std::int32_t Divisions(double maximum, std::uint32_t step) {
  const auto top = static_cast<std::int64_t>(maximum);
  return static_cast<std::int32_t>((top + step) / step);
}

// The stride of 1, 2 or 5 times a power of ten that leaves 12 pixels between labels
// whose digits are about 8.5 pixels wide.
std::int32_t ChooseLabelStep(std::int64_t labels, int width) {
  // For 640 pixels this is 0.9 * (640 - 5 - 8) = 564.3. With 52 labels the spacing is about 10.85
  // pixels, two digits need 29 pixels, the quotient rounds up to 3 and the stride becomes 5.
  const double plotWidth = 0.9 * (width - 5 - width / 80);
  const double spacing = plotWidth / static_cast<double>(labels);
  int digits = 1;
  for (std::int64_t n = labels; n >= 10; n /= 10) ++digits;
  const double needed = std::ceil((digits * 8.5 + 12.0) / spacing);
  for (std::int32_t magnitude = 1; magnitude <= 100'000'000; magnitude *= 10) {
    for (std::int32_t factor : {1, 2, 5}) {
      if (magnitude * factor >= needed) return magnitude * factor;
    }
  }
  return 1'000'000'000;
}

// The largest value the chart plots: the running sums for stacked charts.
double PlottedMaximum(const std::vector<double>& data, std::int64_t rows, int columns, int type) {
  double maximum = 0.0;
  // Charts that are not stacked are measured on their first three columns at most, so larger
  // values further right do not stretch the axis.
  const int plotted = type == PLOTVANE_TYPE_STACKED ? columns : std::min(columns, 3);
  for (std::int64_t r = 0; r < rows; ++r) {
    double sum = 0.0;
    for (int c = 0; c < plotted; ++c) {
      const double v = data[static_cast<std::size_t>(r * columns + c)];
      sum = type == PLOTVANE_TYPE_STACKED ? sum + v : v;
      // Every partial sum is compared, not just the last, because a negative value can make a
      // later sum smaller. Starting from 0, the result stays 0 when nothing is positive.
      if (sum > maximum) maximum = sum;
    }
  }
  return maximum;
}

class Scratch {
 public:
  Scratch() {
    // An empty variable counts as unset.
    if (const char* given = std::getenv("PLOTVANE_BENCH_DIR"); given != nullptr && *given != '\0') {
      m_strPath = given;
      return;
    }
    m_pOwned = std::make_unique<test_support::ScratchDir>("plotvane-bench");
    m_strPath = m_pOwned->Path().string();
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& Path() const { return m_strPath; }
  std::string File(const std::string& name) const { return m_strPath + "/" + name; }

 private:
  std::string m_strPath;
  // A directory of the benchmark's own, removed with what was written there; a given
  // one is left as it is.
  std::unique_ptr<test_support::ScratchDir> m_pOwned;
};

// Built on first use, so the environment is read once per process; destroying the static at normal
// exit is what removes an owned directory.
Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

}  // namespace

const std::vector<double>& Dataset(std::int64_t rows, int columns) {
  static std::mutex mutex;
  static std::map<std::pair<std::int64_t, int>, std::unique_ptr<std::vector<double>>> made;
  const std::lock_guard<std::mutex> lock(mutex);
  // The map holds pointers, so a vector handed out earlier keeps its address when other shapes are
  // added. The lock is held while a dataset is filled, so a second caller waits for the finished
  // one.
  std::unique_ptr<std::vector<double>>& slot = made[{rows, columns}];
  if (!slot) {
    slot = std::make_unique<std::vector<double>>();
    slot->reserve(static_cast<std::size_t>(rows * columns + 1));
    // The seed restarts for each shape, and unsigned arithmetic wraps, which makes the values
    // repeatable.
    std::uint32_t noise = 12345;
    for (std::int64_t r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        noise = noise * 1103515245u + 12345u;
        const double wave = 40.0 * std::sin(static_cast<double>(r) * 0.07 + c);
        // The wave spans -40 to 40 and the noise 0 to 16.99, so values stay between 10 and 106.99.
        slot->push_back(50.0 + wave + static_cast<double>((noise >> 16) % 1700) / 100.0);
      }
    }
    slot->push_back(PLOTVANE_MISSING_VALUE);
  }
  return *slot;
}

ChartCall MakeChartCall(int type, int width, int height, std::int64_t rows, const std::string& path,
                        std::int32_t labelStep, int columns) {
  ChartCall call;
  call.data = &Dataset(rows, columns);
  call.colors = {0x00FFFFFF, 0x00B07848, 0x0030A0F0, 0x003030C0, 0x0090A050, 0x0040A870,
                 0x0040C0E0, 0x00B07090, 0x009880E0, 0x00486890, 0x00A0A0A0};
  call.path = path;
  call.output = OutputArgs{call.path.c_str(), width, height};
  call.grid = GridSize{static_cast<std::int32_t>(rows), columns};
  const double maximum = PlottedMaximum(*call.data, rows, columns, type);
  const std::uint32_t step = ChooseYStep(maximum);
  call.args.type = type;
  call.args.title = "Quarterly figures";
  // A labelStep of 0 or less asks for the computed stride.
  call.args.labelStep = labelStep > 0 ? labelStep : ChooseLabelStep(rows + 2, width);
  call.args.gridCount = Divisions(maximum, step);
  call.args.xTitle = "Category";
  call.args.yTitle = "Value";
  call.args.labelBase = 1;
  call.args.yStep = step;
  call.args.marker = PLOTVANE_MARKER_CIRCLE;
  return call;
}

// Rows are padded to a multiple of four bytes: a width of 641 gives 1923, rounded up to 1924. File
// headers are not counted.
std::uint64_t ImageBytes(int width, int height) {
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * 3 + 3) & ~std::uint64_t{3};
  return stride * static_cast<std::uint64_t>(height);
}

// Counts kColumns per row plus the trailing value, so it fits default-shaped datasets: 50 rows
// give 501 * 8 = 4008 bytes.
std::uint64_t DataBytes(std::int64_t rows) {
  return (static_cast<std::uint64_t>(rows) * kColumns + 1) * sizeof(double);
}

const std::string& ScratchDirectory() { return TheScratch().Path(); }

std::string ScratchPath(const std::string& name) { return TheScratch().File(name); }

}  // namespace plotvane::bench
