/* SPDX-License-Identifier: MIT */
/* The public header as a strict C99 caller sees it. With PLOTVANE_BREAK_LAYOUT the
 * records' 32-bit integers are made 64-bit, and the header's layout check must stop
 * a 32-bit compile. */
#include <stdint.h>
#ifdef PLOTVANE_BREAK_LAYOUT
#define int32_t int64_t
#endif
#include <plotvane/plotvane.h>

int32_t (PLOTVANE_CALL *volatile g_chart_to_bmp)(const double *, const uint32_t *,
                                                 const OutputArgs *, const GridSize *,
                                                 const ChartArgs *) = ChartToBmp;
