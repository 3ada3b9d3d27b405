#include "signal_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <utility>

namespace plotvane::cli {
namespace {

constexpr std::array<int, 3> kTerminationSignals = {SIGINT, SIGTERM, SIGHUP};

// A signal handler can reach nothing but process-wide state: a fixed table of paths
// that it reads without locks (a lock-free atomic load is safe in a handler).
std::array<std::atomic<const char*>, 8> g_cleanupPaths{};
static_assert(std::atomic<const char*>::is_always_lock_free);

void RemoveAndExit(int signal) {
  for (std::atomic<const char*>& slot : g_cleanupPaths) {
    if (const char* path = slot.load(std::memory_order_acquire)) ::unlink(path);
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

SignalCleanup::SignalCleanup(std::string path) : path_(std::move(path)) {
  for (std::size_t i = 0; i < g_cleanupPaths.size(); ++i) {
    const char* expected = nullptr;
    if (g_cleanupPaths[i].compare_exchange_strong(expected, path_.c_str(), std::memory_order_acq_rel)) {
      slot_ = static_cast<int>(i);
      return;
    }
  }
}

SignalCleanup::~SignalCleanup() {
  if (slot_ >= 0) g_cleanupPaths[static_cast<std::size_t>(slot_)].store(nullptr, std::memory_order_release);
}

DeferTerminationSignals::DeferTerminationSignals() {
  const sigset_t set = TerminationSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

DeferTerminationSignals::~DeferTerminationSignals() {
  ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace plotvane::cli
