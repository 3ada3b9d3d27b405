// SPDX-License-Identifier: MIT
// Batches of the plotvane command: many tables drawn with the same options, each into
// DIR/STEM.EXT, on threads of this process.
#pragma once

#include <string>

#include "command.h"
#include "options.h"

namespace plotvane::cli {

// Two or more files, or --output-dir, make a batch.
bool IsBatch(const Options& options);

// Draws every file's chart and returns the worst exit status among them (2 for a table
// that cannot be read, 1 for a picture that cannot be written). A failed chart does
// not stop the others. Usage errors (standard input in a batch, two files of the same
// stem) are found before anything is drawn.
int RunBatch(const Options& options, const Console& console);

// The name a batch gives a file's chart: the file name without its last extension
// ("a/b.c.csv" gives "b.c"); empty for a path that names no file ("a/").
std::string BatchStem(const std::string& input);

}  // namespace plotvane::cli
