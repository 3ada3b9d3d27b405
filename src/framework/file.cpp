// SPDX-License-Identifier: MIT
// The parts of the file layer every system shares: the exception's causes and texts,
// the memory file, and what CFile and CAtomicFile do above the system's calls
// (os/file_system.h): the write loop and its hooks, finishing, closing, and the steps
// of a replacement.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "framework/file.h"
#include "os/hooks.h"

namespace plotvane {

// ---- CFileException ----------------------------------------------------------------

int CFileException::OsErrorToCause(int osError) {
  if (osError != 0 && osError == os::kQuotaExceeded) return diskFull;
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
  if (m_hFile >= 0) static_cast<void>(os::CloseDescriptor(m_hFile));
}

bool CFile::Open(const char* fileName, unsigned flags, CFileException* error) {
  if (fileName == nullptr) return FailOpen(error, EINVAL, "");
  if (IsOpen()) Abort();
  os::FileAccess access = os::FileAccess::kRead;
  if ((flags & modeReadWrite) != 0) {
    access = os::FileAccess::kReadWrite;
  } else if ((flags & modeWrite) != 0) {
    access = os::FileAccess::kWrite;
  }
  const bool create = (flags & modeCreate) != 0;
  const bool truncate = create && (flags & modeNoTruncate) == 0;
  int fd = -1;
  if (const int osError = os::OpenFileDescriptor(fileName, access, create, truncate, &fd);
      osError != 0) {
    return FailOpen(error, osError, fileName);
  }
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
    std::size_t written = 0;
    const std::size_t chunk = std::min({allowed, os::kMaxWrite, untilHook});
    if (const int osError = os::WriteSome(fd, p, chunk, &written); osError != 0) Raise(osError);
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
  if (const int osError = os::SyncDescriptor(m_hFile); osError != 0) Raise(osError);
}

void CFile::Close() {
  if (!IsOpen()) return;
  const int fd = m_hFile;
  m_hFile = -1;
  const int closeError = os::CloseDescriptor(fd);
  // Closing finishes a file that was not flushed first.
  if (const int hookError = hooks::FinishFile(); hookError != 0) Raise(hookError);
  if (closeError != 0) Raise(closeError);
}

void CFile::Abort() {
  if (!IsOpen()) return;
  static_cast<void>(os::CloseDescriptor(m_hFile));
  m_hFile = -1;
}

bool CFile::FailOpen(CFileException* error, int osError, const char* fileName) {
  if (error != nullptr) {
    error->m_cause = CFileException::OsErrorToCause(osError);
    error->m_lOsError = osError;
    error->m_strFileName = CString(fileName);
  }
  return false;
}

void CFile::Raise(int osError) const {
  throw CFileException(CFileException::OsErrorToCause(osError), osError, m_strFileName);
}

void CFile::Write(const void* buffer, std::size_t count) { WriteDescriptor(m_hFile, buffer, count); }

void CFile::FinishUnsynced() {
  if (!IsOpen()) Raise(EBADF);
  if (const int hookError = hooks::FinishFile(); hookError != 0) Raise(hookError);
}

// ---- CMemFile ----------------------------------------------------------------------

bool CMemFile::Open(const char* fileName, unsigned /*flags*/, CFileException* /*error*/) {
  m_aData.clear();
  m_strFileName = CString(fileName);
  return true;
}

void CMemFile::Write(const void* buffer, std::size_t count) {
  int hookError = 0;
  const std::size_t allowed = hooks::WriteAllowance(count, &hookError);
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  m_aData.insert(m_aData.end(), p, p + allowed);
  if (hookError != 0) Raise(hookError);
}

// ---- CAtomicFile -------------------------------------------------------------------

CAtomicFile::~CAtomicFile() { Discard(); }

bool CAtomicFile::Open(const char* fileName, unsigned flags, CFileException* error) {
  if ((flags & (modeCreate | modeWrite | modeReadWrite | modeNoTruncate)) !=
      (modeCreate | modeWrite)) {
    return CFile::Open(fileName, flags, error);
  }
  if (fileName == nullptr) return FailOpen(error, EINVAL, "");
  // As opening an empty path answers.
  if (*fileName == '\0') return FailOpen(error, ENOENT, fileName);
  Discard();
  m_bFailed = false;
  // Every text is made before a file exists: an allocation that fails then cannot
  // leave a temporary file behind.
  CString openedName(fileName);
  os::Replacement opened;
  if (const int osError = os::OpenReplacement(fileName, &opened); osError != 0) {
    return FailOpen(error, osError, fileName);
  }
  m_hFile = std::exchange(opened.fd, -1);
  m_strFileName = std::move(openedName);
  if (opened.directory >= 0) {
    m_strTempPath = CString(std::move(opened.tempPath));
    m_target = std::move(opened);
  }
  return true;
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
    // Only a replacement is synced: a crash after the move must not leave a path that
    // held a whole picture with a partial one, while a new file lost in a crash takes
    // nothing older with it. The move itself is atomic without a sync of the
    // directory: after a crash the path holds the old or the new picture, each whole.
    if (os::WillReplace(m_target)) {
      Flush();
    } else {
      FinishUnsynced();
    }
    CFile::Close();
    if (const int osError = os::MoveIntoPlace(m_target); osError != 0) Raise(osError);
  } catch (...) {
    m_bFailed = true;
    Discard();
    throw;
  }
  static_cast<void>(os::CloseDescriptor(m_target.directory));
  m_target = os::Replacement{};
  m_strTempPath = CString();
}

void CAtomicFile::Discard() {
  CFile::Abort();
  if (m_target.directory >= 0) {
    if (!m_target.tempName.empty()) os::RemoveTemporary(m_target);
    static_cast<void>(os::CloseDescriptor(m_target.directory));
  }
  m_target = os::Replacement{};
  m_strTempPath = CString();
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

void CAtomicFile::Abort() { Discard(); }

}  // namespace plotvane
