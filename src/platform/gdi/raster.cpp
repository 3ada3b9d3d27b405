// Placeholder until the raster primitives land.
#include "platform/gdi/gdi.h"

namespace plotvane {

bool CDC::LineTo(int x, int y) {
  m_ptCurrent = POINT{x, y};
  return true;
}
bool CDC::Rectangle(int, int, int, int) { return true; }
bool CDC::Ellipse(int, int, int, int) { return true; }
bool CDC::Polygon(const POINT*, int) { return true; }
void CDC::FillSpan(int, int, int, COLORREF) {}

}  // namespace plotvane
