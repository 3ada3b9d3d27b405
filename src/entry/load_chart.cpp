// SPDX-License-Identifier: MIT
// Loading: the data block is read row by row, index 0 to rows x cols inclusive, so
// one value more than the rows hold; it opens one last category in series 0. Every
// value that opens a row (column 0) also numbers a category label, and one more label
// follows the last value.
#include "entry/load_chart.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string_view>

#include "entry/ole_color.h"

namespace plotvane {

namespace {

// labelBase + n as the 32-bit arithmetic of the numbering gives it, wrapping rather
// than overflowing at the ends of the range.
int LabelNumber(std::int32_t base, std::int64_t n) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(base) +
                                   static_cast<std::uint32_t>(n));
}

// What Format("%d") gives, without the formatting machinery: there is one label a row.
CString LabelText(std::int32_t base, std::int64_t n) {
  char digits[16];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, LabelNumber(base, n));
  return CString(std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
}

// Colours are translated one entry at a time, when they are set; an entry that names
// no colour leaves the chart's colour at its default.
void ApplyBackground(CChart& chart, const std::uint32_t* colors) {
  COLORREF color = 0;
  if (OleTranslateColor(colors[0], &color)) chart.SetBackgroundColor(color);
}

void ApplySeriesColor(CChart& chart, int series, const std::uint32_t* colors) {
  COLORREF color = 0;
  if (OleTranslateColor(colors[series + 1], &color)) chart.SetSeriesColor(series, color);
}

// The series that receive values for `type`: columns 0 to n - 1 of each row.
int LoadedColumns(int type, std::int32_t cols) {
  switch (type) {
    case PLOTVANE_TYPE_OVERLAP: return std::min(cols, 3);
    case PLOTVANE_TYPE_SIDE_BY_SIDE: return std::min(cols, 2);
    case PLOTVANE_TYPE_STACKED: return std::min(cols, kSeriesCount);
    default: return 0;
  }
}

}  // namespace

int LoadChart(CChart& chart, const double* data, const std::uint32_t* colors,
              const OutputArgs& output, const GridSize& grid, const ChartArgs& args) {
  if (data == nullptr || colors == nullptr || grid.cols <= 0) return PLOTVANE_E_ARGUMENT;
  // The last index read; negative when rows is, and then nothing is read at all.
  const std::int64_t last = std::int64_t{grid.rows} * grid.cols;
  if (last >= kMaxValueCount) return PLOTVANE_E_ARGUMENT;

  chart.SetBounds(0, 0, output.width, output.height);
  chart.SetChartType(args.type);

  const int type = args.type;
  if (type == PLOTVANE_TYPE_OVERLAP || type == PLOTVANE_TYPE_SIDE_BY_SIDE ||
      type == PLOTVANE_TYPE_STACKED) {
    if (last >= 0) {
      // Column 0 receives rows + 1 values (the extra one at index rows x cols), the
      // others rows values each.
      const auto rows = static_cast<std::size_t>(grid.rows);
      for (int c = 0; c < LoadedColumns(type, grid.cols); ++c) {
        chart.ReserveSeriesValues(c, c == 0 ? rows + 1 : rows);
      }
      // One label a row, and one after the last.
      chart.ReserveLabels(rows + 2);
    }
    const std::int64_t cols = grid.cols;
    const int loaded = LoadedColumns(type, grid.cols);
    std::int64_t n = 0;
    double sum = 0.0;
    // c is i mod cols, counted rather than divided for.
    for (std::int64_t i = 0, c = 0; i <= last; ++i, c = c + 1 == cols ? 0 : c + 1) {
      const double value = data[i];
      if (c == 0) {
        chart.AddSeriesValue(0, value);
        sum = value;
        chart.SetLabel(static_cast<int>(n), LabelText(args.labelBase, n));
        ++n;
      } else if (type == PLOTVANE_TYPE_STACKED) {
        // Columns 10 and above still add to the sum; the chart refuses their series.
        sum += value;
        if (c < kSeriesCount) chart.AddSeriesValue(static_cast<int>(c), sum);
      } else if (c < loaded) {
        chart.AddSeriesValue(static_cast<int>(c), value);
      }
    }
    chart.SetLabel(static_cast<int>(n), LabelText(args.labelBase, n));

    switch (type) {
      case PLOTVANE_TYPE_OVERLAP:
        chart.SetSeriesKind(0, kKindBar);
        chart.SetSeriesKind(1, kKindBar);
        chart.SetSeriesKind(2, kKindLine);
        chart.SetSeriesMarker(2, args.marker);
        ApplyBackground(chart, colors);
        for (int s = 0; s < 3; ++s) ApplySeriesColor(chart, s, colors);
        chart.SetSeriesWidth(0, 7);
        chart.SetSeriesWidth(1, 7);
        chart.SetSeriesWidth(2, 1);
        break;
      case PLOTVANE_TYPE_SIDE_BY_SIDE:
        chart.SetSeriesKind(0, kKindBar);
        chart.SetSeriesKind(1, kKindBar);
        ApplyBackground(chart, colors);
        ApplySeriesColor(chart, 0, colors);
        ApplySeriesColor(chart, 1, colors);
        chart.SetSeriesWidth(0, 4);
        chart.SetSeriesWidth(1, 4);
        break;
      default:
        ApplyBackground(chart, colors);
        // The chart refuses series 10 and above, so the loop stops there rather than
        // run through every column of a wide block.
        for (int s = 0; s < std::min(grid.cols, kSeriesCount); ++s) {
          chart.SetSeriesKind(s, kKindBar);
          ApplySeriesColor(chart, s, colors);
          chart.SetSeriesWidth(s, 7);
        }
        break;
    }
  }

  chart.SetYStep(static_cast<double>(args.yStep));
  chart.SetHGridCount(args.gridCount);
  chart.SetTitle(CString(args.title));
  chart.SetLabelStep(args.labelStep);
  chart.SetYAxisTitle(CString(args.yTitle));
  chart.SetXAxisTitle(CString(args.xTitle));
  return PLOTVANE_OK;
}

}  // namespace plotvane
