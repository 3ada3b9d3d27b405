// SPDX-License-Identifier: MIT
// Temporary files removed when a terminating signal ends the command, whichever of its
// threads the signal lands on.
#include "signal_cleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_support.h"

namespace plotvane::cli {
namespace {

using testing_support::Exists;
using test_support::ScratchDir;

TEST(SignalCleanup, RoomForOneFilePerChartOfTheLargestBatch) {
  std::vector<std::unique_ptr<SignalCleanup>> held;
  for (std::size_t i = 0; i < kMaxCleanupFiles; ++i) {
    held.push_back(std::make_unique<SignalCleanup>("/tmp/.chart" + std::to_string(i) + ".tmp"));
    ASSERT_FALSE(held.back()->RegisterFailed()) << "file " << i;
  }
  EXPECT_TRUE(SignalCleanup("/tmp/.one-too-many.tmp").RegisterFailed());
  held.pop_back();
  EXPECT_FALSE(SignalCleanup("/tmp/.in-a-freed-slot.tmp").RegisterFailed());
  EXPECT_TRUE(SignalCleanup(std::string(PATH_MAX, 'x')).RegisterFailed());
}

// Runs `scenario` in a child process with the handlers installed; its exit status, or
// 128 + N when signal N ended it.
int StatusOf(const std::function<void()>& scenario) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    InstallSignalCleanup();
    scenario();
    ::_exit(100);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Create(const std::string& path) { ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644)); }

// A one-byte message between the threads of a scenario.
class Gate {
 public:
  Gate() { static_cast<void>(::pipe(fds_)); }
  ~Gate() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  void Open() { static_cast<void>(::write(fds_[1], "x", 1)); }
  void Wait() {
    char c;
    static_cast<void>(::read(fds_[0], &c, 1));
  }

 private:
  int fds_[2] = {-1, -1};
};

// The signal lands on a thread that is not creating a file while another thread is
// between creating its temporary file and registering it: the file is removed all the
// same, once it is registered.
TEST(SignalCleanup, ASignalOnAnotherThreadWaitsForTheFileBeingRegistered) {
  ScratchDir dir;
  const std::string path = dir.File(".chart.tmp");
  const int status = StatusOf([&] {
    Gate created, registered;
    std::thread writer([&] {
      std::optional<SignalCleanup> cleanup;
      {
        const DeferTerminationSignals deferred;
        Create(path);
        created.Open();
        registered.Wait();
        cleanup.emplace(path);
      }
      ::_exit(1);  // the signal should have ended the process as the scope closed
    });
    created.Wait();
    ::kill(::getpid(), SIGTERM);  // this thread is the only one that takes it
    registered.Open();
    writer.join();
  });
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_FALSE(Exists(path)) << "the temporary file was left behind";
}

// Once a signal has come, a thread that is about to create a file creates none; the
// process ends when the scope still open closes.
TEST(SignalCleanup, NoFileIsCreatedAfterTheSignal) {
  ScratchDir dir;
  const std::string late = dir.File(".late.tmp");
  const int status = StatusOf([&] {
    Gate inScope, release;
    std::atomic<bool> entering{false};
    std::thread writer([&] {
      {
        const DeferTerminationSignals deferred;
        inScope.Open();
        release.Wait();
      }
      ::_exit(1);
    });
    inScope.Wait();
    ::kill(::getpid(), SIGHUP);
    std::thread latecomer([&] {
      entering = true;
      const DeferTerminationSignals deferred;
      Create(late);
      ::_exit(2);
    });
    while (!entering) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.Open();
    writer.join();
    latecomer.join();
  });
  EXPECT_EQ(status, 128 + SIGHUP);
  EXPECT_FALSE(Exists(late));
}

}  // namespace
}  // namespace plotvane::cli
