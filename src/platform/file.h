// Files as the chart writes them: CFile over the system's file handle (POSIX in
// file_posix.cpp), CMemFile in memory, and CAtomicFile, which replaces its target only
// with a complete new file.
//
// Failure contract: Open answers false (filling the optional exception object);
// Write, Flush and Close raise CFileException. After a failed write a CAtomicFile
// never replaces its target, whatever the caller does next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include "platform/cstring.h"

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
  // How many of `count` bytes a ScriptedWriteFailure of this thread lets through;
  // sets *scriptedError to the error to raise after them (0: none).
  static std::size_t TakeScriptedAllowance(std::size_t count, int* scriptedError);
  // Writes through the descriptor, honouring a ScriptedWriteFailure of this thread.
  void WriteDescriptor(int fd, const void* buffer, std::size_t count);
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
// over the target once it is complete and synced. Until then the target is untouched,
// and a file that is destroyed, aborted or failed without a successful Close leaves
// no trace.
//
// A target that exists and is not a regular file (a FIFO, a terminal, /dev/null) is
// written directly, since renaming over it would replace the device. A symbolic link
// to a regular file replaces the file it points at, not the link. A path naming a
// directory cannot be opened.
class CAtomicFile : public CFile {
 public:
  CAtomicFile() = default;
  ~CAtomicFile() override;

  bool Open(const char* fileName, unsigned flags, CFileException* error = nullptr) override;
  void Write(const void* buffer, std::size_t count) override;
  void Close() override;
  void Abort() override;

  // True when the file is written directly to its target (no replacement).
  bool IsDirect() const { return m_hDirectory < 0 && IsOpen(); }
  // The temporary file's path while one exists (empty otherwise), for a caller that
  // must remove it where no destructor runs, as in a signal handler.
  const CString& GetTempPath() const { return m_strTempPath; }

 private:
  void Discard();

  int m_hDirectory = -1;  // the target's directory, while a temporary file exists
  CString m_strTempName;  // the temporary file's name within that directory
  CString m_strTempPath;  // the same file as a path
  CString m_strTargetName;
  bool m_bFailed = false;
};

// While alive, file writes on this thread succeed for `bytes` bytes in total and then
// fail with `osError`, part-way through a Write when the limit falls inside one; with
// failFinish, finishing a file (sync, close, replacement) fails as well. A test hook:
// it reaches the write-failure paths without filling a disk.
class ScriptedWriteFailure {
 public:
  explicit ScriptedWriteFailure(std::uint64_t bytes, int osError = 28 /* ENOSPC */,
                                bool failFinish = false);
  ~ScriptedWriteFailure();
  ScriptedWriteFailure(const ScriptedWriteFailure&) = delete;
  ScriptedWriteFailure& operator=(const ScriptedWriteFailure&) = delete;

  // Bytes that writes accepted meanwhile.
  std::uint64_t Written() const { return m_nWritten; }

 private:
  friend class CFile;
  ScriptedWriteFailure* m_pPrevious;
  std::uint64_t m_nAllowed;
  std::uint64_t m_nWritten = 0;
  int m_nOsError;
  bool m_bFailFinish;
};

// While alive, `action` runs once on this thread as soon as file writes have accepted
// `bytes` bytes in total: part-way through the Write that reaches the mark, or when a
// file is finished (synced) before it. A test hook: it changes the file system in
// the middle of a write, as another process could.
class ScriptedWriteAction {
 public:
  ScriptedWriteAction(std::uint64_t bytes, std::function<void()> action);
  ~ScriptedWriteAction();
  ScriptedWriteAction(const ScriptedWriteAction&) = delete;
  ScriptedWriteAction& operator=(const ScriptedWriteAction&) = delete;

  bool HasRun() const { return m_bRan; }

 private:
  friend class CFile;
  // Counts `written` bytes, runs the action once the mark is reached, and returns how
  // many bytes may still be written before it (all of them once it ran).
  std::size_t Advance(std::size_t written);
  void Finish();

  ScriptedWriteAction* m_pPrevious;
  std::uint64_t m_nMark;
  std::uint64_t m_nWritten = 0;
  std::function<void()> m_action;
  bool m_bRan = false;
};

}  // namespace plotvane
