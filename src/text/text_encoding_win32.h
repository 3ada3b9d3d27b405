// SPDX-License-Identifier: MIT
// How the Windows text renderer reads the chart's 8-bit texts.
#pragma once

#include <string>
#include <string_view>

namespace plotvane {

// `text` as UTF-16: read as UTF-8 when IsUtf8Text says so (text_encoding.h), otherwise
// in the system's ANSI code page, where the POSIX text reads Windows-1252.
std::wstring ToWideText(std::string_view text);

}  // namespace plotvane
