// Placeholder until the drawing steps land.
#include "chart/chart.h"
#include "platform/gdi/gdi.h"

namespace plotvane {
bool CChart::DrawBackground(CDC*) { return false; }
bool CChart::DrawTitle(CDC*) { return false; }
bool CChart::DrawAxes(CDC*) { return false; }
bool CChart::DrawBorder(CDC*) { return false; }
}  // namespace plotvane
