// A scratch directory for tests, benchmarks and fuzz targets: made fresh under
// $TMPDIR (or /tmp) and removed with everything in it, read-only subdirectories
// included. Needs no test framework: a directory that cannot be made throws.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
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
  // PREFIX-XXXXXX in `base`, or in $TMPDIR (else /tmp) when `base` is empty.
  explicit ScratchDir(const std::string& prefix = "plotvane-test", std::string base = {}) {
    if (base.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string pattern = base + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    m_path = pattern;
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
