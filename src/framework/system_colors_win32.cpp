// SPDX-License-Identifier: MIT
// The host's system colours, read from USER32 each time: the desktop's scheme may
// change while the library is loaded.
#include "framework/system_colors.h"
#include "os/win32.h"

namespace plotvane {

COLORREF GetSysColor(int index) {
  if (index < 0 || index >= kSystemColorCount) return 0;
  return static_cast<COLORREF>(::GetSysColor(index));
}

}  // namespace plotvane
