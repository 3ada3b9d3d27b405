// SPDX-License-Identifier: MIT
// Where a drawn chart goes: CChart::DrawDib draws the picture and hands its packed
// DIB to a target, which writes it to a file (CBmpFileTarget, what SaveBitmap and
// ChartToBmp use) or keeps it in memory (the command encodes its PNG from it).
#pragma once

#include "framework/cstring.h"
#include "framework/file.h"
#include "framework/global_memory.h"

namespace plotvane {

class CChart;

class CPictureTarget {
 public:
  CPictureTarget() = default;
  CPictureTarget(const CPictureTarget&) = delete;
  CPictureTarget& operator=(const CPictureTarget&) = delete;
  virtual ~CPictureTarget() = default;

  // Called once the picture's surface is had and before anything is drawn, so that a
  // destination that cannot be written costs no drawing. False: SaveFailure::kCreateFile.
  virtual bool Open() = 0;
  // The finished picture as a packed DIB (the 40-byte header, the colour table, the
  // rows), still owned by the caller. False (or a CFileException):
  // SaveFailure::kWriteFile.
  virtual bool Take(CChart& chart, HGLOBAL dib) = 0;
};

// The BMP file at a path, written by CAtomicFile: opened before drawing, replaced
// only by the whole picture.
class CBmpFileTarget : public CPictureTarget {
 public:
  explicit CBmpFileTarget(const CString& path) : m_strPath(path) {}

  bool Open() override;
  bool Take(CChart& chart, HGLOBAL dib) override;

 private:
  CString m_strPath;
  CAtomicFile m_file;
};

}  // namespace plotvane
