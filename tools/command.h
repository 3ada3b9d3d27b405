// The plotvane command as a function: arguments in, picture and messages out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "options.h"

namespace plotvane::cli {

struct ChartRequest;
class OutputFile;

// Exit statuses.
inline constexpr int kExitWritten = 0;
inline constexpr int kExitNotWritten = 1;
inline constexpr int kExitUsage = 2;

struct Console {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool inputIsTerminal = false;    // no input file is then a usage error, not a wait
  bool errorIsTerminal = false;    // a long batch then shows its progress
  bool warningsNameInput = false;  // in a batch, whose table a warning is about
};

// Runs the command on the arguments that follow the program name and returns its
// exit status. On any failure nothing is left at the output path that was not there
// before.
int RunCommand(std::span<const char* const> args, const Console& console);

// Draws the chart of one table as `options` say, input and output included.
int RunChart(const Options& options, const Console& console);

// Draws the request and writes it to the opened `file` (named `output` in messages,
// empty for standard output), reporting a failure to console.err as the command does.
int WritePicture(const ChartRequest& request, PictureFormat format, OutputFile& file, const std::string& output,
                 const Console& console);

// A result code of ChartToBmp in words.
std::string DescribeResult(std::int32_t result);

}  // namespace plotvane::cli
