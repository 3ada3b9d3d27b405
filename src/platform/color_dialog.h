// The colour-picking dialog. A headless process has no desktop to show it on, so
// DoModal answers as a user who cancels; a test can script another answer for the
// current thread with ScriptedColorAnswer.
#pragma once

#include "platform/types.h"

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

// While alive, dialogs opened on this thread return `result` and, on IDOK, `color`.
class ScriptedColorAnswer {
 public:
  ScriptedColorAnswer(int result, COLORREF color);
  ~ScriptedColorAnswer();
  ScriptedColorAnswer(const ScriptedColorAnswer&) = delete;
  ScriptedColorAnswer& operator=(const ScriptedColorAnswer&) = delete;

 private:
  const ScriptedColorAnswer* m_pPrevious;
  int m_nResult;
  COLORREF m_crColor;
  friend class CColorDialog;
};

}  // namespace plotvane
