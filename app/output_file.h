// SPDX-License-Identifier: MIT
// Where the command's picture goes: a file written through the platform's file layer
// (CAtomicFile: an existing file is replaced only by a complete new one, the same
// rules as the library's own BMP files), or standard output.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "framework/file.h"
#include "signal_cleanup.h"

namespace plotvane::cli {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Without a successful Commit the target is left as it was and no temporary remains.
  ~OutputFile() = default;

  // Opens `path` for a new picture, before it is drawn, so that a target that cannot
  // be created is reported without drawing; while open, a terminating signal removes
  // the temporary file. False with `error` set.
  bool Open(const std::string& path, std::string& error);
  // Writes to an open descriptor instead (standard output for "-o -"), as it is.
  void OpenDescriptor(int fd);

  // Appends bytes. After the first failure (false, `error` set) the picture can no
  // longer be committed and later writes do nothing.
  bool Write(std::span<const std::uint8_t> bytes, std::string& error);
  // Makes the written bytes the file's contents. False with `error` set.
  bool Commit(std::string& error);
  // The result code of the table of ChartToBmp's results that the last failed Write
  // or Commit gave (a write that failed, or a rename the directory refused).
  std::int32_t FailureResult() const { return failureResult_; }

 private:
  // Declared first so that it goes last: the temporary file a failed picture leaves
  // is removed (by file_'s destructor) while it is still registered.
  std::optional<SignalCleanup> cleanup_;
  CAtomicFile file_;
  std::string path_;
  int fd_ = -1;  // a descriptor written as it is, instead of file_
  bool failed_ = false;
  std::int32_t failureResult_ = 0;
};

// Why a file cannot be created at `path`, as far as the file system tells ("directory
// 'out' does not exist"); empty when it sees no reason.
std::string CreateFailureReason(const std::string& path);

// The directory part of a path: "." for a bare file name.
std::string DirectoryOf(const std::string& path);

}  // namespace plotvane::cli
