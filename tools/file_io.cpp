/*
 * Reads whole inputs and replaces output files in one step. ReplaceFile writes special targets
 * directly; for the rest it creates a TempFile beside the destination, fills it through
 * WriteDescriptor and renames it with CommitTo. The descriptor passes from the TempFile to
 * WriteDescriptor, while the TempFile keeps the path and removes the file if a step fails.
 * Failures come back as false with a message in `error`, and CreateFailureReason looks for a
 * clearer one afterwards.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plotvane::cli {

TempFile::~TempFile() {
  CloseDescriptor();
  // The path is empty if Create never succeeded or CommitTo already renamed the file, and then
  // there is nothing to remove.
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool TempFile::Create(const std::string& target, std::string_view suffix, std::string& error) {
  std::string directory = DirectoryOf(target);
  std::string name = directory + "/.plotvane-XXXXXX" + std::string(suffix);
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // The call overwrites the X's in place, so it needs a writable, terminated buffer and the length
  // of what follows them. Target "out/a.png" with suffix ".bmp" gives the pattern
  // "out/.plotvane-XXXXXX.bmp".
  int fd = ::mkostemps(buffer.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create a file in '" + directory + "': " + std::strerror(errno);
    return false;
  }
  fd_ = fd;
  path_ = buffer.data();
  return true;
}

// Forgetting the descriptor keeps the destructor from closing it a second time; the path is still
// owned and removed here.
int TempFile::ReleaseDescriptor() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void TempFile::CloseDescriptor() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TempFile::CommitTo(const std::string& target, std::string& error) {
  // A file that is replaced keeps its permissions, as the library keeps them for a
  // BMP, and one the user may not write is left alone; a new file gets the usual mode.
  mode_t mode = 0;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    // Renaming needs write permission on the directory only, so without this test a read-only file
    // would be replaced.
    if (::access(target.c_str(), W_OK) != 0) {
      error = std::strerror(errno);
      return false;
    }
    mode = existing.st_mode & 07777;
  } else {
    mode = static_cast<mode_t>(NewFileMode());
  }
  // The mode is set before the rename, so the target never shows the temporary's owner-only mode.
  // If either call fails, path_ stays set and the destructor removes the file.
  if (::chmod(path_.c_str(), mode) != 0 || ::rename(path_.c_str(), target.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  path_.clear();
  return true;
}

namespace {

// Runs `write` on the descriptor, then flushes, optionally syncs and closes it.
bool WriteDescriptor(int fd, bool sync, const StreamWriter& write, std::string& error) {
  // From here the stream owns the descriptor, and fclose closes both.
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  bool ok = write(file, error);
  // fsync does not see what is still in the stream's buffer, so the flush has to come first.
  if (ok && (std::fflush(file) != 0 || (sync && ::fsync(::fileno(file)) != 0))) {
    error = std::strerror(errno);
    ok = false;
  }
  // Closes on every path, but its error counts only if nothing failed earlier, so the first
  // message survives.
  if (std::fclose(file) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  return ok;
}

}  // namespace

bool ReplaceFile(const std::string& target, const StreamWriter& write, std::string& error) {
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) {
      error = "'" + target + "' is a directory";
      return false;
    }
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      error = std::strerror(errno);
      return false;
    }
    // Not synced, since fsync fails on pipes and terminals.
    return WriteDescriptor(fd, false, write, error);
  }
  std::string destination = target;
  struct stat link {};
  if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && S_ISREG(info.st_mode)) {
    // Renaming onto the link would replace the link itself. The resolved path also puts the
    // temporary in the real file's directory, as an atomic rename needs.
    if (char* resolved = ::realpath(target.c_str(), nullptr)) {
      destination = resolved;
      std::free(resolved);
    }
  }
  TempFile temp;
  if (!temp.Create(destination, "", error)) return false;
  if (!WriteDescriptor(temp.ReleaseDescriptor(), true, write, error)) return false;
  if (!temp.CommitTo(destination, error)) {
    const std::string reason = CreateFailureReason(destination);
    if (!reason.empty()) error = reason;
    return false;
  }
  return true;
}

unsigned NewFileMode() {
  // The system tells the umask without changing it; reading it by setting it would
  // let a file that another thread creates meanwhile get the wrong mode.
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      // The mask is printed in octal: "Umask: 0022" gives 0666 & ~0022 = 0644.
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) return 0666u & ~mask;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

std::string DirectoryOf(const std::string& path) {
  // "out/a.png" gives "out"; "/a.png" gives "/" rather than an empty string.
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string CreateFailureReason(const std::string& path) {
  struct stat info {};
  // A trailing slash counts as a directory even if nothing exists there.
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

namespace {

template <typename Bytes>
bool ReadAll(const std::string& path, Bytes& contents, std::string& error) {
  const bool standardInput = path == "-";
  const std::string name = standardInput ? "standard input" : "'" + path + "'";
  const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + name + ": " + std::strerror(errno);
    return false;
  }
  contents.clear();
  struct stat info {};
  // The size is only a hint for reserving; the loop reads to end of file, so pipes and files that
  // change size work too.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    contents.reserve(static_cast<std::size_t>(info.st_size));
  }
  bool ok = true;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "cannot read " + name + ": " + std::strerror(errno);
      ok = false;
      break;
    }
    contents.insert(contents.end(), chunk, chunk + n);
  }
  // Standard input was not opened here, so it is left open.
  if (!standardInput) ::close(fd);
  return ok;
}

}  // namespace

bool ReadInput(const std::string& path, std::string& contents, std::string& error) {
  return ReadAll(path, contents, error);
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  return ReadAll(path, bytes, error);
}

}  // namespace plotvane::cli
