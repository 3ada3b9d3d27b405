// SPDX-License-Identifier: MIT
#include "same_file.h"

#include <sys/stat.h>

#include <optional>

namespace plotvane::cli {
namespace {

using FileKey = std::pair<dev_t, ino_t>;

// Device and inode identify a file whatever its spelling: stat follows symbolic links, so a link
// and its target share one key. A path that cannot be examined has none.
std::optional<FileKey> KeyOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileKey(info.st_dev, info.st_ino);
}

// With regularOnly, a terminal, pipe or device gets no key either.
std::optional<FileKey> KeyOf(int fd, bool regularOnly = false) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || (regularOnly && !S_ISREG(info.st_mode))) return std::nullopt;
  return FileKey(info.st_dev, info.st_ino);
}

// The pointer refers to the name inside the map, so it holds only while that entry exists.
const std::string* Lookup(const std::map<FileKey, std::string>& files, const std::optional<FileKey>& key) {
  const auto found = key ? files.find(*key) : files.end();
  return found != files.end() ? &found->second : nullptr;
}

}  // namespace

// When two inputs name the same file, emplace keeps the first name.
void TableFiles::Add(const std::string& input) {
  if (input == "-") return;
  if (const std::optional<FileKey> key = KeyOf(input)) files_.emplace(*key, input);
}

void TableFiles::AddDescriptor(int fd, const std::string& name) {
  if (const std::optional<FileKey> key = KeyOf(fd, true)) files_.emplace(*key, name);
}

const std::string* TableFiles::Find(const std::string& output) const { return Lookup(files_, KeyOf(output)); }

const std::string* TableFiles::FindDescriptor(int fd) const { return Lookup(files_, KeyOf(fd)); }

// The first test matters: two empty keys compare equal, so a missing path and a bad descriptor
// would otherwise match.
bool IsSameFile(const std::string& path, int fd) {
  const std::optional<FileKey> file = KeyOf(path);
  return file && file == KeyOf(fd);
}

}  // namespace plotvane::cli
