// SPDX-License-Identifier: MIT
// <windows.h> for the Windows platform files. Include it after the project's own
// headers: Windows defines macros (DrawText, GetTextMetrics, CreateFont, DT_CENTER,
// TRANSPARENT ...) under names the stand-in declarations use. The function-name
// macros are removed here; the constant macros have the same values as ours.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef CreateFont
#undef DrawText
#undef GetObject
#undef GetTextMetrics
#undef GetTextExtent
