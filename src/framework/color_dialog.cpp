// SPDX-License-Identifier: MIT
#include "framework/color_dialog.h"

#include "os/hooks.h"

namespace plotvane {

CColorDialog::CColorDialog(COLORREF initial, unsigned /*flags*/, CWnd* /*parent*/)
    : m_crColor(initial) {}

int CColorDialog::DoModal() {
  int result = IDCANCEL;
  COLORREF color = 0;
  if (!hooks::ColorAnswer(&result, &color)) return IDCANCEL;
  // Only IDOK stores the answer's colour; after any other result GetColor still gives the initial
  // colour or the one last accepted.
  if (result == IDOK) m_crColor = color;
  return result;
}

}  // namespace plotvane
