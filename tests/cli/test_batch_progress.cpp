// SPDX-License-Identifier: MIT
// A batch's progress line, from the built command: shown only on a terminal, and only
// once the batch has run a second.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "cli_test_support.h"
#include "command.h"

namespace plotvane::cli {
namespace {

using testing_support::Outcome;
using testing_support::ReadFile;
using test_support::ScratchDir;
using testing_support::WriteFile;


// Runs the built command with standard error on a pseudo-terminal (or a pipe) and one of
// its inputs a FIFO that is fed only after `delay`, so that the batch runs that long.
Outcome RunWithSlowInput(const ScratchDir& dir, bool terminal, std::chrono::milliseconds delay) {
  const std::string fifo = dir.File("slow.csv");
  if (::mkfifo(fifo.c_str(), 0600) != 0) return {};
  WriteFile(dir.File("quick.csv"), "1,2\n3,4\n");
  int errRead = -1;
  int errWrite = -1;
  if (terminal) {
    if (::openpty(&errRead, &errWrite, nullptr, nullptr, nullptr) != 0) return {};
  } else {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    errRead = fds[0];
    errWrite = fds[1];
  }
  const std::string outPath = dir.File("stdout");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(errWrite, STDERR_FILENO);
    const std::string outputDir = dir.File("out");
    const std::string quick = dir.File("quick.csv");
    ::execl(PLOTVANE_COMMAND, PLOTVANE_COMMAND, "-j", "2", "--output-dir", outputDir.c_str(), quick.c_str(),
            fifo.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(errWrite);
  std::this_thread::sleep_for(delay);
  // The command opens the FIFO as soon as it starts; should it never, give up.
  int feed = -1;
  for (int tries = 0; feed < 0 && tries < 1000; ++tries) {
    feed = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (feed < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (feed >= 0) {
    const std::string rows = "5,6\n7,8\n";
    EXPECT_EQ(::write(feed, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
    ::close(feed);
  } else {
    ::kill(pid, SIGKILL);
  }
  Outcome run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(errRead, buffer, sizeof buffer)) > 0;) run.err.append(buffer, static_cast<std::size_t>(n));
  ::close(errRead);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = ReadFile(outPath);
  return run;
}

TEST(BatchProgress, RewrittenInPlaceOnATerminalAndClearedAtTheEnd) {
  ScratchDir dir;
  const Outcome run = RunWithSlowInput(dir, true, std::chrono::milliseconds(1600));
  ASSERT_EQ(run.status, kExitWritten) << run.err;
  EXPECT_NE(run.err.find("\r\033[Kplotvane: 1 / 2 charts, "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" charts a second"), std::string::npos) << run.err;
  EXPECT_TRUE(run.err.ends_with("\r\033[K")) << "the progress line is left on the terminal";
  EXPECT_TRUE(run.out.starts_with("wrote 2 charts to ")) << run.out;
}

TEST(BatchProgress, NeverInAPipe) {
  ScratchDir dir;
  const Outcome run = RunWithSlowInput(dir, false, std::chrono::milliseconds(1300));
  ASSERT_EQ(run.status, kExitWritten) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.starts_with("wrote 2 charts to ")) << run.out;
}

TEST(BatchProgress, NotForAShortBatchOnATerminal) {
  ScratchDir dir;
  const Outcome run = RunWithSlowInput(dir, true, std::chrono::milliseconds(0));
  ASSERT_EQ(run.status, kExitWritten) << run.err;
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace plotvane::cli
