// SPDX-License-Identifier: MIT
// Makes plotvane.1 from its template and the option table: manual_main TEMPLATE OUTPUT.
#include "manual.h"

int main(int argc, char** argv) {
  return plotvane::cli::RunManualGenerator(argc, argv, plotvane::cli::CommandManualEntries(),
                                           plotvane::cli::CommandManualFields());
}
