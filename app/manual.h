// SPDX-License-Identifier: MIT
// Manual pages made from option tables at build time: a template page whose @NAME@
// fields are filled in, @OPTIONS@ with every option of a table in roff. The command's
// page comes from OptionTable(); another program (the server) makes its own page the
// same way from its own table, with a generator of three lines:
//   int main(int argc, char** argv) { return RunManualGenerator(argc, argv, entries, fields); }
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "options.h"

namespace plotvane::cli {

// One option as a manual page lists it, under the subsection `section` (such as
// "Chart"; empty: none).
struct ManualEntry {
  std::string section;
  char shortName = 0;
  std::string name;     // the long name, without "--"
  std::string metavar;  // empty for a flag
  std::string description;
};

// A text in roff: backslashes and dashes escaped, and a line that would start with a
// control character guarded.
std::string RoffText(std::string_view text);

// The options in roff: a .SS heading where the section changes, then a .TP entry each.
std::string RoffOptions(std::span<const ManualEntry> entries);

// The page: `page` with @OPTIONS@ replaced by RoffOptions(entries) and each other
// @NAME@ of `fields` by its text (already roff). False with `error` set when the
// template holds a field it was not given.
bool FillManualPage(std::string_view page, std::span<const ManualEntry> entries,
                    std::span<const std::pair<std::string, std::string>> fields, std::string& out,
                    std::string& error);

// The command's own entries and fields (@VERSION@, @COLORS@, @MAX_VALUES@).
std::vector<ManualEntry> CommandManualEntries();
std::vector<std::pair<std::string, std::string>> CommandManualFields();

// A generator's main: reads the template argv[1], writes the page to argv[2]. Exit
// status 0 when written.
int RunManualGenerator(int argc, const char* const* argv, std::span<const ManualEntry> entries,
                       std::span<const std::pair<std::string, std::string>> fields);

}  // namespace plotvane::cli
