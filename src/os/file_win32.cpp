// SPDX-License-Identifier: MIT
// The file calls through Win32. The descriptors are C runtime descriptors over Win32
// handles (_open_osfhandle); every operation goes to the handle itself. Errors are
// answered as the errno values the rest of the file layer speaks.
//
// Paths are ANSI texts, converted with the system's ANSI code page, made absolute and
// given the \\?\ form when they are long, so paths beyond MAX_PATH work.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "os/file_system.h"
#include "os/win32.h"

namespace plotvane::os {

namespace {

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
int OpenHandle(const std::wstring& path, DWORD access, DWORD disposition, int* osError) {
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

// Windows has no errno for it: a full quota reads as a full disk's error.
const int kQuotaExceeded = 0;

int OpenFileDescriptor(const char* path, FileAccess access, bool create, bool truncate, int* fd) {
  std::wstring wide;
  std::wstring full;
  int osError = 0;
  if (!Widen(path, &wide)) return EINVAL;
  if (wide.empty()) return ENOENT;
  if (!FullPath(wide, &full, &osError)) return osError;
  DWORD rights = GENERIC_READ;
  if (access == FileAccess::kReadWrite) {
    rights = GENERIC_READ | GENERIC_WRITE;
  } else if (access == FileAccess::kWrite) {
    rights = GENERIC_WRITE;
  }
  DWORD disposition = OPEN_EXISTING;
  if (create) disposition = truncate ? CREATE_ALWAYS : OPEN_ALWAYS;
  const int opened = OpenHandle(full, rights, disposition, &osError);
  if (opened < 0) return osError;
  *fd = opened;
  return 0;
}

int WriteSome(int fd, const void* data, std::size_t count, std::size_t* written) {
  DWORD moved = 0;
  *written = 0;
  if (::WriteFile(HandleOf(fd), data, static_cast<DWORD>(count), &moved, nullptr) == FALSE) {
    return LastErrno();
  }
  *written = moved;
  return 0;
}

int SyncDescriptor(int fd) {
  // Pipes and consoles cannot be flushed to a disk; that is not a failure.
  if (::GetFileType(HandleOf(fd)) != FILE_TYPE_DISK) return 0;
  if (::FlushFileBuffers(HandleOf(fd)) == FALSE) return LastErrno();
  return 0;
}

int CloseDescriptor(int fd) { return ::_close(fd) == 0 ? 0 : EIO; }

// The directory is held open while the temporary file exists; the names are full
// paths (UTF-8 of the wide paths).
int OpenReplacement(const char* path, Replacement* opened) {
  std::wstring wide;
  std::wstring full;
  int osError = 0;
  if (!Widen(path, &wide)) return EINVAL;
  if (!FullPath(wide, &full, &osError)) return osError;

  // A device (NUL, CON, a pipe \\.\pipe\name) is written directly: it cannot be
  // replaced, and probing a pipe would take one of its instances.
  const bool device = StartsWith(full, L"\\\\.\\");
  if (!device) {
    const DWORD attributes = ::GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD lastError = ::GetLastError();
      if (lastError != ERROR_FILE_NOT_FOUND) return ErrnoOf(lastError);
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return EISDIR;
    } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      // Truncating it would be refused, so replacing it is.
      return EACCES;
    } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A link to a file: the file it points at is replaced, not the link.
      HANDLE linked = ::CreateFileW(full.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (linked == INVALID_HANDLE_VALUE) return LastErrno();
      std::wstring resolved(32768, L'\0');
      const DWORD length = ::GetFinalPathNameByHandleW(
          linked, resolved.data(), static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
      const int resolveError = LastErrno();
      ::CloseHandle(linked);
      if (length == 0 || length >= resolved.size()) return resolveError;
      resolved.resize(length);
      full = resolved;
    }
  }
  if (device) {
    const int fd = OpenHandle(full, GENERIC_WRITE, OPEN_EXISTING, &osError);
    if (fd < 0) return osError;
    opened->fd = fd;
    return 0;
  }

  const std::size_t slash = full.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash + 1 == full.size()) return EISDIR;
  const std::wstring directory = full.substr(0, slash + 1);
  const std::wstring name = full.substr(slash + 1);
  HANDLE folder = ::CreateFileW(directory.c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return LastErrno();
  const int dfd = Adopt(folder);
  if (dfd < 0) return EMFILE;

  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring temp = directory + TemporaryName(name, attempt);
    HANDLE handle = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) continue;
    if (handle == INVALID_HANDLE_VALUE) {
      const int openError = LastErrno();
      ::_close(dfd);
      return openError;
    }
    const int fd = Adopt(handle);
    if (fd < 0) {
      ::DeleteFileW(temp.c_str());
      ::_close(dfd);
      return EMFILE;
    }
    // The names are made once the file exists: should that fail, the file goes again.
    try {
      opened->tempName = Narrow(temp);
      opened->tempPath = opened->tempName;
      opened->targetName = Narrow(full);
    } catch (...) {
      ::_close(fd);
      ::DeleteFileW(temp.c_str());
      ::_close(dfd);
      throw;
    }
    opened->fd = fd;
    opened->directory = dfd;
    return 0;
  }
  ::_close(dfd);
  return EEXIST;
}

// The target is asked again: another writer may have made or removed it meanwhile.
bool WillReplace(const Replacement& target) {
  return ::GetFileAttributesW(Widen8(target.targetName).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int MoveIntoPlace(const Replacement& target) {
  const std::wstring temp = Widen8(target.tempName);
  const std::wstring destination = Widen8(target.targetName);
  // The move gives the target the temporary file's attributes: the ones the user set
  // on the file it replaces are carried over first (the new content stays marked for
  // backup).
  const DWORD replaced = ::GetFileAttributesW(destination.c_str());
  if (replaced != INVALID_FILE_ATTRIBUTES && (replaced & kKeptAttributes) != 0 &&
      ::SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_ARCHIVE | (replaced & kKeptAttributes)) ==
          FALSE) {
    return LastErrno();
  }
  if (!MoveOver(temp, destination)) return LastErrno();
  return 0;
}

void RemoveTemporary(const Replacement& target) {
  ::DeleteFileW(Widen8(target.tempName).c_str());
}

}  // namespace plotvane::os
