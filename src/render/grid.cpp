// Placeholder until the drawing steps land.
#include "chart/chart.h"
#include "platform/gdi/gdi.h"

namespace plotvane {
bool CChart::DrawGrid(CDC*) { return false; }
bool CChart::DrawHGrid(CDC*) { return false; }
bool CChart::DrawVGrid(CDC*) { return false; }
bool CChart::DrawZeroLine(CDC*) { return false; }
}  // namespace plotvane
