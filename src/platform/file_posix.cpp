#include "platform/file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

namespace plotvane {

namespace {

// Per thread and only set by tests.
thread_local ScriptedWriteFailure* t_pScriptedWrite = nullptr;
thread_local ScriptedWriteAction* t_pScriptedAction = nullptr;

// One write(2) call moves at most this much; larger writes loop.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

// Fills `error` (when given) for a failed open.
bool FailOpen(CFileException* error, int osError, const char* fileName) {
  if (error != nullptr) {
    error->m_cause = CFileException::OsErrorToCause(osError);
    error->m_lOsError = osError;
    error->m_strFileName = CString(fileName);
  }
  return false;
}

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

const char* CFileException::what() const noexcept {
  switch (m_cause) {
    case fileNotFound: return "file not found";
    case badPath: return "bad path";
    case tooManyOpenFiles: return "too many open files";
    case accessDenied: return "access denied";
    case invalidFile: return "invalid file";
    case diskFull: return "disk full";
    case hardIO: return "input/output error";
    case none: return "no error";
    default: return "file error";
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

void CFile::Raise(int osError) const {
  throw CFileException(CFileException::OsErrorToCause(osError), osError, m_strFileName);
}

std::size_t CFile::TakeScriptedAllowance(std::size_t count, int* scriptedError) {
  *scriptedError = 0;
  ScriptedWriteFailure* script = t_pScriptedWrite;
  if (script == nullptr) return count;
  const std::uint64_t left =
      script->m_nWritten >= script->m_nAllowed ? 0 : script->m_nAllowed - script->m_nWritten;
  std::size_t allowed = count;
  if (count > left) {
    allowed = static_cast<std::size_t>(left);
    *scriptedError = script->m_nOsError;
  }
  script->m_nWritten += allowed;
  return allowed;
}

void CFile::WriteDescriptor(int fd, const void* buffer, std::size_t count) {
  int scriptedError = 0;
  std::size_t allowed = TakeScriptedAllowance(count, &scriptedError);
  if (fd < 0 && allowed > 0) Raise(EBADF);
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  std::size_t untilAction =
      t_pScriptedAction != nullptr ? t_pScriptedAction->Advance(0) : kMaxChunk;
  while (allowed > 0) {
    const ssize_t n = ::write(fd, p, std::min({allowed, kMaxChunk, untilAction}));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Raise(errno);
    // A write that moves nothing would loop for ever: report the device as full.
    if (n == 0) Raise(ENOSPC);
    p += n;
    allowed -= static_cast<std::size_t>(n);
    if (t_pScriptedAction != nullptr) {
      untilAction = t_pScriptedAction->Advance(static_cast<std::size_t>(n));
    }
  }
  if (scriptedError != 0) Raise(scriptedError);
}

void CFile::Write(const void* buffer, std::size_t count) { WriteDescriptor(m_hFile, buffer, count); }

void CFile::Flush() {
  if (!IsOpen()) Raise(EBADF);
  if (const ScriptedWriteFailure* script = t_pScriptedWrite;
      script != nullptr && script->m_bFailFinish) {
    Raise(script->m_nOsError);
  }
  if (t_pScriptedAction != nullptr) t_pScriptedAction->Finish();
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

// ---- CMemFile ----------------------------------------------------------------------

bool CMemFile::Open(const char* fileName, unsigned /*flags*/, CFileException* /*error*/) {
  m_aData.clear();
  m_strFileName = CString(fileName);
  return true;
}

void CMemFile::Write(const void* buffer, std::size_t count) {
  int scriptedError = 0;
  const std::size_t allowed = TakeScriptedAllowance(count, &scriptedError);
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  m_aData.insert(m_aData.end(), p, p + allowed);
  if (scriptedError != 0) Raise(scriptedError);
}

// ---- CAtomicFile -------------------------------------------------------------------

CAtomicFile::~CAtomicFile() { Discard(); }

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

  std::string path = fileName;
  std::string directory;
  std::string name;
  // A link to a regular file is followed once, so that the file it names is replaced.
  for (int pass = 0;; ++pass) {
    SplitPath(path, &directory, &name);
    if (name.empty()) return FailOpen(error, EISDIR, fileName);
    const int dfd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return FailOpen(error, errno, fileName);

    struct stat st {};
    bool direct = false;
    bool replacing = false;
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      replacing = S_ISREG(st.st_mode);
      if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        const bool resolves = ::fstatat(dfd, name.c_str(), &target, 0) == 0;
        if (resolves && S_ISDIR(target.st_mode)) {
          ::close(dfd);
          return FailOpen(error, EISDIR, fileName);
        }
        if (resolves && S_ISREG(target.st_mode) && pass == 0) {
          char* resolved = ::realpath(path.c_str(), nullptr);
          const int realpathError = errno;
          ::close(dfd);
          if (resolved == nullptr) return FailOpen(error, realpathError, fileName);
          path = resolved;
          std::free(resolved);
          continue;
        }
        // A dangling link or one to a device: written through, as a plain create would.
        direct = true;
      } else if (S_ISDIR(st.st_mode)) {
        ::close(dfd);
        return FailOpen(error, EISDIR, fileName);
      } else if (!S_ISREG(st.st_mode)) {
        direct = true;
      }
    } else if (errno != ENOENT) {
      const int statError = errno;
      ::close(dfd);
      return FailOpen(error, statError, fileName);
    }

    if (direct) {
      const int fd = ::openat(dfd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      const int openError = errno;
      ::close(dfd);
      if (fd < 0) return FailOpen(error, openError, fileName);
      m_hFile = fd;
      m_strFileName = CString(fileName);
      return true;
    }

    // Replacing a file is allowed only where truncating it would be, and the new file
    // keeps the old one's permissions (and, where the system lets us, its owner).
    if (replacing && ::faccessat(dfd, name.c_str(), W_OK, AT_EACCESS) != 0) {
      const int accessError = errno;
      ::close(dfd);
      return FailOpen(error, accessError, fileName);
    }

    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      const std::string temp = TemporaryName(name, attempt);
      // Mode 0666 here: the kernel takes the umask off, as for any created file.
      const int fd =
          ::openat(dfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) {
        const int openError = errno;
        ::close(dfd);
        return FailOpen(error, openError, fileName);
      }
      if (replacing) {
        // The owner first: a change of owner may clear the set-id bits the mode restores.
        static_cast<void>(::fchown(fd, st.st_uid, st.st_gid));
        static_cast<void>(::fchmod(fd, st.st_mode & 07777));
      }
      m_hFile = fd;
      m_hDirectory = dfd;
      m_strTempName = CString(temp);
      m_strTempPath = CString(directory + "/" + temp);
      m_strTargetName = CString(name);
      m_strFileName = CString(fileName);
      return true;
    }
    ::close(dfd);
    return FailOpen(error, EEXIST, fileName);
  }
}

void CAtomicFile::Write(const void* buffer, std::size_t count) {
  if (m_bFailed) Raise(EIO);
  try {
    CFile::Write(buffer, count);
  } catch (...) {
    m_bFailed = true;
    throw;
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
    Flush();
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
  // The new name is durable once the directory is synced; a failure here cannot undo
  // the replacement any more, so it is not reported.
  ::fsync(m_hDirectory);
  ::close(m_hDirectory);
  m_hDirectory = -1;
  m_strTempName = CString();
  m_strTempPath = CString();
}

void CAtomicFile::Abort() { Discard(); }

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

// ---- ScriptedWriteFailure ----------------------------------------------------------

ScriptedWriteFailure::ScriptedWriteFailure(std::uint64_t bytes, int osError, bool failFinish)
    : m_pPrevious(t_pScriptedWrite), m_nAllowed(bytes), m_nOsError(osError),
      m_bFailFinish(failFinish) {
  t_pScriptedWrite = this;
}

ScriptedWriteFailure::~ScriptedWriteFailure() { t_pScriptedWrite = m_pPrevious; }

// ---- ScriptedWriteAction -----------------------------------------------------------

ScriptedWriteAction::ScriptedWriteAction(std::uint64_t bytes, std::function<void()> action)
    : m_pPrevious(t_pScriptedAction), m_nMark(bytes), m_action(std::move(action)) {
  t_pScriptedAction = this;
}

ScriptedWriteAction::~ScriptedWriteAction() { t_pScriptedAction = m_pPrevious; }

std::size_t ScriptedWriteAction::Advance(std::size_t written) {
  m_nWritten += written;
  if (m_bRan) return kMaxChunk;
  if (m_nWritten < m_nMark) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(m_nMark - m_nWritten, kMaxChunk));
  }
  Finish();
  return kMaxChunk;
}

void ScriptedWriteAction::Finish() {
  if (m_bRan) return;
  m_bRan = true;
  m_action();
}

}  // namespace plotvane
