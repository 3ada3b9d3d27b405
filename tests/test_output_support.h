// Helpers for the output and entry tests: a scratch directory, and a BMP reader of its
// own (fields read at their literal offsets, so that a fault in the writer's field
// tables cannot hide behind the same tables in the reader).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"
#include "support/scratch_directory.h"

namespace plotvane::testing {

// A fresh directory under the temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() : m_path(testing::MakeScratchDirectory("plotvane-test-")) {}
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::string File(const std::string& name) const { return (m_path / name).string(); }
  // The names of the directory's entries.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::filesystem::path m_path;
};

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return at + 2 <= b.size() ? static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8)) : 0xDEADu;
}
inline std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (at + 4 > b.size()) return 0xDEADBEEFu;
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::int32_t I32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int32_t>(U32(b, at));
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
  std::vector<COLORREF> table;  // from the 4-byte entries between the header and offBits

  std::size_t Stride() const {
    return static_cast<std::size_t>(((std::uint64_t(width) * bitCount + 31) & ~std::uint64_t{31}) / 8);
  }
  // Row y of the picture (0 at the top) as stored bottom-up.
  const std::uint8_t* Row(int y) const {
    return bytes.data() + offBits + static_cast<std::size_t>(height - 1 - y) * Stride();
  }
  // The colour of pixel (x, y) at 24 or 32 bits.
  COLORREF Pixel(int x, int y) const {
    const std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * (bitCount / 8);
    return RGB(p[2], p[1], p[0]);
  }
};

// Reads the headers; nullopt (with a test failure) when the file is too short for
// them or for the rows they describe.
inline std::optional<BmpFile> ParseBmp(std::vector<std::uint8_t> bytes) {
  BmpFile f;
  f.bytes = std::move(bytes);
  const auto& b = f.bytes;
  if (b.size() < 54) {
    ADD_FAILURE() << "a BMP file of " << b.size() << " bytes";
    return std::nullopt;
  }
  f.type = U16(b, 0);
  f.fileSize = U32(b, 2);
  f.reserved1 = U16(b, 6);
  f.reserved2 = U16(b, 8);
  f.offBits = U32(b, 10);
  f.headerSize = U32(b, 14);
  f.width = I32(b, 18);
  f.height = I32(b, 22);
  f.planes = U16(b, 26);
  f.bitCount = U16(b, 28);
  f.compression = U32(b, 30);
  f.sizeImage = U32(b, 34);
  f.xPels = I32(b, 38);
  f.yPels = I32(b, 42);
  f.clrUsed = U32(b, 46);
  f.clrImportant = U32(b, 50);
  if (f.offBits < 54 || f.offBits > b.size() || f.width < 0 || f.height < 0) {
    ADD_FAILURE() << "pixel offset " << f.offBits << " in a file of " << b.size() << " bytes";
    return std::nullopt;
  }
  for (std::size_t at = 54; at + 4 <= f.offBits; at += 4) {
    f.table.push_back(RGB(b[at + 2], b[at + 1], b[at]));
  }
  if (b.size() - f.offBits < f.Stride() * static_cast<std::size_t>(f.height)) {
    ADD_FAILURE() << "rows missing from a file of " << b.size() << " bytes";
    return std::nullopt;
  }
  return f;
}

inline std::optional<BmpFile> ReadBmp(const std::string& path) { return ParseBmp(ReadBytes(path)); }

}  // namespace plotvane::testing
