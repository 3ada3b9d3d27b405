// SPDX-License-Identifier: MIT
// Loading: the data block is read row by row, index 0 to rows x cols inclusive, so
// one value more than the rows hold; it opens one last category in series 0. Every
// value that opens a row (column 0) also numbers a category label, and one more label
// follows the last value.
#include "entry/load_chart.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <limits>
#include <string_view>
#include <typeinfo>

#include "entry/ole_color.h"

namespace plotvane {

namespace {

// labelBase + n as the 32-bit arithmetic of the numbering gives it, wrapping rather
// than overflowing at the ends of the range.
int LabelNumber(std::int32_t base, std::int64_t n) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(base) +
                                   static_cast<std::uint32_t>(n));
}

// What Format("%d") gives for base, base + 1, ... in turn, without the formatting
// machinery: there is one label a row. A non-negative number's digits are counted up
// from the last one's; a negative one, and the wrap from INT32_MAX, are formatted anew.
class LabelDigits {
 public:
  explicit LabelDigits(std::int32_t base) { Format(base); }

  std::string_view Text() const { return {m_digits, m_length}; }

  void Next() {
    if (m_value < 0 || m_value == std::numeric_limits<std::int32_t>::max()) {
      Format(LabelNumber(m_value, 1));
      return;
    }
    ++m_value;
    std::size_t i = m_length;
    while (i > 0 && m_digits[i - 1] == '9') m_digits[--i] = '0';
    if (i > 0) {
      ++m_digits[i - 1];
    } else {
      // 9...9 became 0...0: one digit more, led by 1.
      m_digits[0] = '1';
      m_digits[m_length++] = '0';
    }
  }

 private:
  void Format(std::int32_t value) {
    m_value = value;
    const std::to_chars_result end = std::to_chars(m_digits, m_digits + sizeof m_digits, value);
    m_length = static_cast<std::size_t>(end.ptr - m_digits);
  }

  char m_digits[16] = {};
  std::size_t m_length = 0;
  std::int32_t m_value = 0;
};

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

// The values and labels through the chart's overridable AddSeriesValue and SetLabel,
// one call each, in the order of the data block.
void LoadByCalls(CChart& chart, const double* data, const GridSize& grid, int type,
                 std::int32_t labelBase) {
  const std::int64_t last = std::int64_t{grid.rows} * grid.cols;
  const std::int64_t cols = grid.cols;
  const int loaded = LoadedColumns(type, grid.cols);
  LabelDigits label(labelBase);
  int n = 0;
  double sum = 0.0;
  // c is i mod cols, counted rather than divided for.
  for (std::int64_t i = 0, c = 0; i <= last; ++i, c = c + 1 == cols ? 0 : c + 1) {
    const double value = data[i];
    if (c == 0) {
      chart.AddSeriesValue(0, value);
      sum = value;
      chart.SetLabel(n++, CString(label.Text()));
      label.Next();
    } else if (type == PLOTVANE_TYPE_STACKED) {
      // Columns 10 and above still add to the sum; the chart refuses their series.
      sum += value;
      if (c < kSeriesCount) chart.AddSeriesValue(static_cast<int>(c), sum);
    } else if (c < loaded) {
      chart.AddSeriesValue(static_cast<int>(c), value);
    }
  }
  chart.SetLabel(n, CString(label.Text()));
}

// What LoadByCalls stores, written row by row straight into the series and the labels
// made in place: only for a chart that is exactly a CChart, whose AddSeriesValue and
// SetLabel no override has to see, and only where every series has room for its
// values (else AddSeriesValue would refuse part way). False, having done nothing,
// where it does not apply.
bool LoadInBulk(CChart& chart, const double* data, const GridSize& grid, int type,
                std::int32_t labelBase) {
  if (typeid(chart) != typeid(CChart)) return false;
  // Negative rows read nothing and make the one label after the (absent) last value.
  const bool read = grid.rows >= 0;
  const std::size_t rows = read ? static_cast<std::size_t>(grid.rows) : 0;
  const auto loaded = static_cast<std::size_t>(read ? LoadedColumns(type, grid.cols) : 0);
  // Column 0 holds rows + 1 values (the extra one at index rows x cols), the others rows.
  const auto count = [rows](std::size_t c) { return c == 0 ? rows + 1 : rows; };
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
  for (std::size_t c = 0; c < loaded; ++c) {
    const auto held = static_cast<std::size_t>(chart.GetSeries(static_cast<int>(c))->GetCount());
    if (count(c) > kMax - held) return false;
  }
  std::array<double*, kSeriesCount> out{};
  for (std::size_t c = 0; c < loaded; ++c) {
    chart.GetSeries(static_cast<int>(c))->AppendRoom(count(c), &out[c]);
  }
  // The block is read once, a row at a time, whatever its width.
  const auto cols = static_cast<std::size_t>(grid.cols);
  const double* row = data;
  if (type == PLOTVANE_TYPE_STACKED) {
    // The running sums, added in the order the calls add: ((v0 + v1) + v2) ...
    for (std::size_t r = 0; r < rows; ++r, row += cols) {
      double sum = row[0];
      out[0][r] = sum;
      for (std::size_t c = 1; c < loaded; ++c) {
        sum += row[c];
        out[c][r] = sum;
      }
    }
  } else {
    for (std::size_t r = 0; r < rows; ++r, row += cols) {
      for (std::size_t c = 0; c < loaded; ++c) out[c][r] = row[c];
    }
  }
  if (loaded > 0) out[0][rows] = *row;
  // A label for each row read (the extra value's too), and one after the last.
  const int labels = read ? static_cast<int>(rows) + 2 : 1;
  LabelDigits label(labelBase);
  for (int n = 0; n < labels; ++n) {
    chart.SetLabelText(n, label.Text());
    label.Next();
  }
  return true;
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
    if (!LoadInBulk(chart, data, grid, type, args.labelBase)) {
      LoadByCalls(chart, data, grid, type, args.labelBase);
    }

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
