// SPDX-License-Identifier: MIT
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>
#include <span>
#include <string_view>

#include "command.h"
#include "messages.h"
#include "serve_dispatch.h"
#include "signal_cleanup.h"

int main(int argc, char** argv) {
  const std::span<const char* const> args(argv + (argc > 0 ? 1 : 0), static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  if (!args.empty() && std::string_view(args.front()) == "serve") {
    return plotvane::cli::RunServer(args.subspan(1), PLOTVANE_SERVER_RELATIVE_DIR, PLOTVANE_SERVER_DIR, stderr);
  }
  // Each chart allocates and frees buffers of its picture's size (the picture read back,
  // its rows filtered and compressed), on every thread of a batch: kept in the heap for
  // the next chart rather than handed back to the system and faulted in again, which
  // cost a PNG batch a quarter of its time.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  plotvane::cli::InstallSignalCleanup();
  const plotvane::cli::Console console{stdout, stderr, ::isatty(STDIN_FILENO) == 1,
                                       ::isatty(STDERR_FILENO) == 1};
  try {
    return plotvane::cli::RunCommand(args, console);
  } catch (const std::bad_alloc&) {
    std::fputs("plotvane: error: out of memory\n", stderr);
  } catch (const std::exception& e) {
    plotvane::cli::PrintMessage(stderr, "error", e.what());
  }
  return plotvane::cli::kExitNotWritten;
}
