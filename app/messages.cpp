// SPDX-License-Identifier: MIT
#include "messages.h"

#include "csv_reader.h"

namespace plotvane::cli {

// Formats and prints the command's messages: only the text goes through PrintableText, the kind is
// used as given, and a usage error is an ordinary error line followed by the help pointer.
std::string MessageLine(std::string_view kind, std::string_view text) {
  return "plotvane: " + std::string(kind) + ": " + PrintableText(text) + "\n";
}

void PrintMessage(std::FILE* stream, std::string_view kind, std::string_view text) {
  std::fputs(MessageLine(kind, text).c_str(), stream);
}

void PrintUsageError(std::FILE* stream, std::string_view text) {
  PrintMessage(stream, "error", text);
  std::fputs("Try 'plotvane --help' for more information.\n", stream);
}

}  // namespace plotvane::cli
