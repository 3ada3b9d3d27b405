// Placeholder until the bitmap output lands.
#include "chart/chart.h"

namespace plotvane {
bool CChart::SaveBitmap(const CString&) { return false; }
}  // namespace plotvane
