// SPDX-License-Identifier: MIT
#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "command.h"
#include "plotvane/plotvane.h"

namespace plotvane::cli {
namespace {

// An osError of 0 means no cause was recorded, so EIO stands in and the message still ends in an
// error text.
std::string WriteFailure(int osError) {
  return DescribeResult(PLOTVANE_E_WRITE_FILE) + ": " + std::strerror(osError != 0 ? osError : EIO);
}

}  // namespace

bool OutputFile::Open(const std::string& path, std::string& error) {
  path_ = path;
  CFileException exception;
  const auto open = [&] {
    if (!file_.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite, &exception)) return false;
    // Only a target written through a temporary file engages cleanup_; for a direct target it
    // stays empty, which the registration check below relies on.
    if (!file_.GetTempPath().IsEmpty()) cleanup_.emplace(file_.GetTempPath().str());
    return true;
  };
  // The temporary file exists from Open on: it is registered before any signal that
  // arrives meanwhile is handled. A FIFO, a terminal or a descriptor is written
  // directly, with no temporary file, and its open may wait (a FIFO for its reader):
  // a signal must end that wait.
  struct stat target {};
  // stat fails for a path that does not exist yet, so a new file counts as not direct and is
  // opened with signals deferred.
  const bool direct = ::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode);
  bool opened = false;
  if (direct) {
    opened = open();
  } else {
    const DeferTerminationSignals deferred;
    opened = open();
  }
  if (!opened) {
    // The path is examined only after the open has failed; the recorded OS error is used when that
    // finds nothing to name.
    std::string reason = CreateFailureReason(path);
    if (reason.empty()) reason = std::strerror(exception.m_lOsError != 0 ? exception.m_lOsError : EIO);
    error = DescribeResult(PLOTVANE_E_CREATE_FILE) + ": " + reason;
    return false;
  }
  if (cleanup_ && cleanup_->RegisterFailed()) {
    file_.Abort();
    cleanup_.reset();
    error = DescribeResult(PLOTVANE_E_CREATE_FILE) +
            ": its temporary file could not be registered for removal (a path too long, or too many files at once)";
    return false;
  }
  return true;
}

// A non-negative fd_ is what switches Write to the raw descriptor and makes Commit return without
// closing anything.
void OutputFile::OpenDescriptor(int fd) {
  path_ = "standard output";
  fd_ = fd;
}

bool OutputFile::Write(std::span<const std::uint8_t> bytes, std::string& error) {
  // After a failure, later calls leave `error` untouched, so the first message survives if the
  // caller reuses the string.
  if (failed_) return false;
  if (fd_ >= 0) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A return of 0 sets no errno, so ENOSPC is reported instead of a stale value.
        error = WriteFailure(n < 0 ? errno : ENOSPC);
        failed_ = true;
        failureResult_ = PLOTVANE_E_WRITE_FILE;
        return false;
      }
      // write may take only part: of 10000 bytes with 4096 accepted, 5904 remain for the next
      // pass.
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
  }
  try {
    file_.Write(bytes.data(), bytes.size());
  } catch (const CFileException& e) {
    error = WriteFailure(e.m_lOsError);
    failed_ = true;
    failureResult_ = PLOTVANE_E_WRITE_FILE;
    file_.Abort();
    return false;
  }
  return true;
}

// Close can still fail after every Write succeeded, so output to a path is complete only once this
// returns true.
bool OutputFile::Commit(std::string& error) {
  if (failed_) {
    error = WriteFailure(EIO);
    failureResult_ = PLOTVANE_E_WRITE_FILE;
    return false;
  }
  if (fd_ >= 0) return true;
  try {
    file_.Close();
  } catch (const CFileException& e) {
    failed_ = true;
    // A rename refused by the directory (sticky, or changed meanwhile) says why.
    const std::string reason = CreateFailureReason(path_);
    failureResult_ = reason.empty() ? PLOTVANE_E_WRITE_FILE : PLOTVANE_E_CREATE_FILE;
    error = reason.empty() ? WriteFailure(e.m_lOsError) : DescribeResult(PLOTVANE_E_CREATE_FILE) + ": " + reason;
    return false;
  }
  // Reached only after Close succeeded; on failure cleanup_ stays engaged.
  cleanup_.reset();
  return true;
}

// "out/a.png" gives "out", "/a.png" gives "/" and "a.png" gives ".".
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string CreateFailureReason(const std::string& path) {
  struct stat info {};
  // A trailing slash counts as a directory even when nothing exists there.
  if (!path.empty() && (path.back() == '/' || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))) {
    return "'" + path + "' is a directory";
  }
  std::string directory = DirectoryOf(path);
  if (::stat(directory.c_str(), &info) != 0) {
    if (errno == ENOENT) return "directory '" + directory + "' does not exist";
    return "'" + directory + "': " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return "'" + directory + "' is not a directory";
  if (::access(directory.c_str(), W_OK) != 0) return "no permission to write in '" + directory + "'";
  return "";
}

}  // namespace plotvane::cli
