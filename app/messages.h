// SPDX-License-Identifier: MIT
// The command's messages: "plotvane: KIND: TEXT", one a line, on standard error.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace plotvane::cli {

// A message line with its end, the bytes of `text` that a terminal could act on shown
// as '?' (as the cells it quotes are): the file names it holds come from anywhere.
std::string MessageLine(std::string_view kind, std::string_view text);

void PrintMessage(std::FILE* stream, std::string_view kind, std::string_view text);

// An error in the command line or its input, with the pointer to --help.
void PrintUsageError(std::FILE* stream, std::string_view text);

}  // namespace plotvane::cli
