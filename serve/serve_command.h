// SPDX-License-Identifier: MIT
// plotvane-serve (and `plotvane serve`): its command line, and the server run until
// SIGTERM, SIGINT or SIGHUP.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "command.h"
#include "manual.h"
#include "options.h"
#include "server.h"

namespace plotvane::serve {

struct ServeCommandLine {
  cli::Action action = cli::Action::kRun;
  ServerConfig config;
  std::string error;  // for kUsageError
};

// Parses the arguments that follow `serve`.
ServeCommandLine ParseServeCommandLine(std::span<const char* const> args);

// The server's own options, in the order of --help, from which its parser, --help
// and manual page are made.
std::span<const cli::OptionSpec> ServeOptionTable();

std::string ServeHelpText();

// The manual page's options and fields (@VERSION@), as the command's are made.
std::vector<cli::ManualEntry> ServeManualEntries();
std::vector<std::pair<std::string, std::string>> ServeManualFields();

// Runs the server on the arguments that follow `serve` until SIGTERM, SIGINT or SIGHUP, and
// returns the exit status: 0 once it stopped cleanly.
int RunServe(std::span<const char* const> args, const cli::Console& console);

}  // namespace plotvane::serve
