// SPDX-License-Identifier: MIT
// Files as the chart writes them: CFile over the system's file handle, CMemFile in
// memory, and CAtomicFile, which replaces its target only with a complete new file.
// What every system shares is in file.cpp; the system's calls beneath it are
// os/file_system.h's.
//
// Failure contract: Open answers false (filling the optional exception object);
// Write, Flush and Close raise CFileException. After a failed write a CAtomicFile
// never replaces its target, whatever the caller does next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "framework/cstring.h"
#include "os/file_system.h"

namespace plotvane {

class CFileException : public std::exception {
 public:
  enum Cause {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };

  CFileException() = default;
  CFileException(int cause, int osError, const CString& fileName)
      : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

  // The cause that best describes an errno value.
  static int OsErrorToCause(int osError);

  const char* what() const noexcept override;

  int m_cause = none;
  int m_lOsError = 0;  // errno, 0 when none
  CString m_strFileName;
};

class CFile {
 public:
  // Open modes; modeCreate | modeWrite (0x1001) creates the file or truncates it.
  static constexpr unsigned modeRead = 0x0000;
  static constexpr unsigned modeWrite = 0x0001;
  static constexpr unsigned modeReadWrite = 0x0002;
  static constexpr unsigned modeCreate = 0x1000;
  static constexpr unsigned modeNoTruncate = 0x2000;

  CFile() = default;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  // Closes the file if still open, ignoring errors.
  virtual ~CFile();

  virtual bool Open(const char* fileName, unsigned flags, CFileException* error = nullptr);
  // Writes all `count` bytes or raises CFileException.
  virtual void Write(const void* buffer, std::size_t count);
  // Makes the written bytes durable (fsync) or raises CFileException.
  virtual void Flush();
  // Closes the file, raising CFileException when closing reports an error.
  virtual void Close();
  // Closes without reporting errors.
  virtual void Abort();

  bool IsOpen() const { return m_hFile >= 0; }
  const CString& GetFilePath() const { return m_strFileName; }

 protected:
  // Fills `error` (when given) for a failed open; answers false.
  static bool FailOpen(CFileException* error, int osError, const char* fileName);
  // Writes through the descriptor as far as the write hooks allow (os/hooks.h).
  void WriteDescriptor(int fd, const void* buffer, std::size_t count);
  // What finishing a file does short of the sync: the finish hook. Raises
  // CFileException.
  void FinishUnsynced();
  [[noreturn]] void Raise(int osError) const;

  int m_hFile = -1;
  CString m_strFileName;
};

// A file held in memory: every write is appended to Data().
class CMemFile : public CFile {
 public:
  CMemFile() = default;
  bool Open(const char* fileName, unsigned flags, CFileException* error = nullptr) override;
  void Write(const void* buffer, std::size_t count) override;
  void Flush() override {}
  void Close() override {}
  void Abort() override {}

  const std::vector<std::uint8_t>& Data() const { return m_aData; }

 private:
  std::vector<std::uint8_t> m_aData;
};

// Created with modeCreate | modeWrite, a CAtomicFile writes a new file beside its
// target (same directory, unique name, mode 0666 less the umask) and Close moves it
// over the target once it is complete. Until then the target is untouched, and a file
// that is destroyed, aborted or failed without a successful Close leaves no trace.
// A file that replaces an existing one is synced before the rename; a new file is not
// (a crash can only lose a file that never existed), and the directory never is.
//
// Symbolic links are followed to the file they name, which is then replaced or, when
// missing (a dangling link), created the same way. A replaced file keeps its mode and
// owner; where the owner cannot be kept (another user's file, or a sticky directory
// that forbids the rename) Open refuses with EPERM and the file stays as it was.
//
// A path that resolves into a process's descriptor directory (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N, /proc/PID/fd/N) names an open descriptor: a duplicate of it is
// written as it is, at its offset and with its flags, and the file behind it is never
// truncated, replaced or reopened. Any other target that is not a regular file (a
// FIFO, a terminal, /dev/null) is written directly, since renaming over it would
// replace the device. A path naming a directory cannot be opened.
class CAtomicFile : public CFile {
 public:
  CAtomicFile() = default;
  ~CAtomicFile() override;

  bool Open(const char* fileName, unsigned flags, CFileException* error = nullptr) override;
  void Write(const void* buffer, std::size_t count) override;
  void Close() override;
  void Abort() override;

  // True when the file is written directly to its target (no replacement).
  bool IsDirect() const { return IsOpen() && m_strTempPath.IsEmpty(); }
  // The path of the temporary file while one exists, empty otherwise: what a command
  // removes when it is interrupted. The text stays in place until the next Open,
  // Close or Abort.
  const CString& GetTempPath() const { return m_strTempPath; }

 private:
  void Discard();

  os::Replacement m_target;  // the temporary file and its target, while one exists
  CString m_strTempPath;     // the temporary file's path, while one exists
  bool m_bFailed = false;
};

}  // namespace plotvane
