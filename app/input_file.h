// SPDX-License-Identifier: MIT
// Reading the command's input table.
#pragma once

#include <string>

namespace plotvane::cli {

// Reads a whole file, or standard input for "-". On failure returns false with a
// message such as "cannot open 'x.csv': No such file or directory" (also when the
// input does not fit in memory).
bool ReadInput(const std::string& path, std::string& contents, std::string& error);

}  // namespace plotvane::cli
