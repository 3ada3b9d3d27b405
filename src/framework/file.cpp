// SPDX-License-Identifier: MIT
// The parts of the file layer every system shares: the exception's texts, the
// memory file, and what CFile and CAtomicFile do above the system's calls.
#include <cerrno>
#include <cstdint>

#include "framework/file.h"
#include "os/hooks.h"

namespace plotvane {

// ---- CFileException ----------------------------------------------------------------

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
