// Pictures in memory, BMP files read back, and PNG files written, for the PNG output
// of the plotvane command.
#pragma once

#include <cstdint>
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

// The most pixels a picture may have to be written as a PNG: the picture is held in
// memory twice while it is encoded.
inline constexpr std::uint64_t kMaxPngPixels = std::uint64_t{1} << 30;
// The longest side libpng writes.
inline constexpr std::int32_t kMaxPngSide = 1'000'000;

// Whether a picture of width x height can be written as a PNG.
bool FitsPng(std::int32_t width, std::int32_t height);

// Encodes `image` as an 8-bit RGB PNG file into `png`. False with `error` set when
// libpng refuses or memory runs out.
bool EncodePng(const RgbImage& image, std::vector<std::uint8_t>& png, std::string& error);

}  // namespace plotvane::cli
