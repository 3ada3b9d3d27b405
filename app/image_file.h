// SPDX-License-Identifier: MIT
// The library's picture in memory, as the packed DIB it draws, and PNG files encoded
// from it, for the PNG output of the plotvane command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plotvane::cli {

// The pixel rows of a packed DIB (an information header, a colour table, the rows),
// read where they lie.
struct DibRows {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool topDown = false;  // rows stored top row first (a negative height)
  unsigned bitCount = 0;
  std::span<const std::uint8_t> table;   // blue, green, red, reserved an entry
  std::span<const std::uint8_t> pixels;  // `height` rows of `stride` bytes, as stored
  std::size_t stride = 0;
};

// Reads an uncompressed packed DIB: 1, 4 or 8 bits with a colour table, or 24 or 32
// bits, stored bottom-up or top-down. False with `error` set for anything else, and
// for a block shorter than its header says.
bool ReadDib(std::span<const std::uint8_t> dib, DibRows& rows, std::string& error);

// Row `y` counted from the top, as red, green, blue, into `rgb` (width x 3 bytes).
// False when a pixel names a colour past the table.
bool ReadRgbRow(const DibRows& rows, std::size_t y, std::uint8_t* rgb);

// The most pixels a picture may have to be written as a PNG: the picture is held in
// memory twice while it is encoded.
inline constexpr std::uint64_t kMaxPngPixels = std::uint64_t{1} << 30;
// The longest side a PNG is written with.
inline constexpr std::int32_t kMaxPngSide = 1'000'000;

// Whether a picture of width x height can be written as a PNG.
bool FitsPng(std::int32_t width, std::int32_t height);

// Encodes the picture as an 8-bit RGB PNG file into `png`. False with `error` set
// for a picture no PNG can hold or a pixel past the colour table; std::bad_alloc
// when memory runs out.
bool EncodePng(const DibRows& picture, std::vector<std::uint8_t>& png, std::string& error);

}  // namespace plotvane::cli
