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
// memory that may be freed meanwhile.
enum SlotState : int { kFree, kFilling, kArmed };
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
std::array<Slot, 8> g_cleanupSlots;
static_assert(std::atomic<int>::is_always_lock_free);

void RemoveAndExit(int signal) {
  for (Slot& slot : g_cleanupSlots) {
    if (slot.state.load(std::memory_order_acquire) == kArmed) ::unlink(slot.path);
  }
  ::_exit(128 + signal);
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
  action.sa_handler = RemoveAndExit;
  // One handler at a time: a second signal waits until the first has exited.
  action.sa_mask = TerminationSet();
  for (int signal : kTerminationSignals) {
    struct sigaction previous {};
    // A signal the caller's parent chose to ignore (nohup, a background job) stays ignored.
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

SignalCleanup::SignalCleanup(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (std::size_t i = 0; i < g_cleanupSlots.size(); ++i) {
    int expected = kFree;
    if (g_cleanupSlots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
      std::memcpy(g_cleanupSlots[i].path, path.c_str(), path.size() + 1);
      g_cleanupSlots[i].state.store(kArmed, std::memory_order_release);
      slot_ = static_cast<int>(i);
      return;
    }
  }
}

SignalCleanup::~SignalCleanup() {
  if (slot_ >= 0) g_cleanupSlots[static_cast<std::size_t>(slot_)].state.store(kFree, std::memory_order_release);
}

DeferTerminationSignals::DeferTerminationSignals() {
  const sigset_t set = TerminationSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

DeferTerminationSignals::~DeferTerminationSignals() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace plotvane::cli
