// Temporary files the command removes when SIGINT, SIGTERM or SIGHUP ends it, so that
// an interrupted write leaves nothing behind and the picture it would have replaced
// as it was.
#pragma once

#include <signal.h>

#include <string>

namespace plotvane::cli {

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every file registered
// below and end the process with status 128 + the signal's number. For the command's
// main(); a process that embeds RunCommand keeps its own handlers.
void InstallSignalCleanup();

// While alive, `path` is removed should one of those signals end the process. Few
// may be alive at once, and only paths shorter than PATH_MAX (RegisterFailed tells).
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

// Holds SIGINT, SIGTERM and SIGHUP back on this thread while alive, so that a file
// created and registered in its scope is never missed by a signal that arrives in
// between; a signal held back is handled when it ends.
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
