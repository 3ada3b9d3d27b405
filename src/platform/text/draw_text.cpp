// Placeholder until text rendering lands: no font, so no text is drawn.
#include "platform/gdi/gdi.h"
#include "platform/text/text_renderer.h"

namespace plotvane {

int CDC::DrawText(const char* /*text*/, int /*count*/, RECT* /*rect*/, unsigned /*format*/) {
  return 0;
}

bool CDC::GetTextMetrics(TEXTMETRIC* /*metrics*/) { return false; }

SIZE CDC::GetTextExtent(const char* /*text*/, int /*count*/) { return {}; }

}  // namespace plotvane
