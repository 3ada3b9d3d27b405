// SPDX-License-Identifier: MIT
// `plotvane serve ARGS...` runs plotvane-serve in its own place: the one beside the
// command first, with ARGS, its exit status the command's; a clear refusal when there
// is none.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli_test_support.h"
#include "support/scratch_dir.h"

namespace plotvane::cli {
namespace {

using test_support::ScratchDir;
using testing_support::ReadFile;
using testing_support::WriteFile;

struct ProgramRun {
  int status = -1;
  int pid = -1;
  std::string out;
  std::string err;
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const ScratchDir& dir) {
  ProgramRun run;
  const std::string out = dir.File("stdout");
  const std::string err = dir.File("stderr");
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::freopen(out.c_str(), "w", stdout) == nullptr || ::freopen(err.c_str(), "w", stderr) == nullptr) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.pid = pid;
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

// The command copied alone into a folder of its own (`name` within `dir`).
std::string CopyOfTheCommand(const ScratchDir& dir, const std::string& name = "plotvane") {
  const std::string copy = dir.File(name);
  WriteFile(copy, ReadFile(PLOTVANE_COMMAND));
  ::chmod(copy.c_str(), 0755);
  return copy;
}

TEST(ServeDispatch, RunsTheServerBesideItWithTheArgumentsAndItsExitStatus) {
  ScratchDir dir;
  const std::string command = CopyOfTheCommand(dir);
  // A stand-in server: its arguments, its process (the command's own, had it been
  // replaced) and a status of its own.
  WriteFile(dir.File("plotvane-serve"), "#!/bin/sh\necho \"$$ [$1] [$2]\"\nexit 7\n");
  ::chmod(dir.File("plotvane-serve").c_str(), 0755);
  const ProgramRun run = RunProgram(command, {"serve", "--listen", "a b"}, dir);
  EXPECT_EQ(run.status, 7) << run.err;
  EXPECT_EQ(run.out, std::to_string(run.pid) + " [--listen] [a b]\n");
  EXPECT_EQ(run.err, "");
}

// A link to the command (as /usr/bin/plotvane may be) finds the server beside the file
// it leads to, not beside the link.
TEST(ServeDispatch, ThroughALinkTheServerBesideTheCommandItself) {
  ScratchDir dir;
  const std::string command = CopyOfTheCommand(dir);
  WriteFile(dir.File("plotvane-serve"), "#!/bin/sh\necho beside\n");
  ::chmod(dir.File("plotvane-serve").c_str(), 0755);
  ASSERT_EQ(::mkdir(dir.File("links").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(command.c_str(), dir.File("links/plotvane").c_str()), 0);
  const ProgramRun run = RunProgram(dir.File("links/plotvane"), {"serve"}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "beside\n");
}

// A package installed under another prefix than the one it was built for: the
// server is where the package puts it from the command's own folder.
TEST(ServeDispatch, FindsTheServerWhereThePackagePutsItFromItsOwnFolder) {
  ScratchDir dir;
  const std::string relative = PLOTVANE_SERVER_RELATIVE_DIR;  // such as ../libexec/plotvane
  ASSERT_EQ(relative.rfind("../", 0), 0u) << relative;
  ASSERT_EQ(::mkdir(dir.File("bin").c_str(), 0755), 0);
  std::string made = dir.File("bin");
  for (std::size_t from = 3; from < relative.size();) {
    const std::size_t slash = std::min(relative.find('/', from), relative.size());
    made = dir.File(relative.substr(3, slash - 3));
    ::mkdir(made.c_str(), 0755);
    from = slash + 1;
  }
  const std::string command = CopyOfTheCommand(dir, "bin/plotvane");
  WriteFile(made + "/plotvane-serve", "#!/bin/sh\necho packaged \"$@\"\n");
  ::chmod((made + "/plotvane-serve").c_str(), 0755);
  const ProgramRun run = RunProgram(command, {"serve", "-j", "2"}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "packaged -j 2\n");
}

TEST(ServeDispatch, WithoutAServerSaysItIsNotInstalled) {
  ScratchDir dir;
  if (::access(PLOTVANE_SERVER_DIR "/plotvane-serve", F_OK) == 0) GTEST_SKIP() << "a server is installed";
  const std::string command = CopyOfTheCommand(dir);
  const ProgramRun run = RunProgram(command, {"serve"}, dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "plotvane: error: plotvane serve needs the server plotvane-serve, which is not installed: it is in "
                     "none of " + dir.File("plotvane-serve") + ", " + dir.File(PLOTVANE_SERVER_RELATIVE_DIR "/plotvane-serve") +
                     " and " PLOTVANE_SERVER_DIR "/plotvane-serve\n");
}

TEST(ServeDispatch, AServerThatCannotRunIsNamed) {
  ScratchDir dir;
  const std::string command = CopyOfTheCommand(dir);
  WriteFile(dir.File("plotvane-serve"), "not a program\n");
  ::chmod(dir.File("plotvane-serve").c_str(), 0644);
  const ProgramRun run = RunProgram(command, {"serve"}, dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "plotvane: error: cannot run the server " + dir.File("plotvane-serve") + ": Permission denied\n");
}

// In the build tree the real server sits beside the command.
TEST(ServeDispatch, TheBuiltServerAnswersHelp) {
  ScratchDir dir;
  const std::string beside = std::string(PLOTVANE_COMMAND).substr(0, std::string(PLOTVANE_COMMAND).rfind('/') + 1);
  if (::access((beside + "plotvane-serve").c_str(), X_OK) != 0) GTEST_SKIP() << "no server built";
  const ProgramRun run = RunProgram(PLOTVANE_COMMAND, {"serve", "--help"}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Usage: plotvane serve", 0), 0u) << run.out;
}

}  // namespace
}  // namespace plotvane::cli
