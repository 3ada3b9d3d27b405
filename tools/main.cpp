/*
 * Hands the standard streams and the arguments after the program name to RunCommand, whose result
 * becomes the exit status.
 */
#include <unistd.h>

#include <span>

#include "command.h"

int main(int argc, char** argv) {
  const plotvane::cli::Console console{stdout, stderr, ::isatty(STDIN_FILENO) == 1};
  return plotvane::cli::RunCommand(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)), console);
}
