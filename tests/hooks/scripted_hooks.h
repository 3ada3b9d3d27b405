// SPDX-License-Identifier: MIT
// Failures and answers a test scripts for its own thread: the implementation of the
// platform hooks (os/hooks.h) that the test suites link instead of the shipped
// one. Each script is active while its object lives; scripts nest, the innermost
// counting.
#pragma once

#include <cstdint>
#include <functional>

#include "gdi/gdi.h"
#include "framework/types.h"

namespace plotvane {

// While alive, file writes on this thread succeed for `bytes` bytes in total and then
// fail with `osError`, part-way through a Write when the limit falls inside one; with
// failFinish, finishing a file (sync, close, replacement) fails as well. It reaches
// the write-failure paths without filling a disk.
class ScriptedWriteFailure {
 public:
  explicit ScriptedWriteFailure(std::uint64_t bytes, int osError = 28 /* ENOSPC */,
                                bool failFinish = false);
  ~ScriptedWriteFailure();
  ScriptedWriteFailure(const ScriptedWriteFailure&) = delete;
  ScriptedWriteFailure& operator=(const ScriptedWriteFailure&) = delete;

  // Bytes that writes accepted meanwhile.
  std::uint64_t Written() const { return m_nWritten; }

  // The hooks' side: the bytes of a write of `count` let through, and the error due
  // after them (0: none); the error finishing a file fails with (0: none).
  std::size_t Take(std::size_t count, int* osError);
  int FinishError() const { return m_bFailFinish ? m_nOsError : 0; }

 private:
  ScriptedWriteFailure* m_pPrevious;
  std::uint64_t m_nAllowed;
  std::uint64_t m_nWritten = 0;
  int m_nOsError;
  bool m_bFailFinish;
};

// While alive, `action` runs once on this thread as soon as file writes have accepted
// `bytes` bytes in total: part-way through the Write that reaches the mark, or when a
// file is finished (synced, or about to be renamed into place) before it. It changes
// the file system in the middle of a write, as another process could.
class ScriptedWriteAction {
 public:
  ScriptedWriteAction(std::uint64_t bytes, std::function<void()> action);
  ~ScriptedWriteAction();
  ScriptedWriteAction(const ScriptedWriteAction&) = delete;
  ScriptedWriteAction& operator=(const ScriptedWriteAction&) = delete;

  bool HasRun() const { return m_bRan; }

  // The hooks' side: counts `written` bytes, runs the action once the mark is
  // reached, and returns how many bytes may still be written before it (SIZE_MAX once
  // it ran); Finish runs it if it has not run yet.
  std::size_t Advance(std::size_t written);
  void Finish();

 private:
  ScriptedWriteAction* m_pPrevious;
  std::uint64_t m_nMark;
  std::uint64_t m_nWritten = 0;
  std::function<void()> m_action;
  bool m_bRan = false;
};

// While alive, GlobalAlloc and GlobalReAlloc on this thread succeed `successes`
// times and then fail, so that a test can reach every out-of-memory path. Calls()
// counts the attempts made meanwhile, failed ones included.
class ScriptedAllocationFailure {
 public:
  explicit ScriptedAllocationFailure(unsigned successes);
  ~ScriptedAllocationFailure();
  ScriptedAllocationFailure(const ScriptedAllocationFailure&) = delete;
  ScriptedAllocationFailure& operator=(const ScriptedAllocationFailure&) = delete;

  unsigned Calls() const { return m_nCalls; }

  // The hooks' side: counts an attempt and answers whether it succeeds.
  bool Allow();

 private:
  ScriptedAllocationFailure* m_pPrevious;
  unsigned m_nSuccesses;
  unsigned m_nCalls = 0;
};

// While alive, the screen of this thread has `format` (a palette-based 8-bit screen,
// say).
class ScriptedScreen {
 public:
  explicit ScriptedScreen(const DeviceFormat& format);
  ~ScriptedScreen();
  ScriptedScreen(const ScriptedScreen&) = delete;
  ScriptedScreen& operator=(const ScriptedScreen&) = delete;

  const DeviceFormat& Format() const { return m_format; }

 private:
  const ScriptedScreen* m_pPrevious;
  DeviceFormat m_format;
};

// While alive, colour dialogs opened on this thread return `result` and, on IDOK,
// `color`.
class ScriptedColorAnswer {
 public:
  ScriptedColorAnswer(int result, COLORREF color);
  ~ScriptedColorAnswer();
  ScriptedColorAnswer(const ScriptedColorAnswer&) = delete;
  ScriptedColorAnswer& operator=(const ScriptedColorAnswer&) = delete;

  int Result() const { return m_nResult; }
  COLORREF Color() const { return m_crColor; }

 private:
  const ScriptedColorAnswer* m_pPrevious;
  int m_nResult;
  COLORREF m_crColor;
};

}  // namespace plotvane
