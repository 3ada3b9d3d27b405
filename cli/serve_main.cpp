// SPDX-License-Identifier: MIT
// plotvane-serve built from the server's library, until the server has a folder and an
// executable of its own.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>
#include <span>

#include "command.h"
#include "messages.h"
#include "serve_command.h"
#include "signal_cleanup.h"

int main(int argc, char** argv) {
  plotvane::cli::InstallSignalCleanup();
  const plotvane::cli::Console console{stdout, stderr, ::isatty(STDIN_FILENO) == 1,
                                       ::isatty(STDERR_FILENO) == 1};
  try {
    return plotvane::serve::RunServe(
        std::span<const char* const>(argv + (argc > 0 ? 1 : 0), static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)),
        console);
  } catch (const std::bad_alloc&) {
    std::fputs("plotvane: error: out of memory\n", stderr);
  } catch (const std::exception& e) {
    plotvane::cli::PrintMessage(stderr, "error", e.what());
  }
  return plotvane::cli::kExitNotWritten;
}
