// SPDX-License-Identifier: MIT
// The file calls over POSIX descriptors: opening, writing and syncing files, and the
// replacing write's link walk, temporary file and rename.
#include "os/file_system.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/pidfd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plotvane::os {

namespace {

// Splits a path into its directory ("." when it has none) and its last component.
void SplitPath(const std::string& path, std::string* directory, std::string* name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *directory = ".";
    *name = path;
    return;
  }
  *directory = slash == 0 ? std::string("/") : path.substr(0, slash);
  *name = path.substr(slash + 1);
}

// A name for the temporary file, unlikely to collide and kept short: a hidden prefix
// of the target's name (so that a file left by a power loss says what it was), and
// random letters.
std::string TemporaryName(const std::string& target, unsigned attempt) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[12];
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    // No entropy yet (early boot): O_EXCL still guarantees uniqueness, these bytes
    // only make collisions rare.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) ^
                        (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
                        (static_cast<std::uint64_t>(gettid()) << 40) ^ attempt;
    for (unsigned char& byte : random) {
      mix = mix * 6364136223846793005u + 1442695040888963407u;
      byte = static_cast<unsigned char>(mix >> 56);
    }
  }
  std::string name = "." + target.substr(0, 64) + ".";
  for (const unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
  name += ".tmp";
  return name;
}

// Links followed before a path is given up as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;

// A descriptor closed with its scope unless released.
class CUniqueFd {
 public:
  explicit CUniqueFd(int fd) : m_fd(fd) {}
  ~CUniqueFd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CUniqueFd(const CUniqueFd&) = delete;
  CUniqueFd& operator=(const CUniqueFd&) = delete;
  int Get() const { return m_fd; }
  int Release() { return std::exchange(m_fd, -1); }

 private:
  int m_fd;
};

// Keeps SIGPIPE from the process while this thread writes: the signal is blocked for
// the write, and one that the write may have raised (it failed with EPIPE, or moved
// less than asked, as a pipe whose reader left answers) is consumed before the
// caller's mask comes back. One that was pending before is left to its owner.
class CSigpipeGuard {
 public:
  CSigpipeGuard() {
    sigemptyset(&m_sigpipe);
    sigaddset(&m_sigpipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    m_bWasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    m_bBlocked = pthread_sigmask(SIG_BLOCK, &m_sigpipe, &m_previous) == 0;
  }
  ~CSigpipeGuard() {
    if (m_bRaised && !m_bWasPending) {
      const timespec now{};
      while (sigtimedwait(&m_sigpipe, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    if (m_bBlocked) pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
  }
  CSigpipeGuard(const CSigpipeGuard&) = delete;
  CSigpipeGuard& operator=(const CSigpipeGuard&) = delete;

  void WriteMayHaveRaised() { m_bRaised = true; }

 private:
  sigset_t m_sigpipe;
  sigset_t m_previous;
  bool m_bWasPending = false;
  bool m_bBlocked = false;
  bool m_bRaised = false;
};

// The number a decimal text spells, or -1.
long ParseNumber(std::string_view text) {
  long value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return -1;
  return value;
}

// The process whose descriptor directory `directory` (open as `dfd`) is, or 0 when it
// is none: procfs's PID/fd or PID/task/TID/fd.
pid_t DescriptorDirectoryOwner(int dfd, const std::string& directory) {
  struct statfs fs {};
  if (::fstatfs(dfd, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) return 0;
  char* resolved = ::realpath(directory.c_str(), nullptr);
  if (resolved == nullptr) return 0;
  std::vector<std::string> parts;
  for (std::string_view rest = resolved; !rest.empty();) {
    const std::size_t slash = rest.find('/');
    if (slash != 0) parts.emplace_back(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  std::free(resolved);
  const std::size_t n = parts.size();
  if (n < 2 || parts[n - 1] != "fd") return 0;
  long pid = ParseNumber(parts[n - 2]);
  if (n >= 4 && parts[n - 3] == "task") pid = ParseNumber(parts[n - 4]);
  return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// A duplicate of descriptor `name` of process `pid`, or -1 with errno set. Refused
// (EISDIR, EBADF) when it is a directory or cannot be written, as a write would fail.
int DuplicateWritableDescriptor(pid_t pid, const std::string& name) {
  const long number = ParseNumber(name);
  if (number < 0 || number > INT32_MAX) {
    errno = ENOENT;
    return -1;
  }
  const int fd = static_cast<int>(number);
  int raw = -1;
  if (pid == ::getpid()) {
    raw = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  } else if (const CUniqueFd process(pidfd_open(pid, 0)); process.Get() >= 0) {
    raw = pidfd_getfd(process.Get(), fd, 0);
  }
  CUniqueFd copy(raw);
  if (copy.Get() < 0) return -1;
  struct stat st {};
  if (::fstat(copy.Get(), &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  const int status = ::fcntl(copy.Get(), F_GETFL);
  if (status < 0 || (status & O_PATH) != 0 || (status & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return -1;
  }
  return copy.Release();
}

}  // namespace

const int kQuotaExceeded = EDQUOT;

int OpenFileDescriptor(const char* path, FileAccess access, bool create, bool truncate, int* fd) {
  int oflags = O_CLOEXEC;
  switch (access) {
    case FileAccess::kRead: oflags |= O_RDONLY; break;
    case FileAccess::kWrite: oflags |= O_WRONLY; break;
    case FileAccess::kReadWrite: oflags |= O_RDWR; break;
  }
  if (create) oflags |= O_CREAT | (truncate ? O_TRUNC : 0);
  const int opened = ::open(path, oflags, 0666);
  if (opened < 0) return errno;
  *fd = opened;
  return 0;
}

int WriteSome(int fd, const void* data, std::size_t count, std::size_t* written) {
  *written = 0;
  CSigpipeGuard sigpipe;
  for (;;) {
    const ssize_t n = ::write(fd, data, count);
    if (n >= 0) {
      *written = static_cast<std::size_t>(n);
      if (*written < count) sigpipe.WriteMayHaveRaised();
      return 0;
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EPIPE) sigpipe.WriteMayHaveRaised();
    return error;
  }
}

int SyncDescriptor(int fd) {
  // Pipes, terminals and other devices cannot be synced; that is not a failure.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

int CloseDescriptor(int fd) {
  // After EINTR the descriptor is closed already on Linux.
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

int OpenReplacement(const char* fileName, Replacement* opened) {
  // Links are followed one at a time, to a descriptor, a file to replace or a name to
  // create: realpath would refuse a dangling link, and would resolve a descriptor to
  // the file behind it.
  std::string path = fileName;
  std::string directory;
  std::string name;
  for (int hop = 0;; ++hop) {
    if (hop > kMaxLinks) return ELOOP;
    SplitPath(path, &directory, &name);
    if (name.empty()) return EISDIR;
    CUniqueFd dfd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dfd.Get() < 0) return errno;
    if (const pid_t owner = DescriptorDirectoryOwner(dfd.Get(), directory); owner != 0) {
      const int fd = DuplicateWritableDescriptor(owner, name);
      if (fd < 0) return errno;
      opened->fd = fd;
      return 0;
    }

    bool replacing = false;
    struct stat st {};
    if (::fstatat(dfd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) {
        // procfs reports no size for its links.
        const auto size = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX);
        std::string target(size + 1, '\0');
        const ssize_t length =
            ::readlinkat(dfd.Get(), name.c_str(), target.data(), target.size());
        if (length < 0) return errno;
        // A link that grew since it was measured is read again on the next pass.
        if (static_cast<std::size_t>(length) == target.size()) continue;
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : directory + "/" + target;
        continue;
      }
      if (S_ISDIR(st.st_mode)) return EISDIR;
      if (!S_ISREG(st.st_mode)) {
        const int fd = ::openat(dfd.Get(), name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return errno;
        opened->fd = fd;
        return 0;
      }
      replacing = true;
    } else if (errno != ENOENT) {
      return errno;
    }

    if (replacing) {
      // Replacing a file is allowed only where truncating it would be, and only where
      // the new file can be its owner's as the old one was.
      if (::faccessat(dfd.Get(), name.c_str(), W_OK, AT_EACCESS) != 0) return errno;
      struct stat dir {};
      if (::fstat(dfd.Get(), &dir) != 0) return errno;
      const uid_t self = ::geteuid();
      if ((dir.st_mode & S_ISVTX) != 0 && self != 0 && self != st.st_uid && self != dir.st_uid) {
        return EPERM;
      }
    }

    // Every name is made before a file exists: an allocation that fails then cannot
    // leave a temporary file behind.
    std::string targetName = name;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      std::string temp = TemporaryName(name, attempt);
      std::string tempPath = directory + "/" + temp;
      // Mode 0666 here: the kernel takes the umask off, as for any created file.
      CUniqueFd fd(::openat(dfd.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            0666));
      if (fd.Get() < 0 && errno == EEXIST) continue;
      if (fd.Get() < 0) return errno;
      if (replacing) {
        // The owner first: a change of owner may clear the set-id bits the mode restores.
        struct stat made {};
        const bool sameOwner = ::fstat(fd.Get(), &made) == 0 && made.st_uid == st.st_uid &&
                               made.st_gid == st.st_gid;
        if (!sameOwner && ::fchown(fd.Get(), st.st_uid, st.st_gid) != 0) {
          const int chownError = errno;
          ::unlinkat(dfd.Get(), temp.c_str(), 0);
          return chownError;
        }
        static_cast<void>(::fchmod(fd.Get(), st.st_mode & 07777));
      }
      opened->fd = fd.Release();
      opened->directory = dfd.Release();
      opened->tempName = std::move(temp);
      opened->tempPath = std::move(tempPath);
      opened->targetName = std::move(targetName);
      opened->replacing = replacing;
      return 0;
    }
    return EEXIST;
  }
}

bool WillReplace(const Replacement& target) { return target.replacing; }

int MoveIntoPlace(const Replacement& target) {
  if (::renameat(target.directory, target.tempName.c_str(), target.directory,
                 target.targetName.c_str()) != 0) {
    return errno;
  }
  return 0;
}

void RemoveTemporary(const Replacement& target) {
  ::unlinkat(target.directory, target.tempName.c_str(), 0);
}

}  // namespace plotvane::os
