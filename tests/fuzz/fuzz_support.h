// SPDX-License-Identifier: MIT
// What the fuzz targets share: a reader that turns the fuzzer's bytes into values
// (zeros once the input is used up), a check that stops the run with a message, and
// the tests' BMP check.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "support/bmp_file.h"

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

// The BMP checks shared with the tests, which read every field at its literal offset.
using test_support::BmpProblem;
using test_support::LittleEndian;

}  // namespace plotvane::fuzz
