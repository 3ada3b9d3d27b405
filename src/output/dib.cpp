// Placeholder until the bitmap output lands.
#include "chart/chart.h"
#include "platform/gdi/gdi.h"

namespace plotvane {
HGLOBAL CChart::CaptureDib(CBitmap*, std::uint32_t, CPalette*) { return nullptr; }
std::unique_ptr<CBitmap> CChart::CreateBitmapFromDib(HGLOBAL) { return nullptr; }
int CChart::DibColorTableSize(const void*) const { return 0; }
int CChart::DibColorCount(const void*) const { return 0; }
bool CChart::WriteBmpFile(HGLOBAL, CFile&) { return false; }
}  // namespace plotvane
