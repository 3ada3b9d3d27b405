// SPDX-License-Identifier: MIT
/* Draws a fixed set of charts through ChartToBmp into the directory given as the first
 * argument, as chart_NN.bmp: every chart type, titles (one in UTF-8), negative and
 * missing values, each marker shape, small and large pictures, palette indexes and
 * the corner cases of DrawText (accents outside the cell, prefixes, a final '&'). The
 * same program is
 * built against the Linux library and against each Windows DLL; compare_pixels.py
 * then compares the pictures pixel by pixel. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include "plotvane/plotvane.h"

#define MISSING PLOTVANE_MISSING_VALUE

typedef struct Chart {
  int32_t type, rows, cols, width, height, labelStep, gridCount, labelBase, marker;
  uint32_t yStep;
  const char *title, *xTitle, *yTitle;
  const double *data;
  const uint32_t *colors; /* NULL: kColors */
} Chart;

static const double kSales[] = {12, 9.5, 4, 15, 11, -3, 9, 10.5, 6, 14, 8, 2, MISSING};
static const double kNegative[] = {-5, 3, -12, -8, 4, 7, -1, -2, 9, MISSING};
static const double kMissing[] = {4, MISSING, 6, 7, NAN, 3, MISSING, 8, 5, 2, 6, INFINITY, 9};
static const double kStacked[] = {420, 96, 45, 28, 12, 436, 98, -80, 6, 9,
                                  451, 100, 62, MISSING, 14, 300};

/* Palette indexes: sky blue (9), olive (3), maroon (1), one past the palette (black). */
static const uint32_t kPaletteColors[] = {0x01000009, 0x01000003, 0x01FF0001, 0x01000014};

static const Chart kCharts[] = {
    {0, 4, 3, 640, 480, 1, 5, 1, PLOTVANE_MARKER_CIRCLE, 5, "Sales 2024", "Month", "k$", kSales},
    {0, 4, 3, 320, 240, 1, 4, 1, PLOTVANE_MARKER_TRIANGLE, 0, "Triangles", "", "", kSales},
    {0, 3, 3, 400, 300, 2, 3, 10, PLOTVANE_MARKER_SQUARE, 2, "Squares", "x", "y", kNegative},
    {0, 4, 3, 500, 260, 1, 6, 1, PLOTVANE_MARKER_DIAMOND, 1, "Diamonds", "Day", "mm", kMissing},
    {0, 4, 3, 210, 110, 1, 2, 1, PLOTVANE_MARKER_NONE, 10, "Small", "a", "b", kMissing},
    {1, 6, 2, 640, 480, 1, 4, 2015, 0, 5, "Product lines", "Year", "Units", kSales},
    {1, 4, 2, 300, 200, 3, 8, -2, 0, 3, "Negative side by side", "", "Delta", kNegative},
    {2, 3, 5, 480, 360, 1, 7, 2022, 0, 100, "Budget", "Year", "k$", kStacked},
    {2, 3, 5, 800, 450, 1, 0, 1, 0, 50, "Temp\xC3\xA9rature \xC2\xB0" "C", "\xC3\x84nderung",
     "\xE2\x82\xAC", kStacked},
    {7, 4, 3, 260, 150, 1, 3, 1, 0, 5, "Unknown type", "x", "y", kSales},
    {0, 4, 3, 420, 280, 1, 4, 1, PLOTVANE_MARKER_SQUARE, 5,
     "\xC0\x8A\x8E \xC7\xE7 R&D A\x1E" "B\x1F" "C Q&", "x&&y", "Fa\xE7" "ade \xC0", kSales,
     kPaletteColors},
    /* A title box shorter than its font: the prefix's underline falls just below it. */
    {1, 4, 3, 200, 100, 1, 0, 1, 0, 5, "xx\x1Eyy", "", "", kSales},
};

static const uint32_t kColors[] = {0x00FFFFFF, 0x00B07848, 0x0030A0F0, 0x003030C0,
                                   0x0090A050, 0x0040A870, 0x80000005};

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: draw_charts DIRECTORY\n");
    return 2;
  }
  int failures = 0;
  for (size_t i = 0; i < sizeof kCharts / sizeof kCharts[0]; ++i) {
    const Chart *c = &kCharts[i];
    char path[4096];
    snprintf(path, sizeof path, "%s/chart_%02u.bmp", argv[1], (unsigned)i);
    const OutputArgs output = {path, c->width, c->height};
    const GridSize grid = {c->rows, c->cols};
    const ChartArgs chart = {c->type,      c->title,     c->labelStep, c->gridCount, c->xTitle,
                             c->yTitle,    c->labelBase, c->yStep,     c->marker};
    const int32_t result =
        ChartToBmp(c->data, c->colors != NULL ? c->colors : kColors, &output, &grid, &chart);
    if (result != PLOTVANE_OK) {
      fprintf(stderr, "%s: result %d\n", path, (int)result);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
