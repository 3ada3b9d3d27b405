// SPDX-License-Identifier: MIT
// The command line of plotvane: options, colours and the help text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "colors.h"
#include "csv_reader.h"
#include "plotvane/plotvane.h"

namespace plotvane::cli {

enum class PictureFormat { kBmp, kPng };

// The most charts a batch draws at once (-j).
inline constexpr unsigned kMaxJobs = 1024;

struct Options {
  std::int32_t type = PLOTVANE_TYPE_OVERLAP;
  std::string title;
  std::string xTitle;
  std::string yTitle;
  std::int32_t width = 640;
  std::int32_t height = 480;
  // Left empty, these are chosen from the data and the picture size.
  std::optional<std::int32_t> labelStep;
  std::optional<std::int32_t> gridCount;
  std::optional<std::uint32_t> yStep;
  std::int32_t labelBase = 1;
  std::int32_t marker = PLOTVANE_MARKER_CIRCLE;
  std::optional<std::uint32_t> background;           // OLE colour
  std::vector<std::optional<std::uint32_t>> colors;  // per series; empty entries keep the default
  std::string output = "chart.bmp";     // "-": standard output
  bool outputGiven = false;
  std::optional<PictureFormat> format;  // unset: from the output's name
  std::string input;                    // the first file named; empty: standard input
  std::vector<std::string> moreInputs;  // the files named after it: a batch
  std::optional<std::string> outputDir;  // a batch's directory
  std::optional<unsigned> jobs;          // a batch's charts at once; empty: one per processor
  ColumnSelection columns;               // empty: every column
  bool quiet = false;

  friend bool operator==(const Options&, const Options&) = default;
};

enum class Action { kRun, kHelp, kVersion, kUsageError };

struct ParsedCommandLine {
  Action action = Action::kRun;
  Options options;
  std::string error;  // for kUsageError
};

// Parses the arguments that follow the program name. Long options take their value
// as --name=VALUE or --name VALUE, short ones as -tVALUE or -t VALUE; "--" ends the
// options and "-" names standard input. A repeated option keeps its last value.
// Two or more files make a batch, in which -o is a usage error.
ParsedCommandLine ParseCommandLine(std::span<const char* const> args);

// A colour as an OLE colour; the forms are those of colors.h. Returns nothing and
// sets `error` when it is none of them.
std::optional<std::uint32_t> ParseColor(std::string_view text, std::string& error);

// Chart type by name (overlap, side, side-by-side, stacked) or number 0-2.
std::optional<std::int32_t> ParseChartType(std::string_view text);

// Marker by name (none, triangle, square, circle, diamond) or number 0, 1, 2, 4, 8.
std::optional<std::int32_t> ParseMarker(std::string_view text);

std::string_view ChartTypeName(std::int32_t type);

// The most series a chart of `type` draws from its table's columns: 3 for overlap
// (two bar series and a line), 2 for side by side, 10 for stacked.
std::size_t DrawnColumns(std::int32_t type);

// A column list such as 2,4 or 2-5 or 3- (1-based; an open range only at the end).
// Returns nothing and sets `error` when it is not one.
std::optional<ColumnSelection> ParseColumns(std::string_view text, std::string& error);

// ---- The one option table: every option of every way in, from which --help, the
// manual page, the server's allowlist and the Python package's keywords are made. ----

enum class OptionSection { kInput, kChart, kOutput, kBatch };

// What the value is, for callers that check it before handing it over (the Python
// package): free text; a whole number within [low, high]; one word of a choice; a
// WIDTHxHEIGHT size; a colour; a comma-separated list of colours; a column list; a
// file or directory name; none (a flag).
enum class OptionKind { kText, kWhole, kChoice, kSize, kColor, kColorList, kColumnList, kPath, kFlag };

// Who may set an option: any caller of the core and a URL (the chart's own settings),
// a caller of the core but not a URL (the picture's format, which a URL's path names),
// or the command line only (files, outputs, the process).
enum class OptionScope { kChart, kPicture, kCommand };

struct OptionSpec {
  std::string_view name;  // the long option's name, without "--"
  char shortName;         // 0: none
  std::string_view metavar;  // the value's name in --help (TYPE, N); empty for a flag
  OptionSection section;
  OptionKind kind;
  OptionScope scope;
  std::int64_t low;   // the range of a kWhole option
  std::int64_t high;
  std::string_view expects;   // the accepted values as a refusal names them
  std::string_view values;    // the accepted values, in full
  std::string_view defaults;  // the default, in words; empty: none to tell
  std::string_view meaning;   // what it does, as a phrase without a full stop

  bool TakesValue() const { return kind != OptionKind::kFlag; }
  bool UrlMaySet() const { return scope == OptionScope::kChart; }
};

// Every option, in the order of --help.
std::span<const OptionSpec> OptionTable();
// The option of this long name, or null.
const OptionSpec* FindOption(std::string_view name);

// Sets one option of `options` from its long name and value text, as the command line
// would (`shownName` is the option as the caller names it in the message, such as
// "title" for a URL's parameter; empty: "--NAME"). A flag takes an empty value or
// "1"/"true". Returns the refusal, naming the option, or nothing when it was set.
// Checks nothing across options: CheckOptions does that once all are set.
std::optional<std::string> SetOption(Options& options, std::string_view name, std::string_view value,
                                     std::string_view shownName = {});

// What no single value shows on its own: a column list longer than any chart draws
// (CheckColumnListLength), refused before any input is read. Returns the refusal, or
// nothing. The command line's parser calls it; a
// caller that fills Options through SetOption calls it once all are set.
std::optional<std::string> CheckOptions(const Options& options, std::string_view columnsName = "--columns");

// An option that shapes a chart, as the front ends show it: its accepted values, its
// default and its meaning.
struct ChartOptionDoc {
  std::string_view name;  // the long option's name, without "--"
  std::string_view values;
  std::string_view defaults;
  std::string_view meaning;
  // For a front end's own checks before it hands a value over (the table's).
  OptionKind kind = OptionKind::kText;
  std::int64_t low = 0;  // the range of a kWhole option
  std::int64_t high = 0;
  bool urlMaySet = false;
};

// The options that shape a chart (scope kChart or kPicture), in the order of --help:
// the whole vocabulary a front end (the Python package, the server) may set. None
// names a file or steers the process.
std::span<const ChartOptionDoc> ChartOptionDocs();
bool IsChartOption(std::string_view name);

// An option's entry as --help shows it: "  -t, --type TYPE" and its text, wrapped.
std::string OptionHelp(const OptionSpec& option);
// An option's text as --help and the manual page both say it.
std::string OptionDescription(const OptionSpec& option);

// The colour forms every colour option takes, as one sentence.
std::string ColorDescription();

std::string HelpText();
std::string VersionText();

}  // namespace plotvane::cli
