// SPDX-License-Identifier: MIT
/* A C program that draws a chart with Plotvane: three months of sales and costs as
 * two bar series side by side. Usage: consumer [OUTPUT.bmp] */
#include <plotvane/plotvane.h>
#include <stdio.h>

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : "consumer.bmp";

  /* One row per month, one column per series, then the one value past the last row. */
  const double data[] = {
      12.0, 9.5,
      15.0, 11.0,
      9.0, 10.5,
      PLOTVANE_MISSING_VALUE,
  };
  /* OLE colours 0x00BBGGRR: the background, then one per series. */
  const uint32_t colors[] = {0x00FFFFFF, 0x00B07848, 0x0030A0F0};
  const OutputArgs output = {.path = path, .width = 320, .height = 240};
  const GridSize grid = {.rows = 3, .cols = 2};
  const ChartArgs chart = {
      .type = PLOTVANE_TYPE_SIDE_BY_SIDE,
      .title = "Sales and costs",
      .labelStep = 1,
      .gridCount = 4,
      .xTitle = "Month",
      .yTitle = "k$",
      .labelBase = 1,
      .yStep = 5,
      .marker = PLOTVANE_MARKER_NONE,
  };

  const int32_t result = ChartToBmp(data, colors, &output, &grid, &chart);
  if (result != PLOTVANE_OK) {
    fprintf(stderr, "consumer: ChartToBmp failed with result %d\n", (int)result);
    return 1;
  }
  printf("wrote %s\n", path);
  return 0;
}
