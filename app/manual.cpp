// SPDX-License-Identifier: MIT
#include "manual.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "csv_reader.h"
#include "input_file.h"
#include "plotvane_version.h"

namespace plotvane::cli {

// Builds a manual page from a template and a list of option entries. RunManualGenerator reads the
// template through ReadInput, FillManualPage replaces its fields, calling RoffOptions for the
// option list, and the result is written only once the whole page is filled. RoffText is the
// shared escape: option texts and the command's own field values pass through it, while the
// template and field values are copied as they stand.
std::string RoffText(std::string_view text) {
  std::string out;
  bool lineStart = true;
  for (const char c : text) {
    // The zero-width \& keeps a leading dot or quote from being read as a request: ".png" becomes
    // "\&.png".
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

std::string RoffOptions(std::span<const ManualEntry> entries) {
  std::string out;
  std::string section;
  for (const ManualEntry& entry : entries) {
    // The heading depends on the entry just before, so entries of one section must be adjacent or
    // the heading is printed again.
    if (entry.section != section && !entry.section.empty()) out += ".SS " + RoffText(entry.section) + "\n";
    section = entry.section;
    out += ".TP\n";
    if (entry.shortName != 0) out += "\\fB\\-" + RoffText(std::string(1, entry.shortName)) + "\\fR, ";
    out += "\\fB\\-\\-" + RoffText(entry.name) + "\\fR";
    if (!entry.metavar.empty()) out += " \\fI" + RoffText(entry.metavar) + "\\fR";
    out += "\n" + RoffText(entry.description) + "\n";
  }
  return out;
}

bool FillManualPage(std::string_view page, std::span<const ManualEntry> entries,
                    std::span<const std::pair<std::string, std::string>> fields, std::string& out,
                    std::string& error) {
  out.clear();
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = page.find('@', at);
    const std::size_t close = open == std::string_view::npos ? open : page.find('@', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = page.substr(open + 1, close - open - 1);
    const bool isField = !name.empty() && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") == std::string_view::npos;
    // The second @ may itself open a field, so it is kept for the next round. In "a@b @VERSION@"
    // the first pair encloses "b ", so "a@b " is copied and the search resumes at the @ of
    // VERSION.
    if (!isField) {
      out += page.substr(at, close - at);
      at = close;
      continue;
    }
    out += page.substr(at, open - at);
    at = close + 1;
    if (name == "OPTIONS") {
      out += RoffOptions(entries);
      // The options end their own last line.
      if (at < page.size() && page[at] == '\n') ++at;
    } else {
      const auto field = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
      if (field == fields.end()) {
        error = "the template holds @" + std::string(name) + "@, which no one fills";
        return false;
      }
      out += field->second;
    }
  }
  out += page.substr(at);
  return true;
}

std::vector<ManualEntry> CommandManualEntries() {
  // Indexed by the numeric value of OptionSection, so the names must stand in the order of its
  // values.
  constexpr const char* kSections[] = {"Input", "Chart", "Output", "Batch"};
  std::vector<ManualEntry> entries;
  for (const OptionSpec& option : OptionTable()) {
    entries.push_back({kSections[static_cast<std::size_t>(option.section)], option.shortName, std::string(option.name),
                       std::string(option.metavar), OptionDescription(option)});
  }
  return entries;
}

std::vector<std::pair<std::string, std::string>> CommandManualFields() {
  return {{"VERSION", RoffText(kVersion)},
          {"COLORS", RoffText(ColorDescription())},
          {"MAX_VALUES", RoffText(std::to_string(kMaxTableValues))}};
}

int RunManualGenerator(int argc, const char* const* argv, std::span<const ManualEntry> entries,
                       std::span<const std::pair<std::string, std::string>> fields) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TEMPLATE OUTPUT\n", argc > 0 ? argv[0] : "manual");
    return 2;
  }
  std::string page;
  std::string error;
  if (!ReadInput(argv[1], page, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  std::string out;
  if (!FillManualPage(page, entries, fields, out, error)) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error.c_str());
    return 1;
  }
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(argv[2], "wb"));
  bool written = file != nullptr && std::fwrite(out.data(), 1, out.size(), file.get()) == out.size();
  // release() keeps the deleter from closing the file twice. fclose comes before the test of
  // written so that it runs after a short write too, and its result counts because buffered bytes
  // may fail only when flushed.
  written = file != nullptr && std::fclose(file.release()) == 0 && written;
  if (!written) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace plotvane::cli
