// SPDX-License-Identifier: MIT
// The colours of the desktop's display elements, indices 0 (scroll bar) to 30 (menu
// bar), as the platform shows them.
#pragma once

#include "framework/types.h"

namespace plotvane {

// The number of system colours, indices 0 to 30.
inline constexpr int kSystemColorCount = 31;

// The colour of display element `index` (0 to 30) now: on Windows the host's own
// scheme, asked for at every call, so that a change of the desktop's colours shows in
// the next chart (system_colors_win32.cpp); elsewhere the classic default scheme of
// the platform's desktop (system_colors_posix.cpp).
COLORREF GetSysColor(int index);

}  // namespace plotvane
