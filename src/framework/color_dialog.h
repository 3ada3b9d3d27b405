// SPDX-License-Identifier: MIT
// The colour-picking dialog. A headless process has no desktop to show it on, so
// DoModal answers as a user who cancels, unless a test scripts another answer
// (os/hooks.h).
#pragma once

#include "framework/types.h"

namespace plotvane {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

class CWnd;

class CColorDialog {
 public:
  explicit CColorDialog(COLORREF initial = 0, unsigned flags = 0, CWnd* parent = nullptr);

  int DoModal();
  COLORREF GetColor() const { return m_crColor; }

 private:
  COLORREF m_crColor;
};

}  // namespace plotvane
