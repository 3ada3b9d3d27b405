// Pictures in memory, BMP files read back, and PNG files written, for the PNG output
// of the plotvane command.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace plotvane::cli {

// Top row first, three bytes per pixel: red, green, blue.
struct RgbImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Decodes an uncompressed Windows BMP file: 1, 4 or 8 bits with a colour table, or
// 24 or 32 bits, stored bottom-up or top-down. False with `error` set for anything
// else, and for a file that is shorter than its headers say.
bool DecodeBmp(std::span<const std::uint8_t> file, RgbImage& image, std::string& error);

// Writes `image` as an 8-bit RGB PNG to `file`, which the caller opened for writing
// and still owns. False with `error` set when libpng refuses or the write fails.
bool WritePng(const RgbImage& image, std::FILE* file, std::string& error);

}  // namespace plotvane::cli
