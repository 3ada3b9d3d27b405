// SPDX-License-Identifier: MIT
// A C++ program that draws a chart with Plotvane: a budget of five parts over three
// years, stacked. Usage: consumer_cpp [OUTPUT.bmp]
#include <plotvane/plotvane.h>

#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "consumer_cpp.bmp";

  constexpr std::int32_t kRows = 3;
  constexpr std::int32_t kCols = 5;
  std::vector<double> data = {
      420, 96, 45, 28, 12,  // 2022: staff, rent, equipment, travel, training
      436, 98, 80, 6, 9,    // 2023
      451, 100, 62, 9, 14,  // 2024
  };
  data.push_back(PLOTVANE_MISSING_VALUE);  // the one value past the last row
  // The background, then one colour per column (0x00BBGGRR).
  const std::vector<std::uint32_t> colors = {0x00FFFFFF, 0x00B07848, 0x0030A0F0,
                                             0x003030C0, 0x0090A050, 0x0040A870};

  const OutputArgs output{path, 480, 360};
  const GridSize grid{kRows, kCols};
  ChartArgs chart{};
  chart.type = PLOTVANE_TYPE_STACKED;
  chart.title = "Budget";
  chart.labelStep = 1;
  chart.gridCount = 7;  // the axis runs 0 to 700: one line per 100
  chart.xTitle = "Year";
  chart.yTitle = "k EUR";
  chart.labelBase = 2022;
  chart.yStep = 100;
  chart.marker = PLOTVANE_MARKER_NONE;

  if (const std::int32_t result = ChartToBmp(data.data(), colors.data(), &output, &grid, &chart);
      result != PLOTVANE_OK) {
    std::fprintf(stderr, "consumer_cpp: ChartToBmp failed with result %d\n", static_cast<int>(result));
    return 1;
  }
  std::printf("wrote %s\n", path);
  return 0;
}
