// Placeholder until the drawing steps land.
#include "chart/chart.h"
#include "platform/gdi/gdi.h"

namespace plotvane {
bool CChart::DrawXLabels(CDC*) { return false; }
bool CChart::DrawYLabels(CDC*) { return false; }
}  // namespace plotvane
