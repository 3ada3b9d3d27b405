// SPDX-License-Identifier: MIT
#include "chart_request.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/chart.h"
#include "chart/truncation.h"

namespace plotvane::cli {
namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

bool IsPresent(double v) { return std::isfinite(v) && v != PLOTVANE_MISSING_VALUE; }

// The table keeps the columns of every series the library draws.
static_assert(kKeptColumns == static_cast<std::size_t>(kSeriesCount));

// The value axis the library makes of a range for a whole step: the top rounded up,
// and a bottom below zero rounded down, past the next multiple (a maximum of 20
// with step 10 gives 30). Integer parts beyond int32 saturate, as in the library.
struct RoundedAxis {
  std::int64_t bottom;
  std::int64_t top;
};
RoundedAxis RoundAxis(ValueRange range, std::int64_t step) {
  std::int64_t low = Trunc32(range.minimum);
  std::int64_t high = Trunc32(range.maximum);
  RoundedAxis axis{0, DivTrunc<std::int64_t>(high + step, step) * step};
  if (range.minimum < 0) axis.bottom = DivTrunc<std::int64_t>(low - step, step) * step;
  return axis;
}

std::int64_t DigitsOf(std::int64_t n) {
  std::int64_t digits = n < 0 ? 2 : 1;
  for (n = n < 0 ? -n : n; n >= 10; n /= 10) ++digits;
  return digits;
}

}  // namespace

bool FitsTheLibrary(std::size_t rows, std::size_t cols) {
  return cols > 0 && rows <= static_cast<std::size_t>(kInt32Max - 1) / cols;
}

ChartLayout LayOutChart(std::int32_t width, std::int32_t height, bool hasTitle) {
  CChart chart;
  chart.SetBounds(0, 0, width, height);
  if (hasTitle) chart.SetTitle(CString("title"));
  // Without values Layout stops after the regions, which is all that is needed here.
  chart.Layout();
  const CRect& image = chart.GetImageRect();
  const CRect& plot = chart.GetPlotRect();
  return {image.Width(), image.Height(), plot.Width(), plot.Height()};
}

// The image starts at 0, so its size is its right or bottom edge, an int32.
std::int32_t EffectiveWidth(std::int32_t width) {
  return static_cast<std::int32_t>(LayOutChart(width, 0, false).width);
}
std::int32_t EffectiveHeight(std::int32_t height) {
  return static_cast<std::int32_t>(LayOutChart(0, height, false).height);
}

ValueRange PlottedRange(const Table& table, std::int32_t type) {
  ValueRange range;
  auto take = [&range](double v) {
    if (!IsPresent(v)) return;
    range.minimum = std::min(range.minimum, v);
    range.maximum = std::max(range.maximum, v);
  };
  std::size_t columns = std::min(table.KeptCols(), DrawnColumns(type));
  for (std::size_t r = 0; r < table.rows; ++r) {
    const double* row = table.values.data() + r * table.KeptCols();
    if (type == PLOTVANE_TYPE_STACKED) {
      // A missing part makes its running sum, and every one above it, missing too.
      double sum = 0.0;
      for (std::size_t c = 0; c < columns; ++c) {
        sum = c == 0 ? row[0] : sum + row[c];
        take(sum);
      }
    } else {
      for (std::size_t c = 0; c < columns; ++c) take(row[c]);
    }
  }
  return range;
}

ValueAxis ChooseValueAxis(ValueRange range, std::optional<std::uint32_t> yStep,
                          std::optional<std::int32_t> gridCount, const ChartLayout& layout) {
  constexpr std::int32_t kLabelSpacing = 45;  // pixels between value labels, at least
  const std::int64_t maxDivisions = std::clamp<std::int64_t>(layout.plotHeight / kLabelSpacing, 2, 10);
  auto divisions = [&](std::int64_t step) {
    RoundedAxis axis = RoundAxis(range, step);
    return DivTrunc<std::int64_t>(axis.top - axis.bottom, step);
  };

  ValueAxis chosen;
  if (yStep) {
    chosen.yStep = *yStep;
  } else {
    chosen.yStep = 1;
    for (std::int64_t magnitude = 1; magnitude <= 1'000'000'000; magnitude *= 10) {
      bool found = false;
      for (std::int64_t tenths : {10, 20, 25, 50}) {
        if (magnitude == 1 && tenths == 25) continue;  // the step must stay whole
        std::int64_t step = magnitude * tenths / 10;
        if (step > std::numeric_limits<std::uint32_t>::max()) break;
        chosen.yStep = static_cast<std::uint32_t>(step);
        if (divisions(step) <= maxDivisions) {
          found = true;
          break;
        }
      }
      if (found) break;
    }
  }

  if (gridCount) {
    chosen.gridCount = *gridCount;
  } else {
    // Below zero the library picks the divisions itself; above, one line per step,
    // split further when the axis is only one or two steps tall.
    std::int64_t d = divisions(chosen.yStep);
    if (d <= 1) {
      chosen.gridCount = 5;
    } else if (d == 2) {
      chosen.gridCount = 4;
    } else {
      chosen.gridCount = d <= 100 ? static_cast<std::int32_t>(d) : 10;
    }
  }
  return chosen;
}

namespace {

// Where the library puts category labels: `spacing` pixels apart, each in a box of
// 2 x spacing + 7 pixels that cuts off what does not fit; `digits` is the most
// characters a label has.
struct LabelRoom {
  double spacing = 0.0;
  std::int64_t digits = 1;
};

LabelRoom MeasureLabels(std::size_t labels, std::int32_t labelBase, const ChartLayout& layout) {
  const std::int64_t plot = layout.plotWidth;
  const std::int64_t last = labelBase + static_cast<std::int64_t>(std::min<std::size_t>(labels, kInt32Max)) - 1;
  return {static_cast<double>(plot) / static_cast<double>(std::max<std::size_t>(labels, 1)),
          std::max(DigitsOf(labelBase), DigitsOf(last))};
}

}  // namespace

std::int32_t ChooseLabelStep(std::size_t labels, std::int32_t labelBase, const ChartLayout& layout) {
  if (labels == 0) return 1;
  // Digits of the 15-pixel face are about 8.5 pixels wide; keep 12 pixels between labels.
  constexpr double kDigitWidth = 8.5;
  constexpr double kGap = 12.0;
  const LabelRoom room = MeasureLabels(labels, labelBase, layout);
  const double labelWidth = static_cast<double>(room.digits) * kDigitWidth + kGap;
  const std::int64_t needed = Trunc64(std::ceil(labelWidth / room.spacing));
  for (std::int64_t magnitude = 1; magnitude <= kInt32Max; magnitude *= 10) {
    for (std::int64_t factor : {1, 2, 5}) {
      if (magnitude * factor >= needed) return static_cast<std::int32_t>(std::min(magnitude * factor, kInt32Max));
    }
  }
  return static_cast<std::int32_t>(kInt32Max);
}

bool LabelsAreCut(std::size_t labels, std::int32_t labelBase, const ChartLayout& layout) {
  // Digits advance 8 pixels; the outer ones may lose their 3 pixels of side bearing.
  constexpr double kDigitAdvance = 8.0;
  constexpr double kBearings = 6.0;
  const LabelRoom room = MeasureLabels(labels, labelBase, layout);
  return 2.0 * room.spacing + 7.0 < static_cast<double>(room.digits) * kDigitAdvance - kBearings;
}

bool BuildChartRequest(const Options& options, Table&& table, ChartRequest& request,
                       std::string& error) {
  // The shape as read, every column counted, though only the kept ones are passed on.
  if (!FitsTheLibrary(table.rows, table.cols)) {
    error = "the table has too many values (" + std::to_string(table.rows) + " rows x " +
            std::to_string(table.cols) + " columns; at most 2147483646 values)";
    return false;
  }
  request = ChartRequest{};
  const std::size_t usable = options.type == PLOTVANE_TYPE_STACKED ? std::min<std::size_t>(table.cols, 10)
                                                                   : DrawnColumns(options.type);
  if (table.cols > DrawnColumns(options.type)) {
    request.warnings.push_back(
        "the table has " + std::to_string(table.cols) + " columns; " +
        (options.type == PLOTVANE_TYPE_STACKED
             ? std::string("columns past the tenth are not drawn")
             : std::string(options.type == PLOTVANE_TYPE_OVERLAP ? "an " : "a ") +
                   std::string(ChartTypeName(options.type)) + " chart draws only the first " +
                   std::to_string(DrawnColumns(options.type))));
  }
  if (options.colors.size() > usable) {
    request.warnings.push_back(std::to_string(options.colors.size()) + " colours given but only " +
                               std::to_string(usable) + (usable == 1 ? " series is" : " series are") +
                               " drawn; the rest are ignored");
  }

  const ChartLayout layout = LayOutChart(options.width, options.height, !options.title.empty());
  // Labels: one per row, one for the category the trailing value opens, and one more.
  const std::size_t labels = table.rows + 2;
  if (LabelsAreCut(labels, options.labelBase, layout)) {
    request.warnings.push_back("with " + std::to_string(table.rows) + " rows in " +
                               std::to_string(layout.width) +
                               " pixels the category labels are cut to their middle digits; a wider picture "
                               "or fewer rows keeps them readable");
  }

  ValueRange range = PlottedRange(table, options.type);
  if (range.minimum < -static_cast<double>(kInt32Max) || range.maximum > static_cast<double>(kInt32Max)) {
    request.warnings.push_back("values beyond +-2147483647 do not fit the value axis");
  }
  ValueAxis axis = ChooseValueAxis(range, options.yStep, options.gridCount, layout);

  // The library is given the kept columns only: it draws no later one. It reads
  // colours 0 to cols for a stacked chart and 0 to 3 otherwise.
  const std::size_t kept = table.KeptCols();
  request.colors.resize(std::max<std::size_t>(kept, 3) + 1);
  request.colors[0] = options.background.value_or(kDefaultBackground);
  for (std::size_t j = 0; j + 1 < request.colors.size(); ++j) {
    const bool given = j < options.colors.size() && options.colors[j].has_value();
    request.colors[j + 1] = given ? *options.colors[j] : kDefaultPalette[j % std::size(kDefaultPalette)];
  }

  request.grid.rows = static_cast<std::int32_t>(table.rows);
  request.grid.cols = static_cast<std::int32_t>(kept);
  request.width = options.width;
  request.height = options.height;

  request.chart.type = options.type;
  request.chart.title = options.title.c_str();
  request.chart.labelStep = options.labelStep.value_or(ChooseLabelStep(labels, options.labelBase, layout));
  request.chart.gridCount = axis.gridCount;
  request.chart.xTitle = options.xTitle.c_str();
  request.chart.yTitle = options.yTitle.c_str();
  request.chart.labelBase = options.labelBase;
  request.chart.yStep = axis.yStep;
  request.chart.marker = options.marker;

  request.data = std::move(table.values);
  request.data.push_back(PLOTVANE_MISSING_VALUE);
  return true;
}

}  // namespace plotvane::cli
