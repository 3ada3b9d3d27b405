// SPDX-License-Identifier: MIT
// plotvane-serve: charts over HTTP until SIGTERM, SIGINT or SIGHUP (plotvane serve
// runs it with the same arguments).
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>
#include <span>

#include "command.h"
#include "serve_command.h"

int main(int argc, char** argv) {
  // Pictures of many MiB are mapped on their own and handed back when freed, and the
  // heap's top returned beyond a few MiB: after a peak of large charts the memory goes
  // back to the system.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 8 << 20);
  const plotvane::cli::Console console{stdout, stderr, ::isatty(STDIN_FILENO) == 1, ::isatty(STDERR_FILENO) == 1};
  try {
    return plotvane::serve::RunServe(
        std::span<const char* const>(argv + (argc > 0 ? 1 : 0), static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)),
        console);
  } catch (const std::bad_alloc&) {
    std::fputs("plotvane: error: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "plotvane: error: %s\n", e.what());
  }
  return plotvane::cli::kExitNotWritten;
}
