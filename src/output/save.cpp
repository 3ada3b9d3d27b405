// SPDX-License-Identifier: MIT
// DrawDib: from a configured chart to a packed DIB handed to a target; SaveBitmap
// gives it a BMP file.
//
// 1. A memory context and a bitmap of the image size, both of the screen's format.
// 2. The target opened (the file, before anything is drawn, so that a path that
//    cannot be written costs no drawing).
// 3. The render sequence on it, in a fixed order; later steps paint over earlier ones.
// 4. On a palette-based screen, a palette of the system palette's first 255 entries.
// 5. The bitmap captured as a packed DIB and handed to the target; a file is written
//    behind a file header and replaced only by a complete picture (CAtomicFile).
//
// Every object made here is released on every way out, a file exception passing
// through included.
#include <vector>

#include "chart/chart.h"
#include "output/bmp_file.h"
#include "output/picture_target.h"
#include "gdi/dib_bits.h"
#include "framework/file.h"
#include "gdi/gdi.h"
#include "framework/global_memory.h"
#include "gdi/screen.h"

namespace plotvane {

namespace {

// A bitmap selected into a context for a scope.
class CBitmapSelection {
 public:
  CBitmapSelection(CDC& dc, CBitmap* bitmap) : m_dc(dc), m_pPrevious(dc.SelectObject(bitmap)) {}
  ~CBitmapSelection() {
    if (m_pPrevious != nullptr) m_dc.SelectObject(m_pPrevious);
  }
  CBitmapSelection(const CBitmapSelection&) = delete;
  CBitmapSelection& operator=(const CBitmapSelection&) = delete;

 private:
  CDC& m_dc;
  CBitmap* m_pPrevious;
};

}  // namespace

bool CBmpFileTarget::Open() {
  CFileException error;
  return m_file.Open(m_strPath.c_str(), CFile::modeCreate | CFile::modeWrite, &error);
}

bool CBmpFileTarget::Take(CChart& chart, HGLOBAL dib) {
  // A block that cannot be written leaves the target as it was: the temporary file is
  // discarded with m_file.
  if (!chart.WriteBmpFile(dib, m_file)) return false;
  m_file.Close();
  return true;
}

bool CChart::SaveBitmap(const CString& path) {
  CBmpFileTarget file(path);
  return DrawDib(file);
}

bool CChart::DrawDib(CPictureTarget& target) {
  m_eSaveFailure = SaveFailure::kNone;

  CClientDC screen(nullptr);
  const DeviceFormat format = screen.GetFormat();
  const unsigned bitCount = static_cast<unsigned>(format.planes) * format.bitsPixel;
  // A surface that would hold no shapes is refused: never a picture of text alone.
  if (!CanDrawFormat(format)) {
    m_eSaveFailure = SaveFailure::kScreenDepth;
    return false;
  }
  const std::int64_t width = m_rcImage.Width();
  const std::int64_t height = m_rcImage.Height();
  // Refused before anything is allocated: the file could not describe the picture.
  if (!BmpFileSize(width, height, bitCount)) {
    m_eSaveFailure = SaveFailure::kImageSize;
    return false;
  }

  CGlobalBlockOwner block;
  {
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(&screen, static_cast<int>(width), static_cast<int>(height))) {
      m_eSaveFailure = SaveFailure::kNoMemory;
      return false;
    }
    // The display may have changed its mode since its format was read: a bitmap that
    // would hold no shapes is refused all the same.
    if (!bitmap.IsDrawable()) {
      m_eSaveFailure = SaveFailure::kScreenDepth;
      return false;
    }
    CBitmapSelection selection(memory, &bitmap);

    if (!target.Open()) {
      m_eSaveFailure = SaveFailure::kCreateFile;
      return false;
    }

    Layout();
    DrawBackground(&memory);
    DrawTitle(&memory);
    DrawGrid(&memory);
    DrawZeroLine(&memory);
    DrawAllSeries(&memory);
    DrawAxes(&memory);
    DrawYLabels(&memory);
    DrawXLabels(&memory);
    DrawBorder(&memory);

    // The palette takes the system palette's entries 0 to 254, not all 256: the
    // picture's colour table ends in a black entry instead of white.
    CPalette palette;
    if ((memory.GetDeviceCaps(RASTERCAPS) & RC_PALETTE) != 0) {
      std::vector<PALETTEENTRY> entries(255);
      entries.resize(GetSystemPaletteEntries(&memory, 0, 255, entries.data()));
      palette.CreatePalette(0x300, entries);
    }

    block.Reset(CaptureDib(&bitmap, BI_RGB, &palette));
    if (block.Get() == nullptr) {
      m_eSaveFailure = SaveFailure::kNoMemory;
      return false;
    }
    // The surface goes here, before the target takes the picture: what the target
    // needs to encode or write it then has the surface's memory to itself.
  }

  // Set first, so that it also holds when a file exception passes through here.
  m_eSaveFailure = SaveFailure::kWriteFile;
  if (!target.Take(*this, block.Get())) return false;
  m_eSaveFailure = SaveFailure::kNone;
  return true;
}

}  // namespace plotvane
