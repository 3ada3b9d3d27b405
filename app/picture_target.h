// SPDX-License-Identifier: MIT
// Where a picture must not be written: over a table it is drawn from (that would
// destroy the data), or into a terminal.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace plotvane::cli {

// The input files of a run, known by the file each name leads to (device and inode,
// links followed), so that another name of the same file is found too: a hard link,
// a symbolic link, /dev/stdout where standard output goes into it.
class TableFiles {
 public:
  // Standard input ("-") and names that lead to no file are left out: there is no
  // file of theirs to write over.
  void Add(const std::string& input);
  // The regular file that the open descriptor `fd` reads (standard input redirected
  // from a file), known as `name`; any other descriptor is left out.
  void AddDescriptor(int fd, const std::string& name);

  // The input that `output` names, or null when it names none of them (or no file).
  const std::string* Find(const std::string& output) const;
  // The input that the open descriptor `fd` writes into, or null.
  const std::string* FindDescriptor(int fd) const;

 private:
  std::map<std::pair<dev_t, ino_t>, std::string> files_;
};

// Whether `path` leads to the file that `fd` is open on.
bool IsSameFile(const std::string& path, int fd);

// Why one chart's picture must not go to `output` ("-": the descriptor `outputFd`),
// or nothing: standard output (by "-" or a name of it) is a terminal, which would act
// on the binary bytes, or the output is the table `input` ("-": standard input,
// where redirected from a file).
std::optional<std::string> RefusedOutput(const std::string& input, const std::string& output, int outputFd);

}  // namespace plotvane::cli
