// The floor every chart is measured against: the least any renderer must do for a
// picture of a given size. One raster of the image's size is filled with one colour
// and written as a 24-bit BMP file, straightforwardly: open, header, rows, close.
#pragma once

namespace plotvane::bench {

// False when the raster cannot be allocated or the file cannot be written.
bool WriteFloorBmp(const char* path, int width, int height);

}  // namespace plotvane::bench
