// SPDX-License-Identifier: MIT
// Files through Win32. The descriptors of file.h are C runtime descriptors over Win32
// handles (_open_osfhandle); every operation goes to the handle itself. Errors are
// kept as the errno values the rest of the file layer speaks.
//
// Paths are ANSI texts, converted with the system's ANSI code page, made absolute and
// given the \\?\ form when they are long, so paths beyond MAX_PATH work.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "framework/file.h"
#include "os/hooks.h"
#include "os/win32.h"

namespace plotvane {

namespace {

// One WriteFile call moves at most this much; larger writes loop.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

// What a replaced file keeps of its attributes (a read-only one is not replaced).
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Paths from this length on take the \\?\ form (a directory's limit is MAX_PATH - 12).
constexpr std::size_t kLongPath = MAX_PATH - 12;

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_NOT_READY: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED: return EACCES;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    default: return EIO;
  }
}

int LastErrno() { return ErrnoOf(::GetLastError()); }

// Wide text of an ANSI path; false when it is not text of the ANSI code page.
bool Widen(const char* text, std::wstring* wide) {
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return false;
  wide->assign(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide->data(), length);
  wide->pop_back();  // the terminating NUL
  return true;
}

// The names kept in CString members are UTF-8 of the wide path.
std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(),
                        length, nullptr, nullptr);
  return narrow;
}

std::wstring Widen8(const std::string& narrow) {
  if (narrow.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, narrow.data(),
                                           static_cast<int>(narrow.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, narrow.data(), static_cast<int>(narrow.size()), wide.data(),
                        length);
  return wide;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The absolute form of `path`, with the \\?\ prefix when it is long; false (and the
// errno in *osError) when the path cannot be made absolute.
bool FullPath(const std::wstring& path, std::wstring* full, int* osError) {
  if (StartsWith(path, L"\\\\?\\")) {
    *full = path;
    return true;
  }
  DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  for (int attempt = 0; attempt < 3 && size > 0; ++attempt) {
    full->assign(size, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), size, full->data(), nullptr);
    if (written == 0) break;
    if (written < size) {
      full->resize(written);
      if (full->size() >= kLongPath && !StartsWith(*full, L"\\\\.\\")) {
        *full = StartsWith(*full, L"\\\\") ? L"\\\\?\\UNC\\" + full->substr(2) : L"\\\\?\\" + *full;
      }
      return true;
    }
    size = written;
  }
  *osError = size == 0 ? LastErrno() : ENAMETOOLONG;
  return false;
}

// A descriptor over `handle`, which it then owns; -1 (and the handle closed) when
// the runtime has no descriptor left.
int Adopt(HANDLE handle) {
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

// A descriptor for `path` opened by CreateFileW, shared for reading and writing; -1
// with the errno in *osError on failure.
int OpenDescriptor(const std::wstring& path, DWORD access, DWORD disposition, int* osError) {
  HANDLE handle = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *osError = LastErrno();
    return -1;
  }
  const int fd = Adopt(handle);
  if (fd < 0) *osError = EMFILE;
  return fd;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// A name for the temporary file beside the target: a hidden-looking prefix of the
// target's name (so that a file left by a power loss says what it was) and letters
// that make collisions rare; CREATE_NEW makes the name unique.
std::wstring TemporaryName(const std::wstring& name, unsigned attempt) {
  static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  LARGE_INTEGER counter{};
  ::QueryPerformanceCounter(&counter);
  std::uint64_t mix = static_cast<std::uint64_t>(counter.QuadPart) ^
                      (static_cast<std::uint64_t>(::GetCurrentThreadId()) << 32) ^
                      (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 48) ^ attempt;
  std::wstring temp = L"." + name.substr(0, 64) + L".";
  for (int i = 0; i < 12; ++i) {
    mix = mix * 6364136223846793005u + 1442695040888963407u;
    temp += kLetters[(mix >> 56) % (sizeof kLetters / sizeof kLetters[0] - 1)];
  }
  return temp + L".tmp";
}

// Moves the temporary file over the target. While another thread or process replaces
// or reads the same target, Windows refuses the move for a moment (access denied,
// sharing violation), where a POSIX rename would simply win or lose the race: such a
// refusal is tried again for up to about a second before it counts.
bool MoveOver(const std::wstring& temp, const std::wstring& target) {
  for (DWORD wait = 1;; wait *= 2) {
    if (::MoveFileExW(temp.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE) {
      return true;
    }
    const DWORD error = ::GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || wait > 512) {
      ::SetLastError(error);
      return false;
    }
    ::Sleep(wait);
  }
}

}  // namespace

// ---- CFileException ----------------------------------------------------------------

int CFileException::OsErrorToCause(int osError) {
  switch (osError) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return accessDenied;
    case EBADF: return invalidFile;
    case ENOSPC:
    case EFBIG: return diskFull;
    case EIO: return hardIO;
    default: return genericException;
  }
}

// ---- CFile -------------------------------------------------------------------------

CFile::~CFile() {
  if (m_hFile >= 0) ::_close(m_hFile);
}

bool CFile::Open(const char* fileName, unsigned flags, CFileException* error) {
  if (fileName == nullptr) return FailOpen(error, EINVAL, "");
  if (IsOpen()) Abort();
  std::wstring wide;
  std::wstring full;
  int osError = 0;
  if (!Widen(fileName, &wide)) return FailOpen(error, EINVAL, fileName);
  if (wide.empty()) return FailOpen(error, ENOENT, fileName);
  if (!FullPath(wide, &full, &osError)) return FailOpen(error, osError, fileName);
  DWORD access = GENERIC_READ;
  if ((flags & modeReadWrite) != 0) {
    access = GENERIC_READ | GENERIC_WRITE;
  } else if ((flags & modeWrite) != 0) {
    access = GENERIC_WRITE;
  }
  DWORD disposition = OPEN_EXISTING;
  if ((flags & modeCreate) != 0) {
    disposition = (flags & modeNoTruncate) != 0 ? OPEN_ALWAYS : CREATE_ALWAYS;
  }
  const int fd = OpenDescriptor(full, access, disposition, &osError);
  if (fd < 0) return FailOpen(error, osError, fileName);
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
  while (allowed > 0) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min({allowed, kMaxChunk, untilHook}));
    if (::WriteFile(HandleOf(fd), p, chunk, &written, nullptr) == FALSE) Raise(LastErrno());
    // A write that moves nothing would loop for ever: report the device as full.
    if (written == 0) Raise(ENOSPC);
    p += written;
    allowed -= written;
    untilHook = hooks::WriteProgress(written);
  }
  if (hookError != 0) Raise(hookError);
}

void CFile::Flush() {
  FinishUnsynced();
  // Pipes and consoles cannot be flushed to a disk; that is not a failure.
  if (::GetFileType(HandleOf(m_hFile)) != FILE_TYPE_DISK) return;
  if (::FlushFileBuffers(HandleOf(m_hFile)) == FALSE) Raise(LastErrno());
}

void CFile::Close() {
  if (!IsOpen()) return;
  const int fd = m_hFile;
  m_hFile = -1;
  const int closed = ::_close(fd);
  // A file that is not flushed first is finished here.
  if (const int hookError = hooks::FinishFile(); hookError != 0) Raise(hookError);
  if (closed != 0) Raise(EIO);
}

void CFile::Abort() {
  if (!IsOpen()) return;
  ::_close(m_hFile);
  m_hFile = -1;
}

// ---- CAtomicFile -------------------------------------------------------------------
//
// m_hDirectory holds the target's directory open while a temporary file exists;
// m_strTempName and m_strTargetName are the full paths (UTF-8 of the wide paths).

bool CAtomicFile::Open(const char* fileName, unsigned flags, CFileException* error) {
  if ((flags & (modeCreate | modeWrite | modeReadWrite | modeNoTruncate)) !=
      (modeCreate | modeWrite)) {
    return CFile::Open(fileName, flags, error);
  }
  if (fileName == nullptr) return FailOpen(error, EINVAL, "");
  if (*fileName == '\0') return FailOpen(error, ENOENT, fileName);
  Discard();
  m_bFailed = false;

  std::wstring wide;
  std::wstring full;
  int osError = 0;
  if (!Widen(fileName, &wide)) return FailOpen(error, EINVAL, fileName);
  if (!FullPath(wide, &full, &osError)) return FailOpen(error, osError, fileName);

  // A device (NUL, CON, a pipe \\.\pipe\name) is written directly: it cannot be
  // replaced, and probing a pipe would take one of its instances.
  const bool device = StartsWith(full, L"\\\\.\\");
  if (!device) {
    const DWORD attributes = ::GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD lastError = ::GetLastError();
      if (lastError != ERROR_FILE_NOT_FOUND) return FailOpen(error, ErrnoOf(lastError), fileName);
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return FailOpen(error, EISDIR, fileName);
    } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      // Truncating it would be refused, so replacing it is.
      return FailOpen(error, EACCES, fileName);
    } else {
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // A link to a file: the file it points at is replaced, not the link.
        HANDLE linked = ::CreateFileW(full.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (linked == INVALID_HANDLE_VALUE) return FailOpen(error, LastErrno(), fileName);
        std::wstring resolved(32768, L'\0');
        const DWORD length = ::GetFinalPathNameByHandleW(
            linked, resolved.data(), static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
        const int resolveError = LastErrno();
        ::CloseHandle(linked);
        if (length == 0 || length >= resolved.size()) {
          return FailOpen(error, resolveError, fileName);
        }
        resolved.resize(length);
        full = resolved;
      }
    }
  }
  if (device) {
    const int fd = OpenDescriptor(full, GENERIC_WRITE, OPEN_EXISTING, &osError);
    if (fd < 0) return FailOpen(error, osError, fileName);
    m_hFile = fd;
    m_strFileName = CString(fileName);
    return true;
  }

  const std::size_t slash = full.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash + 1 == full.size()) {
    return FailOpen(error, EISDIR, fileName);
  }
  const std::wstring directory = full.substr(0, slash + 1);
  const std::wstring name = full.substr(slash + 1);
  HANDLE folder = ::CreateFileW(directory.c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return FailOpen(error, LastErrno(), fileName);
  const int dfd = Adopt(folder);
  if (dfd < 0) return FailOpen(error, EMFILE, fileName);

  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring temp = directory + TemporaryName(name, attempt);
    HANDLE handle = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) continue;
    if (handle == INVALID_HANDLE_VALUE) {
      const int openError = LastErrno();
      ::_close(dfd);
      return FailOpen(error, openError, fileName);
    }
    const int fd = Adopt(handle);
    if (fd < 0) {
      ::DeleteFileW(temp.c_str());
      ::_close(dfd);
      return FailOpen(error, EMFILE, fileName);
    }
    m_hFile = fd;
    m_hDirectory = dfd;
    m_strTempName = CString(Narrow(temp));
    m_strTempPath = m_strTempName;
    m_strTargetName = CString(Narrow(full));
    m_strFileName = CString(fileName);
    return true;
  }
  ::_close(dfd);
  return FailOpen(error, EEXIST, fileName);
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
    const std::wstring temp = Widen8(m_strTempName.str());
    const std::wstring target = Widen8(m_strTargetName.str());
    // Only a file that replaces another needs its bytes on the disk before the move:
    // a new file lost in a crash takes nothing older with it.
    const DWORD replaced = ::GetFileAttributesW(target.c_str());
    if (replaced != INVALID_FILE_ATTRIBUTES) Flush();
    CFile::Close();
    // The move gives the target the temporary file's attributes: the ones the user
    // set on the file it replaces are carried over first (the new content stays
    // marked for backup).
    if (replaced != INVALID_FILE_ATTRIBUTES && (replaced & kKeptAttributes) != 0 &&
        ::SetFileAttributesW(temp.c_str(),
                             FILE_ATTRIBUTE_ARCHIVE | (replaced & kKeptAttributes)) == FALSE) {
      Raise(LastErrno());
    }
    if (!MoveOver(temp, target)) Raise(LastErrno());
  } catch (...) {
    m_bFailed = true;
    Discard();
    throw;
  }
  ::_close(m_hDirectory);
  m_hDirectory = -1;
  m_strTempName = CString();
  m_strTempPath = CString();
}

void CAtomicFile::Discard() {
  CFile::Abort();
  if (m_hDirectory >= 0) {
    if (!m_strTempName.IsEmpty()) ::DeleteFileW(Widen8(m_strTempName.str()).c_str());
    ::_close(m_hDirectory);
    m_hDirectory = -1;
  }
  m_strTempName = CString();
  m_strTempPath = CString();
}

}  // namespace plotvane
