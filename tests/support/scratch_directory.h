// A new, empty directory under the system's temporary directory ($TMPDIR on POSIX,
// %TEMP% on Windows), for the scratch directories of the tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace plotvane::testing {

inline std::filesystem::path MakeScratchDirectory(const std::string& prefix) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  std::mt19937_64 random(std::random_device{}() ^
                         static_cast<std::uint64_t>(
                             std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path = base / (prefix + std::to_string(random() % 1000000000u));
    // create_directory answers false, without an error, when the name is taken.
    if (std::filesystem::create_directory(path, error)) return path;
  }
  ADD_FAILURE() << "no scratch directory could be made under " << base;
  return base / (prefix + "unmade");
}

}  // namespace plotvane::testing
