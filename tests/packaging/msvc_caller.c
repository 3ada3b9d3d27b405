/* SPDX-License-Identifier: MIT */
/* A caller as an MSVC-style toolchain builds it: compiled for the MSVC target, linked
 * by lld-link against the zip's Plotvane.lib, without any C runtime (there is none
 * here), so it declares what it needs itself. It draws msvc_caller.bmp in the current
 * directory and exits with ChartToBmp's result. */
#include <plotvane/plotvane.h>

/* The linker's mark that the program uses floating point, defined by the C runtime
 * in a normal build. */
int _fltused = 0;

int __stdcall Start(void) {
  static const double data[] = {3, 5, -2, 4, 8, 1, 6};
  static const uint32_t colors[] = {0x00FFFFFF, 0x000000FF, 0x00FF0000, 0x0000FF00};
  static const OutputArgs output = {"msvc_caller.bmp", 240, 160};
  static const GridSize grid = {3, 2};
  static const ChartArgs chart = {PLOTVANE_TYPE_SIDE_BY_SIDE, "MSVC", 1, 4, "x", "y", 1, 5, 0};
  return ChartToBmp(data, colors, &output, &grid, &chart);
}
