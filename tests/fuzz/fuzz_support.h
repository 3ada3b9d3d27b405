// What the fuzz targets share: a reader that turns the fuzzer's bytes into values
// (zeros once the input is used up), a check that stops the run with a message, and
// a BMP check that reads every field at its literal offset.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

namespace plotvane::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : m_bytes(data, size) {}

  bool Exhausted() const { return m_nAt >= m_bytes.size(); }

  std::uint8_t Byte() { return Exhausted() ? 0 : m_bytes[m_nAt++]; }

  // Little-endian.
  std::uint32_t U16() { return Byte() | (std::uint32_t{Byte()} << 8); }
  std::uint32_t U32() { return U16() | (U16() << 16); }
  std::uint64_t U64() { return U32() | (std::uint64_t{U32()} << 32); }

  // Up to `count` bytes, fewer when the input ends.
  std::span<const std::uint8_t> Bytes(std::size_t count) {
    const std::size_t n = count < Remaining() ? count : Remaining();
    const auto taken = m_bytes.subspan(m_nAt, n);
    m_nAt += n;
    return taken;
  }
  std::size_t Remaining() const { return Exhausted() ? 0 : m_bytes.size() - m_nAt; }
  std::span<const std::uint8_t> Rest() { return Bytes(Remaining()); }

 private:
  std::span<const std::uint8_t> m_bytes;
  std::size_t m_nAt = 0;
};

// Stops the run as a crash, so that the fuzzer keeps the input that broke the rule.
inline void Require(bool condition, const char* rule, const std::string& detail = {}) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s %s\n", rule, detail.c_str());
  std::abort();
}

inline std::uint32_t LittleEndian(std::span<const std::uint8_t> b, std::size_t at,
                                  std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | b[at + i];
  return value;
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

}  // namespace plotvane::fuzz
