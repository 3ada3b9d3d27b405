// SPDX-License-Identifier: MIT
// A scratch directory for tests, benchmarks and fuzz targets: made fresh under the
// system's temporary directory ($TMPDIR or /tmp on POSIX, %TEMP% on Windows) and
// removed with everything in it, read-only subdirectories included. Needs no test
// framework: a directory that cannot be made throws.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

namespace plotvane::test_support {

// The names under `dir`, hidden ones included, recursively ("sub/name").
inline std::set<std::string> TreeEntries(const std::filesystem::path& dir) {
  std::set<std::string> names;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    names.insert(std::filesystem::relative(it->path(), dir, ignored).string());
  }
  return names;
}

class ScratchDir {
 public:
  // PREFIX-NNNN in `base`, or in the system's temporary directory when `base` is empty.
  explicit ScratchDir(const std::string& prefix = "plotvane-test", std::string base = {}) {
    std::error_code error;
    const std::filesystem::path parent =
        base.empty() ? std::filesystem::temp_directory_path(error) : std::filesystem::path(base);
    if (error) throw std::system_error(error, "no temporary directory");
    std::mt19937_64 random(std::random_device{}() ^
                           static_cast<std::uint64_t>(
                               std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path path =
          parent / (prefix + "-" + std::to_string(random() % 1000000000u));
      // create_directory answers false, without an error, when the name is taken.
      if (std::filesystem::create_directory(path, error)) {
        m_path = path;
        return;
      }
      if (error) throw std::system_error(error, "cannot make " + path.string());
    }
    throw std::runtime_error("no free scratch directory name under " + parent.string());
  }
  ~ScratchDir() {
    std::error_code ignored;
    // Read-only subdirectories would keep their entries from an unprivileged remover.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
      }
    }
    std::filesystem::remove_all(m_path, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::string File(const std::string& name) const { return (m_path / name).string(); }
  // The names directly in the directory, hidden ones included.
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

}  // namespace plotvane::test_support
