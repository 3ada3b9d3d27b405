// Placeholder until the entry point lands.
#include "plotvane/plotvane.h"

extern "C" int32_t ChartToBmp(const double*, const uint32_t*, const OutputArgs*, const GridSize*,
                              const ChartArgs*) {
  return PLOTVANE_E_ARGUMENT;
}
