// SPDX-License-Identifier: MIT
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace plotvane::cli {

// Appends the input to the caller's string in 64 KiB chunks until read reports the end, turning a
// failed open, a failed read or exhausted memory into a message and false.
bool ReadInput(const std::string& path, std::string& contents, std::string& error) {
  const bool standardInput = path == "-";
  const std::string name = standardInput ? "standard input" : "'" + path + "'";
  const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + name + ": " + std::strerror(errno);
    return false;
  }
  contents.clear();
  bool ok = true;
  try {
    struct stat info {};
    // The size is only a hint that saves reallocations: a pipe has none, and the loop reads to the
    // end whatever was reserved.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
      contents.reserve(static_cast<std::size_t>(info.st_size));
    }
    char chunk[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n == 0) break;
      if (n < 0) {
        // A signal can interrupt read before it delivers a byte; that is no failure.
        if (errno == EINTR) continue;
        error = "cannot read " + name + ": " + std::strerror(errno);
        ok = false;
        break;
      }
      contents.append(chunk, static_cast<std::size_t>(n));
    }
  } catch (const std::exception&) {  // bad_alloc, or length_error for a size past any string
    contents = {};
    error = "cannot read " + name + ": it does not fit in memory";
    ok = false;
  }
  // Standard input was not opened here, so it stays open.
  if (!standardInput) ::close(fd);
  return ok;
}

}  // namespace plotvane::cli
