// Placeholder until the drawing steps land.
#include "chart/chart.h"
#include "platform/gdi/gdi.h"

namespace plotvane {
bool CChart::DrawSeries(CDC*, CChartSeries*, int) { return false; }
bool CChart::DrawAllSeries(CDC*) { return false; }
}  // namespace plotvane
