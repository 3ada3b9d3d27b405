// SPDX-License-Identifier: MIT
// Makes plotvane-serve.1 from its template and the server's option table:
// plotvane_serve_manual TEMPLATE OUTPUT.
#include "manual.h"
#include "serve_command.h"

int main(int argc, char** argv) {
  return plotvane::cli::RunManualGenerator(argc, argv, plotvane::serve::ServeManualEntries(),
                                           plotvane::serve::ServeManualFields());
}
