// SPDX-License-Identifier: MIT
#include "picture_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace plotvane::cli {
namespace {

using FileKey = std::pair<dev_t, ino_t>;

std::optional<FileKey> KeyOf(const std::string& path) {
  struct stat info {};
  // stat follows links, so a symbolic link and its target share one key; a path that does not
  // exist yet gives none and so matches no table.
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileKey(info.st_dev, info.st_ino);
}

std::optional<FileKey> KeyOf(int fd, bool regularOnly = false) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || (regularOnly && !S_ISREG(info.st_mode))) return std::nullopt;
  return FileKey(info.st_dev, info.st_ino);
}

// The pointer goes into the map, so it is good only while that map keeps the entry. Without a key
// the answer is null.
const std::string* Lookup(const std::map<FileKey, std::string>& files, const std::optional<FileKey>& key) {
  const auto found = key ? files.find(*key) : files.end();
  return found != files.end() ? &found->second : nullptr;
}

}  // namespace

void TableFiles::Add(const std::string& input) {
  if (input == "-") return;
  // emplace keeps the first name: with a.csv added and then b.csv, a hard link to it, Find on
  // either gives a.csv.
  if (const std::optional<FileKey> key = KeyOf(input)) files_.emplace(*key, input);
}

void TableFiles::AddDescriptor(int fd, const std::string& name) {
  if (const std::optional<FileKey> key = KeyOf(fd, true)) files_.emplace(*key, name);
}

const std::string* TableFiles::Find(const std::string& output) const { return Lookup(files_, KeyOf(output)); }

const std::string* TableFiles::FindDescriptor(int fd) const { return Lookup(files_, KeyOf(fd)); }

bool IsSameFile(const std::string& path, int fd) {
  const std::optional<FileKey> file = KeyOf(path);
  // Two empty optionals compare equal, so without the first test a missing path and a closed
  // descriptor would pass for the same file.
  return file && file == KeyOf(fd);
}

std::optional<std::string> RefusedOutput(const std::string& input, const std::string& output, int outputFd) {
  if ((output == "-" || IsSameFile(output, outputFd)) && ::isatty(outputFd) == 1) {
    return "the picture is not written to a terminal: redirect standard output into a file or a pipe, or name "
           "a file with -o";
  }
  TableFiles tables;
  if (input == "-") {
    tables.AddDescriptor(STDIN_FILENO, input);
  } else {
    tables.Add(input);
  }
  if (output == "-" ? tables.FindDescriptor(outputFd) == nullptr : tables.Find(output) == nullptr) return std::nullopt;
  const std::string table = input == "-" ? "the file standard input reads" : "'" + input + "'";
  std::string why = "the chart would be written over its own table";
  if (output == "-") return why + " (standard output goes into " + table + ")";
  if (input == "-") return why + " ('" + output + "' is " + table + ")";
  // For input sales.csv and output ./sales.csv the text ends "its own table 'sales.csv'
  // ('./sales.csv' is that file)"; when both names are spelled alike the bracket is left out.
  why += " " + table;
  if (output != input) why += " ('" + output + "' is that file)";
  return why;
}

}  // namespace plotvane::cli
