// SPDX-License-Identifier: MIT
/* Draws one chart with text of every kind (a UTF-8 title, Windows-1252 and ASCII axis
 * titles, labels) to the path given: the same call on any machine must write the same
 * bytes, whatever fonts and font configuration it has. */
#include <stdint.h>
#include <stdio.h>

#include "plotvane/plotvane.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s PICTURE\n", argv[0]);
    return 2;
  }
  const double data[10] = {12, 9.5, 15, 11, -4, 10.5, 7, 3.25, 8, PLOTVANE_MISSING_VALUE};
  const uint32_t colors[4] = {0x00F0F0F0, 0x00B07848, 0x0030A0F0, 0x003030C0};
  const OutputArgs output = {argv[1], 480, 320};
  const GridSize grid = {3, 3};
  const ChartArgs chart = {PLOTVANE_TYPE_OVERLAP, "Temp\xC3\xA9rature \xC2\xB0" "C \xE2\x80\x93 \xE2\x82\xAC", 1, 5,
                           "Mois \xE9t\xE9", "Units & k$", 2024, 0, PLOTVANE_MARKER_CIRCLE};
  const int32_t result = ChartToBmp(data, colors, &output, &grid, &chart);
  if (result != PLOTVANE_OK) fprintf(stderr, "ChartToBmp: result %d\n", (int)result);
  return result == PLOTVANE_OK ? 0 : 1;
}
