// How the Windows text renderer reads the chart's 8-bit texts.
#pragma once

#include <string>
#include <string_view>

namespace plotvane {

// `text` as UTF-16: read as UTF-8 when it is valid UTF-8 holding a multi-byte
// sequence, otherwise in the system's ANSI code page.
std::wstring DecodeText(std::string_view text);

}  // namespace plotvane
