// SPDX-License-Identifier: MIT
// The scratch directory and the BMP reader as the GoogleTest suites use them: a file
// that cannot be read back fails the test that reads it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <optional>
#include <string>
#include <vector>

#include "support/bmp_file.h"
#include "support/scratch_dir.h"

namespace plotvane::test_support {

// A complete BMP file of width x height pixels: consistent headers, the colour table
// its depth needs, and every pixel row present, nothing more.
inline ::testing::AssertionResult IsCompleteBmp(const std::vector<std::uint8_t>& bytes,
                                                std::int64_t width, std::int64_t height) {
  const std::string problem = BmpProblem(bytes, width, height);
  if (problem.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << problem;
}

// The headers read, or nullopt with a test failure.
inline std::optional<BmpFile> ParseBmp(std::vector<std::uint8_t> bytes) {
  std::string problem;
  std::optional<BmpFile> file = ParseBmp(std::move(bytes), &problem);
  if (!file) ADD_FAILURE() << problem;
  return file;
}

inline std::optional<BmpFile> ReadBmp(const std::string& path) { return ParseBmp(ReadBytes(path)); }

// True when anything is at `path`, a dangling link included.
inline bool PathExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

}  // namespace plotvane::test_support
