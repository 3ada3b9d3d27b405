// SPDX-License-Identifier: MIT
// Temporary files the command removes when SIGINT, SIGTERM or SIGHUP ends it, so that
// an interrupted write leaves nothing behind and the picture it would have replaced
// as it was.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string>

namespace plotvane::cli {

// How many registered files may be alive at once: one per chart a batch draws at
// once (-j allows up to this many), the table's untouched memory costing nothing.
inline constexpr std::size_t kMaxCleanupFiles = 1024;

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every file registered
// below and end the process with status 128 + the signal's number. For the command's
// main(); a process that embeds RunCommand keeps its own handlers.
void InstallSignalCleanup();

// While alive, `path` is removed should one of those signals end the process. Up to
// kMaxCleanupFiles may be alive at once, and only paths shorter than PATH_MAX
// (RegisterFailed tells).
class SignalCleanup {
 public:
  explicit SignalCleanup(const std::string& path);
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

  bool RegisterFailed() const { return slot_ < 0; }

 private:
  int slot_ = -1;
};

// Marks the scope in which a file is created and registered, so that a signal is
// never handled between the two, on whichever thread it lands: it is held back on
// this thread, and a handler that runs on another thread meanwhile leaves the ending
// to the last such scope still open, which ends the process as it closes. A thread
// that opens one after the signal came waits there for that ending.
class DeferTerminationSignals {
 public:
  DeferTerminationSignals();
  ~DeferTerminationSignals();
  DeferTerminationSignals(const DeferTerminationSignals&) = delete;
  DeferTerminationSignals& operator=(const DeferTerminationSignals&) = delete;

 private:
  sigset_t saved_;  // the caller's signal mask
};

}  // namespace plotvane::cli
