// SPDX-License-Identifier: MIT
#include "signal_cleanup.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace plotvane::cli {
namespace {

constexpr std::array<int, 3> kTerminationSignals = {SIGINT, SIGTERM, SIGHUP};

// A signal handler can reach nothing but process-wide state: a fixed table of paths,
// each copied into its slot before the slot is armed, so that the handler reads no
// memory that may be freed meanwhile. The states lie apart from the paths, so that
// the handler and a registration scan a few pages only; a path's page is touched
// when its slot is first used.
enum SlotState : int { kFree, kFilling, kArmed };
std::array<std::atomic<int>, kMaxCleanupFiles> g_slotStates;
char g_slotPaths[kMaxCleanupFiles][PATH_MAX];
static_assert(std::atomic<int>::is_always_lock_free);

// Scopes in which a file is being created and registered, on any thread, and the
// signal that came while one was open (0: none). The ending is left to the scope that
// closes last; every access is sequentially consistent, so that of a handler and a
// closing scope at least one sees the other.
std::atomic<int> g_openScopes{0};
std::atomic<int> g_pendingSignal{0};

[[noreturn]] void RemoveAndExit(int signal) {
  for (std::size_t i = 0; i < kMaxCleanupFiles; ++i) {
    if (g_slotStates[i].load(std::memory_order_acquire) == kArmed) ::unlink(g_slotPaths[i]);
  }
  ::_exit(128 + signal);
}

void HandleTermination(int signal) {
  int none = 0;
  g_pendingSignal.compare_exchange_strong(none, signal);
  if (g_openScopes.load() == 0) RemoveAndExit(g_pendingSignal.load());
}

void CloseScope() {
  if (g_openScopes.fetch_sub(1) == 1) {
    if (const int signal = g_pendingSignal.load(); signal != 0) RemoveAndExit(signal);
  }
}

sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kTerminationSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

void InstallSignalCleanup() {
  struct sigaction action {};
  action.sa_handler = HandleTermination;
  // One handler at a time on a thread; a handler that returns (a scope is open) lets
  // the calls it interrupted go on.
  action.sa_mask = TerminationSet();
  action.sa_flags = SA_RESTART;
  for (int signal : kTerminationSignals) {
    struct sigaction previous {};
    // A signal the caller's parent chose to ignore (nohup, a background job) stays ignored.
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

SignalCleanup::SignalCleanup(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (std::size_t i = 0; i < kMaxCleanupFiles; ++i) {
    int expected = kFree;
    if (g_slotStates[i].compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
      std::memcpy(g_slotPaths[i], path.c_str(), path.size() + 1);
      g_slotStates[i].store(kArmed, std::memory_order_release);
      slot_ = static_cast<int>(i);
      return;
    }
  }
}

SignalCleanup::~SignalCleanup() {
  if (slot_ >= 0) g_slotStates[static_cast<std::size_t>(slot_)].store(kFree, std::memory_order_release);
}

DeferTerminationSignals::DeferTerminationSignals() {
  const sigset_t set = TerminationSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
  g_openScopes.fetch_add(1);
  if (g_pendingSignal.load() != 0) {
    // The process is ending: nothing more may be created. Either this scope was the
    // last one open, or the last one ends the process as it closes.
    CloseScope();
    for (;;) ::pause();
  }
}

DeferTerminationSignals::~DeferTerminationSignals() {
  CloseScope();
  ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace plotvane::cli
