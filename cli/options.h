// SPDX-License-Identifier: MIT
// The command line of plotvane: options, colours and the help text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A colour as an OLE colour: #RRGGBB, #RGB, a plain name (red, navy, ...) or a raw
// OLE colour number in decimal or 0x hex (0x00BBGGRR, a system colour 0x800000NN, or
// a palette form 0x01/0x02). Returns nothing and sets `error` when it is none of these.
std::optional<std::uint32_t> ParseColor(std::string_view text, std::string& error);

// Chart type by name (overlap, side, side-by-side, stacked) or number 0-2.
std::optional<std::int32_t> ParseChartType(std::string_view text);

// Marker by name (none, triangle, square, circle, diamond) or number 0, 1, 2, 4, 8.
std::optional<std::int32_t> ParseMarker(std::string_view text);

std::string_view ChartTypeName(std::int32_t type);

// A column list such as 2,4 or 2-5 or 3- (1-based; an open range only at the end).
// Returns nothing and sets `error` when it is not one.
std::optional<ColumnSelection> ParseColumns(std::string_view text, std::string& error);

// An option that shapes a chart, as the front ends show it: its accepted values, its
// default and its meaning.
struct ChartOptionDoc {
  std::string_view name;  // the long option's name, without "--"
  std::string_view values;
  std::string_view defaults;
  std::string_view meaning;
};

// The options that shape a chart, in the order of --help (the "Input:" and "Chart:"
// sections and --format): the whole vocabulary a front end (the Python package, the
// server) may pass on to the command's parser. None names a file or steers the process.
std::span<const ChartOptionDoc> ChartOptionDocs();
bool IsChartOption(std::string_view name);

std::string HelpText();
std::string VersionText();

}  // namespace plotvane::cli
