// SPDX-License-Identifier: MIT
#include "hooks/scripted_hooks.h"

#include <algorithm>
#include <utility>

#include "os/hooks.h"

namespace plotvane {

namespace {

// Per thread: concurrent tests never see each other's scripts.
thread_local ScriptedWriteFailure* t_pScriptedWrite = nullptr;
thread_local ScriptedWriteAction* t_pScriptedAction = nullptr;
thread_local ScriptedAllocationFailure* t_pScriptedAllocation = nullptr;
thread_local const ScriptedScreen* t_pScriptedScreen = nullptr;
thread_local const ScriptedColorAnswer* t_pScriptedColor = nullptr;

}  // namespace

// ---- the hooks ---------------------------------------------------------------------

namespace hooks {

// With no script the full count passes. The error is cleared first because Take stores one only
// when it cuts a write short, so a stale code in the caller's variable would otherwise read as a
// failure.
std::size_t WriteAllowance(std::size_t count, int* osError) {
  *osError = 0;
  return t_pScriptedWrite != nullptr ? t_pScriptedWrite->Take(count, osError) : count;
}

std::size_t WriteProgress(std::size_t written) {
  return t_pScriptedAction != nullptr ? t_pScriptedAction->Advance(written) : SIZE_MAX;
}

// A scripted finish failure returns before the action script is reached, so with both scripts
// active a pending action does not run here.
int FinishFile() {
  if (t_pScriptedWrite != nullptr) {
    if (const int error = t_pScriptedWrite->FinishError(); error != 0) return error;
  }
  if (t_pScriptedAction != nullptr) t_pScriptedAction->Finish();
  return 0;
}

bool AllocationAllowed() {
  return t_pScriptedAllocation == nullptr || t_pScriptedAllocation->Allow();
}

bool ScreenFormat(DeviceFormat* format) {
  if (t_pScriptedScreen == nullptr) return false;
  *format = t_pScriptedScreen->Format();
  return true;
}

bool ColorAnswer(int* result, COLORREF* color) {
  if (t_pScriptedColor == nullptr) return false;
  *result = t_pScriptedColor->Result();
  *color = t_pScriptedColor->Color();
  return true;
}

}  // namespace hooks

// ---- ScriptedWriteFailure ----------------------------------------------------------

ScriptedWriteFailure::ScriptedWriteFailure(std::uint64_t bytes, int osError, bool failFinish)
    : m_pPrevious(t_pScriptedWrite), m_nAllowed(bytes), m_nOsError(osError),
      m_bFailFinish(failFinish) {
  // The destructor puts the previous script back, so nested scripts must end in the reverse order
  // of their creation. While an inner one lives, the hooks do not consult the outer one and its
  // count stands still.
  t_pScriptedWrite = this;
}

ScriptedWriteFailure::~ScriptedWriteFailure() { t_pScriptedWrite = m_pPrevious; }

std::size_t ScriptedWriteFailure::Take(std::size_t count, int* osError) {
  // With 10 bytes allowed, a first write of 14 gets 10 and the error, and the next non-empty write
  // gets 0 and the error. A write that ends exactly on the limit passes without an error.
  const std::uint64_t left = m_nWritten >= m_nAllowed ? 0 : m_nAllowed - m_nWritten;
  std::size_t allowed = count;
  if (count > left) {
    allowed = static_cast<std::size_t>(left);
    *osError = m_nOsError;
  }
  m_nWritten += allowed;
  return allowed;
}

// ---- ScriptedWriteAction -----------------------------------------------------------

ScriptedWriteAction::ScriptedWriteAction(std::uint64_t bytes, std::function<void()> action)
    : m_pPrevious(t_pScriptedAction), m_nMark(bytes), m_action(std::move(action)) {
  t_pScriptedAction = this;
}

ScriptedWriteAction::~ScriptedWriteAction() { t_pScriptedAction = m_pPrevious; }

std::size_t ScriptedWriteAction::Advance(std::size_t written) {
  m_nWritten += written;
  if (m_bRan) return SIZE_MAX;
  // With a mark of 100, a write of 60 returns 40, and the next 40 bytes run the action. A mark of
  // 0 runs it at the first report, not at construction.
  if (m_nWritten < m_nMark) {
    // The minimum is taken in 64 bits so that the cast cannot truncate where size_t has 32.
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(m_nMark - m_nWritten, std::uint64_t{SIZE_MAX}));
  }
  Finish();
  return SIZE_MAX;
}

void ScriptedWriteAction::Finish() {
  if (m_bRan) return;
  // Set before the call, so that an action which writes files on this thread cannot start itself
  // again through Advance or Finish.
  m_bRan = true;
  m_action();
}

// ---- ScriptedAllocationFailure -----------------------------------------------------

ScriptedAllocationFailure::ScriptedAllocationFailure(unsigned successes)
    : m_pPrevious(t_pScriptedAllocation), m_nSuccesses(successes) {
  t_pScriptedAllocation = this;
}

ScriptedAllocationFailure::~ScriptedAllocationFailure() { t_pScriptedAllocation = m_pPrevious; }

bool ScriptedAllocationFailure::Allow() {
  // Counted before the test: with one success scripted, the second call is refused and Calls() is
  // 2.
  ++m_nCalls;
  if (m_nSuccesses == 0) return false;
  --m_nSuccesses;
  return true;
}

// ---- ScriptedScreen ----------------------------------------------------------------

ScriptedScreen::ScriptedScreen(const DeviceFormat& format)
    : m_pPrevious(t_pScriptedScreen), m_format(format) {
  t_pScriptedScreen = this;
}

ScriptedScreen::~ScriptedScreen() { t_pScriptedScreen = m_pPrevious; }

// ---- ScriptedColorAnswer -----------------------------------------------------------

ScriptedColorAnswer::ScriptedColorAnswer(int result, COLORREF color)
    : m_pPrevious(t_pScriptedColor), m_nResult(result), m_crColor(color) {
  t_pScriptedColor = this;
}

ScriptedColorAnswer::~ScriptedColorAnswer() { t_pScriptedColor = m_pPrevious; }

}  // namespace plotvane
