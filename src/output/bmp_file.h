// SPDX-License-Identifier: MIT
// The BMP file: a 14-byte file header followed by the packed DIB.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "gdi/dib_bits.h"

namespace plotvane {

inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::uint16_t kBmpSignature = 0x4D42;  // "BM"

inline constexpr DibField kBfType{0, 2};
inline constexpr DibField kBfSize{2, 4};
inline constexpr DibField kBfReserved1{6, 2};
inline constexpr DibField kBfReserved2{8, 2};
inline constexpr DibField kBfOffBits{10, 4};

struct BITMAPFILEHEADER {
  std::uint16_t bfType = kBmpSignature;
  std::uint32_t bfSize = 0;
  std::uint16_t bfReserved1 = 0;
  std::uint16_t bfReserved2 = 0;
  std::uint32_t bfOffBits = 0;
};

std::array<std::uint8_t, kFileHeaderSize> EncodeFileHeader(const BITMAPFILEHEADER& header);
// False when there are fewer than 14 bytes.
bool DecodeFileHeader(std::span<const std::uint8_t> bytes, BITMAPFILEHEADER* header);

// The size of the BMP file of an uncompressed picture of width x height pixels at
// `bitCount` bits (with its colour table up to 8 bits), or nothing when the picture is
// empty or the file would not fit the format's 32-bit size fields.
std::optional<std::uint32_t> BmpFileSize(std::int64_t width, std::int64_t height,
                                         unsigned bitCount);

}  // namespace plotvane
