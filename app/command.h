// SPDX-License-Identifier: MIT
// The plotvane command as a function: arguments in, picture and messages out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "options.h"

namespace plotvane::cli {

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

// What became of one chart beyond its exit status.
struct ChartRun {
  bool outOfMemory = false;  // memory ran out for its table or its picture
};

// Draws the chart of one table as `options` say, input and output included.
int RunChart(const Options& options, const Console& console, ChartRun* run = nullptr);

// A result code of ChartToBmp in words.
std::string DescribeResult(std::int32_t result);

}  // namespace plotvane::cli
