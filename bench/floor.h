// SPDX-License-Identifier: MIT
// The floor every chart is measured against: the least any renderer must do for a
// picture of a given size. One raster of the image's size is filled with one colour
// and written as a 24-bit BMP file, straightforwardly: open, header, rows, close.
#pragma once

namespace plotvane::bench {

// How the floor's file is written, as the library writes its own.
enum class FloorWrite {
  kPlain,    // the path opened, truncated and written
  kRename,   // a temporary file beside it, renamed over the path: a new file
  kSyncRename,  // the same, the temporary file synced before the rename: a replacement
};

// False when the raster cannot be allocated or the file cannot be written; a
// temporary file left by a failure is removed.
bool WriteFloorBmp(const char* path, int width, int height, FloorWrite how = FloorWrite::kPlain);

}  // namespace plotvane::bench
