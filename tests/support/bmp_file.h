// SPDX-License-Identifier: MIT
// Reading BMP files back in tests, benchmarks and fuzz targets, without the code
// under test: every field is read at its literal offset, so that a fault in the
// writer's field tables cannot hide behind the same tables in the reader. Needs no
// test framework.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace plotvane::test_support {

// The whole file, read to its end (a FIFO too); empty when it cannot be opened.
inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// `width` bytes (at most 4) at `at`, little-endian; bytes past the end read as the
// start of 0xDEADBEEF, which no field of a chart's file holds.
inline std::uint32_t LittleEndian(std::span<const std::uint8_t> b, std::size_t at,
                                  std::size_t width) {
  if (at > b.size() || b.size() - at < width) return 0xDEADBEEFu >> (8 * (4 - width));
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | b[at + i];
  return value;
}

inline std::uint32_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return LittleEndian(b, at, 2);
}
inline std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return LittleEndian(b, at, 4);
}

// Empty when a file of `fileSize` bytes that starts with `b` (its first 54 bytes at
// least) is a complete uncompressed BMP file of width x height pixels with consistent
// headers, the colour table of its depth and exactly its rows; otherwise what is
// wrong.
inline std::string BmpProblem(std::span<const std::uint8_t> b, std::uint64_t fileSize,
                              std::int64_t width, std::int64_t height) {
  if (b.size() < 54 || fileSize < 54) return "a file of " + std::to_string(fileSize) + " bytes";
  const std::uint32_t bitCount = LittleEndian(b, 28, 2);
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32) {
    return "bit count " + std::to_string(bitCount);
  }
  const std::uint64_t table = bitCount <= 8 ? 4u << bitCount : 0;
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
  const struct {
    std::size_t at, width;
    std::uint64_t want;
    const char* name;
  } fields[] = {{0, 2, 0x4D42, "signature"},
                {2, 4, fileSize, "bfSize"},
                {6, 4, 0, "reserved"},
                {10, 4, 54 + table, "bfOffBits"},
                {14, 4, 40, "biSize"},
                {18, 4, static_cast<std::uint64_t>(width), "biWidth"},
                {22, 4, static_cast<std::uint64_t>(height), "biHeight"},
                {26, 2, 1, "biPlanes"},
                {30, 4, 0, "biCompression"}};
  for (const auto& f : fields) {
    if (LittleEndian(b, f.at, f.width) != f.want) {
      return std::string(f.name) + " is " + std::to_string(LittleEndian(b, f.at, f.width)) +
             ", expected " + std::to_string(f.want);
    }
  }
  const std::uint64_t expected = 54 + table + stride * static_cast<std::uint64_t>(height);
  if (fileSize != expected) {
    return std::to_string(fileSize) + " bytes, expected " + std::to_string(expected);
  }
  return {};
}

// The same for a whole file in memory.
inline std::string BmpProblem(std::span<const std::uint8_t> b, std::int64_t width,
                              std::int64_t height) {
  return BmpProblem(b, b.size(), width, height);
}

// A BMP file as read back: the fields of both headers, the colour table and the rows.
struct BmpFile {
  std::vector<std::uint8_t> bytes;
  std::uint32_t type = 0, fileSize = 0, reserved1 = 0, reserved2 = 0, offBits = 0;
  std::uint32_t headerSize = 0;
  std::int32_t width = 0, height = 0;
  std::uint32_t planes = 0, bitCount = 0, compression = 0, sizeImage = 0;
  std::int32_t xPels = 0, yPels = 0;
  std::uint32_t clrUsed = 0, clrImportant = 0;
  // From the 4-byte entries between the header and offBits, as 0x00BBGGRR.
  std::vector<std::uint32_t> table;

  std::size_t Stride() const {
    return static_cast<std::size_t>(
        ((std::uint64_t(width) * bitCount + 31) & ~std::uint64_t{31}) / 8);
  }
  // Row y of the picture (0 at the top) as stored bottom-up.
  const std::uint8_t* Row(int y) const {
    return bytes.data() + offBits + static_cast<std::size_t>(height - 1 - y) * Stride();
  }
  // The colour of pixel (x, y) at 24 or 32 bits, as 0x00BBGGRR.
  std::uint32_t Pixel(int x, int y) const {
    const std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * (bitCount / 8);
    return p[2] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[0]} << 16);
  }
};

// Reads the headers; nullopt, with what is wrong in *problem, when the file is too
// short for them or for the rows they describe.
inline std::optional<BmpFile> ParseBmp(std::vector<std::uint8_t> bytes, std::string* problem) {
  BmpFile f;
  f.bytes = std::move(bytes);
  const auto& b = f.bytes;
  const auto fail = [&](std::string what) {
    if (problem != nullptr) *problem = std::move(what);
    return std::nullopt;
  };
  if (b.size() < 54) return fail("a BMP file of " + std::to_string(b.size()) + " bytes");
  f.type = LittleEndian(b, 0, 2);
  f.fileSize = LittleEndian(b, 2, 4);
  f.reserved1 = LittleEndian(b, 6, 2);
  f.reserved2 = LittleEndian(b, 8, 2);
  f.offBits = LittleEndian(b, 10, 4);
  f.headerSize = LittleEndian(b, 14, 4);
  f.width = static_cast<std::int32_t>(LittleEndian(b, 18, 4));
  f.height = static_cast<std::int32_t>(LittleEndian(b, 22, 4));
  f.planes = LittleEndian(b, 26, 2);
  f.bitCount = LittleEndian(b, 28, 2);
  f.compression = LittleEndian(b, 30, 4);
  f.sizeImage = LittleEndian(b, 34, 4);
  f.xPels = static_cast<std::int32_t>(LittleEndian(b, 38, 4));
  f.yPels = static_cast<std::int32_t>(LittleEndian(b, 42, 4));
  f.clrUsed = LittleEndian(b, 46, 4);
  f.clrImportant = LittleEndian(b, 50, 4);
  if (f.offBits < 54 || f.offBits > b.size() || f.width < 0 || f.height < 0) {
    return fail("pixel offset " + std::to_string(f.offBits) + " in a file of " +
                std::to_string(b.size()) + " bytes");
  }
  for (std::size_t at = 54; at + 4 <= f.offBits; at += 4) {
    f.table.push_back(b[at + 2] | (std::uint32_t{b[at + 1]} << 8) |
                      (std::uint32_t{b[at]} << 16));
  }
  if (b.size() - f.offBits < f.Stride() * static_cast<std::size_t>(f.height)) {
    return fail("rows missing from a file of " + std::to_string(b.size()) + " bytes");
  }
  return f;
}

}  // namespace plotvane::test_support
