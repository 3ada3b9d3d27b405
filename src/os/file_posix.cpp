// SPDX-License-Identifier: MIT
// The file layer over POSIX descriptors: opening, writing and syncing files, and the
// replacement of CAtomicFile, from the link walk to the rename. What every system
// shares is in file.cpp.
#include "framework/file.h"
#include "os/hooks.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/pidfd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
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

namespace plotvane {

namespace {

// One write(2) call moves at most this much; larger writes loop.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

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
// the write, and one that the write raised (it failed with EPIPE) is consumed before
// the caller's mask comes back. One that was pending before is left to its owner.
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

  void WriteFailedWithEpipe() { m_bRaised = true; }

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

// ---- CFileException ----------------------------------------------------------------

int CFileException::OsErrorToCause(int osError) {
  switch (osError) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return accessDenied;
    case EBADF: return invalidFile;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    case EIO: return hardIO;
    default: return genericException;
  }
}

// ---- CFile -------------------------------------------------------------------------

CFile::~CFile() {
  if (m_hFile >= 0) ::close(m_hFile);
}

bool CFile::Open(const char* fileName, unsigned flags, CFileException* error) {
  if (fileName == nullptr) return FailOpen(error, EINVAL, "");
  if (IsOpen()) Abort();
  int oflags = O_CLOEXEC;
  if ((flags & modeReadWrite) != 0) {
    oflags |= O_RDWR;
  } else if ((flags & modeWrite) != 0) {
    oflags |= O_WRONLY;
  } else {
    oflags |= O_RDONLY;
  }
  if ((flags & modeCreate) != 0) oflags |= O_CREAT | ((flags & modeNoTruncate) != 0 ? 0 : O_TRUNC);
  const int fd = ::open(fileName, oflags, 0666);
  if (fd < 0) return FailOpen(error, errno, fileName);
  m_hFile = fd;
  m_strFileName = CString(fileName);
  return true;
}

void CFile::WriteDescriptor(int fd, const void* buffer, std::size_t count) {
  int hookError = 0;
  std::size_t allowed = hooks::WriteAllowance(count, &hookError);
  if (fd < 0 && allowed > 0) Raise(EBADF);
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  std::size_t untilHook = hooks::WriteProgress(0);
  CSigpipeGuard sigpipe;
  while (allowed > 0) {
    const ssize_t n = ::write(fd, p, std::min({allowed, kMaxChunk, untilHook}));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) sigpipe.WriteFailedWithEpipe();
    if (n < 0) Raise(errno);
    // A write that moves nothing would loop for ever: report the device as full.
    if (n == 0) Raise(ENOSPC);
    p += n;
    allowed -= static_cast<std::size_t>(n);
    untilHook = hooks::WriteProgress(static_cast<std::size_t>(n));
  }
  if (hookError != 0) Raise(hookError);
}

void CFile::Flush() {
  FinishUnsynced();
  // Pipes, terminals and other devices cannot be synced; that is not a failure.
  if (::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS) Raise(errno);
}

void CFile::Close() {
  if (!IsOpen()) return;
  const int fd = m_hFile;
  m_hFile = -1;
  // After EINTR the descriptor is closed already on Linux.
  if (::close(fd) != 0 && errno != EINTR) Raise(errno);
}

void CFile::Abort() {
  if (!IsOpen()) return;
  ::close(m_hFile);
  m_hFile = -1;
}

// ---- CAtomicFile -------------------------------------------------------------------

bool CAtomicFile::Open(const char* fileName, unsigned flags, CFileException* error) {
  if ((flags & (modeCreate | modeWrite | modeReadWrite | modeNoTruncate)) !=
      (modeCreate | modeWrite)) {
    return CFile::Open(fileName, flags, error);
  }
  if (fileName == nullptr) return FailOpen(error, EINVAL, "");
  // As open(2) answers an empty path.
  if (*fileName == '\0') return FailOpen(error, ENOENT, fileName);
  Discard();
  m_bFailed = false;
  m_bReplacing = false;

  // Links are followed one at a time, to a descriptor, a file to replace or a name to
  // create: realpath would refuse a dangling link, and would resolve a descriptor to
  // the file behind it.
  std::string path = fileName;
  std::string directory;
  std::string name;
  for (int hop = 0;; ++hop) {
    if (hop > kMaxLinks) return FailOpen(error, ELOOP, fileName);
    SplitPath(path, &directory, &name);
    if (name.empty()) return FailOpen(error, EISDIR, fileName);
    CUniqueFd dfd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dfd.Get() < 0) return FailOpen(error, errno, fileName);
    if (const pid_t owner = DescriptorDirectoryOwner(dfd.Get(), directory); owner != 0) {
      const int fd = DuplicateWritableDescriptor(owner, name);
      if (fd < 0) return FailOpen(error, errno, fileName);
      m_hFile = fd;
      m_strFileName = CString(fileName);
      return true;
    }

    struct stat st {};
    if (::fstatat(dfd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) {
        // procfs reports no size for its links.
        const auto size = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX);
        std::string target(size + 1, '\0');
        const ssize_t length =
            ::readlinkat(dfd.Get(), name.c_str(), target.data(), target.size());
        if (length < 0) return FailOpen(error, errno, fileName);
        // A link that grew since it was measured is read again on the next pass.
        if (static_cast<std::size_t>(length) == target.size()) continue;
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : directory + "/" + target;
        continue;
      }
      if (S_ISDIR(st.st_mode)) return FailOpen(error, EISDIR, fileName);
      if (!S_ISREG(st.st_mode)) {
        const int fd = ::openat(dfd.Get(), name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return FailOpen(error, errno, fileName);
        m_hFile = fd;
        m_strFileName = CString(fileName);
        return true;
      }
      m_bReplacing = true;
    } else if (errno != ENOENT) {
      return FailOpen(error, errno, fileName);
    }

    if (m_bReplacing) {
      // Replacing a file is allowed only where truncating it would be, and only where
      // the new file can be its owner's as the old one was.
      if (::faccessat(dfd.Get(), name.c_str(), W_OK, AT_EACCESS) != 0) {
        return FailOpen(error, errno, fileName);
      }
      struct stat dir {};
      if (::fstat(dfd.Get(), &dir) != 0) return FailOpen(error, errno, fileName);
      const uid_t self = ::geteuid();
      if ((dir.st_mode & S_ISVTX) != 0 && self != 0 && self != st.st_uid && self != dir.st_uid) {
        return FailOpen(error, EPERM, fileName);
      }
    }

    // Every name is made before a file exists: an allocation that fails then cannot
    // leave a temporary file behind.
    CString targetName(name);
    CString openedName(fileName);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      const std::string temp = TemporaryName(name, attempt);
      CString tempName(temp);
      CString tempPath(directory + "/" + temp);
      // Mode 0666 here: the kernel takes the umask off, as for any created file.
      CUniqueFd fd(::openat(dfd.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            0666));
      if (fd.Get() < 0 && errno == EEXIST) continue;
      if (fd.Get() < 0) return FailOpen(error, errno, fileName);
      if (m_bReplacing) {
        // The owner first: a change of owner may clear the set-id bits the mode restores.
        struct stat made {};
        const bool sameOwner = ::fstat(fd.Get(), &made) == 0 && made.st_uid == st.st_uid &&
                               made.st_gid == st.st_gid;
        if (!sameOwner && ::fchown(fd.Get(), st.st_uid, st.st_gid) != 0) {
          const int chownError = errno;
          ::unlinkat(dfd.Get(), temp.c_str(), 0);
          return FailOpen(error, chownError, fileName);
        }
        static_cast<void>(::fchmod(fd.Get(), st.st_mode & 07777));
      }
      m_hFile = fd.Release();
      m_hDirectory = dfd.Release();
      m_strTempName = std::move(tempName);
      m_strTempPath = std::move(tempPath);
      m_strTargetName = std::move(targetName);
      m_strFileName = std::move(openedName);
      return true;
    }
    return FailOpen(error, EEXIST, fileName);
  }
}

void CAtomicFile::Close() {
  if (!IsOpen()) return;
  if (IsDirect()) {
    CFile::Close();
    return;
  }
  if (m_bFailed) {
    Discard();
    Raise(EIO);
  }
  try {
    // Only a replacement is synced: a crash after the rename must not leave a path
    // that held a whole picture with a partial one. The rename itself is atomic
    // without a sync of the directory: after a crash the path holds the old or the new
    // picture, each whole.
    if (m_bReplacing) {
      Flush();
    } else {
      FinishUnsynced();
    }
    CFile::Close();
    if (::renameat(m_hDirectory, m_strTempName.c_str(), m_hDirectory, m_strTargetName.c_str()) !=
        0) {
      Raise(errno);
    }
  } catch (...) {
    m_bFailed = true;
    Discard();
    throw;
  }
  ::close(m_hDirectory);
  m_hDirectory = -1;
  m_strTempName = CString();
  m_strTempPath = CString();
}

void CAtomicFile::Discard() {
  CFile::Abort();
  if (m_hDirectory >= 0) {
    if (!m_strTempName.IsEmpty()) ::unlinkat(m_hDirectory, m_strTempName.c_str(), 0);
    ::close(m_hDirectory);
    m_hDirectory = -1;
  }
  m_strTempName = CString();
  m_strTempPath = CString();
}

}  // namespace plotvane
