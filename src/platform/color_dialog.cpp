#include "platform/color_dialog.h"

namespace plotvane {

namespace {
// Per thread and only set by tests: concurrent charts never see each other's answers.
thread_local const ScriptedColorAnswer* t_pScripted = nullptr;
}  // namespace

CColorDialog::CColorDialog(COLORREF initial, unsigned /*flags*/, CWnd* /*parent*/)
    : m_crColor(initial) {}

int CColorDialog::DoModal() {
  if (t_pScripted == nullptr) return IDCANCEL;
  if (t_pScripted->m_nResult == IDOK) m_crColor = t_pScripted->m_crColor;
  return t_pScripted->m_nResult;
}

ScriptedColorAnswer::ScriptedColorAnswer(int result, COLORREF color)
    : m_pPrevious(t_pScripted), m_nResult(result), m_crColor(color) {
  t_pScripted = this;
}

ScriptedColorAnswer::~ScriptedColorAnswer() { t_pScripted = m_pPrevious; }

}  // namespace plotvane
