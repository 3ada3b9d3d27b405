// SPDX-License-Identifier: MIT
// The built plotvane command, run as a separate process the way a user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chart_request.h"
#include "cli_test_support.h"
#include "options.h"
#include "plotvane_version.h"

extern char** environ;

namespace plotvane::cli {
namespace {

using testing_support::Picture;
using testing_support::ReadBmp24;
using testing_support::ReadFile;
using testing_support::ReadPng;
using test_support::ScratchDir;
using testing_support::WriteFile;

struct Process {
  int status = -1;  // the exit status; 128 + N when signal N ended it; -1 when it ran too long
  std::string out;
  std::string err;
};

// A running command: standard output and standard error are pipes read by the test.
class Child {
 public:
  // Runs `argv` (the program first) in `cwd`, standard input read from `input`.
  Child(const std::vector<std::string>& argv, const std::string& cwd, const std::string& input) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // SIGPIPE as a shell leaves it, whatever the test runner does with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> copies = argv;
    std::vector<char*> pointers;
    for (std::string& a : copies) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    if (posix_spawn(&pid_, pointers[0], &actions, &attributes, pointers.data(), environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void Signal(int signal) const { ::kill(pid_, signal); }
  pid_t pid() const { return pid_; }

  // Reads both pipes to their ends and waits for the child; a child still running
  // after `seconds` is killed and reported with status -1.
  Process Finish(int seconds = 120) {
    Process process;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool timedOut = false;
    while (out_ >= 0 || err_ >= 0) {
      pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timedOut = true;
        break;
      }
      if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
      for (int i = 0; i < 2; ++i) {
        int& fd = i == 0 ? out_ : err_;
        if (fd < 0 || fds[i].revents == 0) continue;
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
          (i == 0 ? process.out : process.err).append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          ::close(fd);
          fd = -1;
        }
      }
    }
    if (timedOut) ::kill(pid_, SIGKILL);
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_ && !timedOut) {
      process.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    pid_ = -1;
    return process;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

std::vector<std::string> CommandLine(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {PLOTVANE_COMMAND};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Runs the command with `args` in directory `cwd`, standard input read from `input`.
Process Spawn(const std::vector<std::string>& args, const std::string& cwd = ".",
              const std::string& input = "/dev/null") {
  return Child(CommandLine(args), cwd, input).Finish();
}

// ---- Every example renders, as BMP and as PNG, with the same pixels. ----

struct Example {
  std::string name;
  std::vector<std::string> args;
  friend void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }
};

std::vector<Example> ListExamples() {
  std::vector<Example> examples;
  for (const auto& entry : std::filesystem::directory_iterator(PLOTVANE_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".args") continue;
    Example example{entry.path().stem().string(), {}};
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) example.args.push_back(line);
    }
    examples.push_back(example);
  }
  std::sort(examples.begin(), examples.end(), [](const Example& a, const Example& b) { return a.name < b.name; });
  return examples;
}

bool Contains(const Picture& picture, std::uint32_t ole) {
  const std::uint8_t r = ole & 0xFF, g = (ole >> 8) & 0xFF, b = (ole >> 16) & 0xFF;
  for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
    if (picture.rgb[i] == r && picture.rgb[i + 1] == g && picture.rgb[i + 2] == b) return true;
  }
  return false;
}

class ExampleCharts : public testing::TestWithParam<Example> {};

TEST(ExamplesDirectory, HoldsTheFourDatasets) {
  std::vector<std::string> names;
  for (const Example& e : ListExamples()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"budget", "monthly_sales", "product_lines", "station_march"}));
}

TEST_P(ExampleCharts, RenderAsBmpAndPngWithTheSamePixels) {
  const Example& example = GetParam();
  std::vector<const char*> pointers;
  for (const std::string& a : example.args) pointers.push_back(a.c_str());
  const ParsedCommandLine parsed = ParseCommandLine(pointers);
  ASSERT_EQ(parsed.action, Action::kRun) << parsed.error;

  ScratchDir out;
  Picture bmp, png;
  for (const std::string format : {".bmp", ".png"}) {
    std::vector<std::string> args = example.args;
    args.push_back("-o");
    args.push_back(out.File(example.name + format));
    Process p = Spawn(args, PLOTVANE_EXAMPLES_DIR);
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, "") << "an example should draw without warnings";
    EXPECT_TRUE(p.out.starts_with("wrote " + (out.File(example.name + format)) + ": ")) << p.out;
  }
  ASSERT_TRUE(ReadBmp24(out.File(example.name + ".bmp"), bmp));
  ASSERT_TRUE(ReadPng(out.File(example.name + ".png"), png));
  EXPECT_EQ(bmp.width, EffectiveWidth(parsed.options.width));
  EXPECT_EQ(bmp.height, EffectiveHeight(parsed.options.height));
  EXPECT_EQ(png.width, bmp.width);
  EXPECT_EQ(png.height, bmp.height);
  EXPECT_TRUE(png.rgb == bmp.rgb) << "the PNG differs from the BMP";

  const std::uint32_t background = parsed.options.background.value_or(kDefaultBackground);
  const std::uint32_t first = !parsed.options.colors.empty() && parsed.options.colors[0]
                                  ? *parsed.options.colors[0]
                                  : kDefaultPalette[0];
  EXPECT_TRUE(Contains(bmp, background)) << "no background colour";
  EXPECT_TRUE(Contains(bmp, first)) << "the first series' colour is nowhere";
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, ExampleCharts, testing::ValuesIn(ListExamples()),
                         [](const testing::TestParamInfo<Example>& param) { return param.param.name; });

// ---- The process as a whole. ----

class CommandProcess : public testing::Test {
 protected:
  void SetUp() override { WriteFile(dir.File("data.csv"), "a,b\n1,2\n3,4\n"); }
  ScratchDir dir;
};

TEST_F(CommandProcess, ReadsStandardInputWithoutAFileOrWithADash) {
  Process implicit = Spawn({"-o", dir.File("a.bmp")}, ".", dir.File("data.csv"));
  EXPECT_EQ(implicit.status, 0) << implicit.err;
  Process dash = Spawn({"-", "-o", dir.File("b.bmp")}, ".", dir.File("data.csv"));
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(ReadFile(dir.File("a.bmp")), ReadFile(dir.File("b.bmp")));
  Process file = Spawn({dir.File("data.csv"), "-o", dir.File("c.bmp")});
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(ReadFile(dir.File("a.bmp")), ReadFile(dir.File("c.bmp")));
}

// Standard output is a pipe here, as in `plotvane t.csv -o - | viewer`: the picture
// goes into it whole and alone, whichever way it is named.
TEST_F(CommandProcess, WritesToStandardOutputWithoutTheSummary) {
  for (const std::string format : {"bmp", "png"}) {
    Process file = Spawn({"data.csv", "-o", "file." + format}, dir.Path().string());
    ASSERT_EQ(file.status, 0) << file.err;
    for (const char* name : {"-", "/dev/stdout", "/dev/fd/1"}) {
      Process piped = Spawn({"data.csv", "-o", name, "--format", format}, dir.Path().string());
      ASSERT_EQ(piped.status, 0) << piped.err;
      EXPECT_TRUE(piped.out == ReadFile(dir.File("file." + format))) << name << " " << format;
      EXPECT_EQ(piped.err, "");
    }
  }
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"data.csv", "file.bmp", "file.png"}));
}

TEST_F(CommandProcess, AClosedStandardOutputIsAWriteFailure) {
  const Process process =
      Child({"/bin/sh", "-c", R"(exec "$0" "$@" >&-)", PLOTVANE_COMMAND, "data.csv", "-o", "-"}, dir.Path().string(), "/dev/null")
          .Finish();
  EXPECT_EQ(process.status, 1);
  EXPECT_EQ(process.err,
            "plotvane: error: cannot write to standard output: writing the file failed (result 5, write file): "
            "Bad file descriptor\n");
}

// Standard output redirected into the table itself (appended to, or truncated by the
// shell): the picture would be written over the data. Standard input read from the
// file that -o names: the same. Either is refused; nothing is written.
struct StreamOverTableCase {
  const char* name;
  std::string shell;  // runs the command ("$0" "$@") in the test's directory
  std::vector<std::string> args;
  std::string err;
  friend void PrintTo(const StreamOverTableCase& c, std::ostream* os) { *os << c.name; }
};

class CommandStreamOverItsTable : public CommandProcess, public testing::WithParamInterface<StreamOverTableCase> {};

TEST_P(CommandStreamOverItsTable, IsRefused) {
  const StreamOverTableCase& c = GetParam();
  std::vector<std::string> argv = {"/bin/sh", "-c", c.shell, PLOTVANE_COMMAND};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const Process process = Child(argv, dir.Path().string(), "/dev/null").Finish();
  EXPECT_EQ(process.status, 2);
  EXPECT_EQ(process.err, "plotvane: error: " + c.err + "\nTry 'plotvane --help' for more information.\n");
  EXPECT_EQ(ReadFile(dir.File("data.csv")), "a,b\n1,2\n3,4\n");
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"data.csv"});
}

INSTANTIATE_TEST_SUITE_P(
    CommandProcess, CommandStreamOverItsTable,
    testing::Values(
        StreamOverTableCase{"DashIntoTheTable", R"(exec "$0" "$@" >>data.csv)", {"data.csv", "-o", "-"},
                            "the chart would be written over its own table (standard output goes into 'data.csv')"},
        StreamOverTableCase{"DevStdoutIntoTheTable", R"(exec "$0" "$@" >>data.csv)", {"data.csv", "-o", "/dev/stdout"},
                            "the chart would be written over its own table 'data.csv' ('/dev/stdout' is that file)"},
        StreamOverTableCase{"StandardInputFromTheOutput", R"(exec "$0" "$@" <data.csv)", {"-o", "data.csv"},
                            "the chart would be written over its own table ('data.csv' is the file standard input "
                            "reads)"},
        StreamOverTableCase{"StandardInputAndOutputOneFile", R"(exec "$0" "$@" <data.csv >>data.csv)", {"-", "-o", "-"},
                            "the chart would be written over its own table (standard output goes into the file "
                            "standard input reads)"}),
    testing_support::CaseName());

// Standard input from another file, or from a pipe, has no table to write over.
TEST_F(CommandProcess, StandardInputFromAnotherFileIsDrawnOverAnyPicture) {
  WriteFile(dir.File("old.bmp"), "old");
  const Process file = Spawn({"-q", "-o", "old.bmp"}, dir.Path().string(), dir.File("data.csv"));
  EXPECT_EQ(file.status, 0) << file.err;
  Picture picture;
  EXPECT_TRUE(ReadBmp24(dir.File("old.bmp"), picture));
  const Process piped =
      Child({"/bin/sh", "-c", R"(cat data.csv | "$0" "$@")", PLOTVANE_COMMAND, "-q", "-o", "piped.bmp"},
            dir.Path().string(), "/dev/null")
          .Finish();
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(ReadFile(dir.File("piped.bmp")), ReadFile(dir.File("old.bmp")));
}

// ---- A terminal as standard output. ----

// Runs the command in `cwd` with standard output on a pseudo-terminal: what the
// terminal received goes to `out`, standard error (a pipe) to `err`.
Process RunOnATerminal(const std::vector<std::string>& args, const std::string& cwd) {
  Process process;
  int terminal = -1;
  int device = -1;
  int err[2];
  if (::openpty(&terminal, &device, nullptr, nullptr, nullptr) != 0) return process;
  if (::pipe2(err, O_CLOEXEC) != 0) return process;
  std::vector<std::string> argv = CommandLine(args);
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(device, STDOUT_FILENO) < 0 ||
        ::dup2(err[1], STDERR_FILENO) < 0 || ::chdir(cwd.c_str()) != 0) {
      ::_exit(127);
    }
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  ::close(device);
  ::close(err[1]);
  // Both are read while the command runs: a picture written into the terminal would
  // otherwise fill it and wait for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool errOpen = true;
  bool terminalOpen = true;
  while ((errOpen || terminalOpen) && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{errOpen ? err[0] : -1, POLLIN, 0}, {terminalOpen ? terminal : -1, POLLIN, 0}};
    if (::poll(fds, 2, 100) < 0 && errno != EINTR) break;
    char buffer[65536];
    if (errOpen && fds[0].revents != 0) {
      const ssize_t n = ::read(err[0], buffer, sizeof buffer);
      if (n > 0) process.err.append(buffer, static_cast<std::size_t>(n));
      errOpen = n > 0 || (n < 0 && errno == EINTR);
    }
    if (terminalOpen && fds[1].revents != 0) {
      // Once every writer has closed the device, reading the terminal fails (EIO).
      const ssize_t n = ::read(terminal, buffer, sizeof buffer);
      if (n > 0) process.out.append(buffer, static_cast<std::size_t>(n));
      terminalOpen = n > 0 || (n < 0 && errno == EINTR);
    }
  }
  if (errOpen || terminalOpen) ::kill(pid, SIGKILL);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && !errOpen && !terminalOpen) {
    process.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ::close(err[0]);
  ::close(terminal);
  return process;
}

// A binary picture is not written into a terminal, whichever name standard output
// goes by; a file named with -o is written as ever, its summary on the terminal.
TEST_F(CommandProcess, NoPictureIntoATerminal) {
  for (const char* name : {"-", "/dev/stdout", "/dev/fd/1"}) {
    const Process process = RunOnATerminal({"data.csv", "-o", name}, dir.Path().string());
    EXPECT_EQ(process.status, 2) << name;
    EXPECT_EQ(process.out, "") << name;
    EXPECT_EQ(process.err,
              "plotvane: error: the picture is not written to a terminal: redirect standard output into a file or a "
              "pipe, or name a file with -o\nTry 'plotvane --help' for more information.\n")
        << name;
  }
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"data.csv"});
  const Process file = RunOnATerminal({"data.csv", "-o", "out.bmp"}, dir.Path().string());
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(file.out, "wrote out.bmp: 640x480 overlap chart of 2 rows x 2 columns\r\n");
  EXPECT_EQ(file.err, "");
}

// A picture written into a pipe that closes early: SIGPIPE ends the command, as it
// ends cat or gzip (status 141), and a shell pipeline goes on.
TEST_F(CommandProcess, AClosedPipeEndsItWithSigpipe) {
  const Process process = Child({"/bin/sh", "-c", R"({ "$0" "$@"; echo "status $?" >&2; } | true)", PLOTVANE_COMMAND,
                                 "data.csv", "-s", "2000x2000", "-o", "-"},
                                dir.Path().string(), "/dev/null")
                              .Finish();
  EXPECT_EQ(process.status, 0);
  EXPECT_EQ(process.err, "status 141\n");
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"data.csv"});
}

TEST_F(CommandProcess, WritesChartBmpByDefault) {
  Process p = Spawn({"data.csv", "-q"}, dir.Path().string());
  EXPECT_EQ(p.status, 0) << p.err;
  Picture picture;
  EXPECT_TRUE(ReadBmp24(dir.File("chart.bmp"), picture));
}

TEST_F(CommandProcess, ExitStatusesAndNothingLeftBehind) {
  EXPECT_EQ(Spawn({"-V"}).status, 0);
  EXPECT_EQ(Spawn({"-V"}).out, "plotvane " + std::string(kVersion) + "\n" + std::string(kFileDescription) + "\n");
  EXPECT_EQ(Spawn({"--bogus"}, dir.Path().string()).status, 2);
  WriteFile(dir.File("bad.csv"), "1,x\n");
  const std::set<std::string> before = dir.Entries();
  Process bad = Spawn({"bad.csv", "-o", "out.png"}, dir.Path().string());
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "plotvane: error: bad.csv, line 1, column 2: 'x' is not a number\n");
  EXPECT_EQ(Spawn({"data.csv", "-o", "none/out.png"}, dir.Path().string()).status, 1);
  EXPECT_EQ(Spawn({"data.csv", "-s", "100000x100000", "-o", "out.png"}, dir.Path().string()).status, 1);
  EXPECT_EQ(dir.Entries(), before);
}

// ---- Stopped by a signal. ----

struct SignalCase {
  const char* name;
  int signal;
  std::string output;
  friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class CommandSignals : public CommandProcess, public testing::WithParamInterface<SignalCase> {};

// The signal comes while the picture is drawn and written: its temporary file exists
// from before the drawing until the picture is complete.
TEST_P(CommandSignals, RemoveTheTemporaryFileAndKeepTheOldPicture) {
  const SignalCase& c = GetParam();
  std::string csv;
  for (int i = 0; i < 300'000; ++i) {
    csv += std::to_string(i % 97) + "," + std::to_string(i % 53) + "," + std::to_string(i % 41 - 20) + "\n";
  }
  WriteFile(dir.File("big.csv"), csv);
  WriteFile(dir.File(c.output), "the old picture");
  Child child(CommandLine({"big.csv", "-q", "-s", "6000x4000", "-o", c.output}), dir.Path().string(), "/dev/null");
  bool writing = false;
  for (int i = 0; i < 60'000 && !writing; ++i) {
    for (const std::string& name : dir.Entries()) writing = writing || name.starts_with("." + c.output);
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(writing) << "no temporary file appeared";
  child.Signal(c.signal);
  const Process process = child.Finish();
  EXPECT_EQ(process.status, 128 + c.signal) << process.err;
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"big.csv", "data.csv", c.output}));
  EXPECT_EQ(ReadFile(dir.File(c.output)), "the old picture");
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, CommandSignals,
                         testing::Values(SignalCase{"TerminateABmp", SIGTERM, "out.bmp"},
                                         SignalCase{"InterruptAPng", SIGINT, "out.png"},
                                         SignalCase{"HangUpABmp", SIGHUP, "out.bmp"}),
                         testing_support::CaseName());

// A FIFO is opened for writing only once a reader comes; a signal ends that wait.
TEST_F(CommandProcess, ASignalEndsTheWaitForAFifosReader) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer holds a signal back until the call it lands in returns, and the
  // open, restarted, waits on.
  GTEST_SKIP() << "ThreadSanitizer delivers the signal only once the open returns";
#endif
  ASSERT_EQ(::mkfifo((dir.File("out.bmp")).c_str(), 0644), 0);
  Child child(CommandLine({"data.csv", "-o", "out.bmp"}), dir.Path().string(), "/dev/null");
  // Waiting in the FIFO's open, where the kernel tells (as root); else after a while.
  for (int i = 0; i < 500; ++i) {
    const std::string wchan = ReadFile("/proc/" + std::to_string(child.pid()) + "/wchan");
    if (wchan.find("fifo") != std::string::npos || wchan.find("partner") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  child.Signal(SIGTERM);
  const Process process = child.Finish(20);
  EXPECT_EQ(process.status, 128 + SIGTERM) << "the command did not end: " << process.err;
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"data.csv", "out.bmp"}));
}

// SIGTERM while several charts of a batch are written, some over older pictures:
// nothing temporary is left, an older picture is whole (old or new), and every chart
// finished before is in place.
TEST_F(CommandProcess, ASignalDuringABatchLeavesEveryPictureWhole) {
  ASSERT_EQ(::mkdir((dir.File("out")).c_str(), 0755), 0);
  std::vector<std::string> args = {"-q", "-j", "4", "-s", "3000x2000", "--output-dir", "out"};
  for (int i = 0; i < 12; ++i) {
    const std::string name = "t" + std::to_string(i);
    WriteFile(dir.File(name + ".csv"), std::to_string(i) + ",2,3\n4,5,6\n");
    if (i % 2 == 0) WriteFile(dir.File("out/" + name + ".bmp"), "the old picture");
    args.push_back(name + ".csv");
  }
  Child child(CommandLine(args), dir.Path().string(), "/dev/null");
  std::size_t writing = 0;
  for (int i = 0; i < 60'000 && writing < 2; ++i) {
    writing = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("out"), ignored)) {
      writing += entry.path().filename().string().starts_with(".") ? 1u : 0u;
    }
    if (writing < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(writing, 2u) << "no two temporary files at once";
  child.Signal(SIGTERM);
  const Process process = child.Finish();
  EXPECT_EQ(process.status, 128 + SIGTERM) << process.err;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("out"))) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with(".")) << name << " was left behind";
    if (name.starts_with(".")) continue;
    const int i = std::stoi(name.substr(1));
    const std::string contents = ReadFile(entry.path().string());
    if (i % 2 == 0 && contents == "the old picture") continue;
    Picture picture;
    EXPECT_TRUE(ReadBmp24(entry.path().string(), picture)) << name;
    EXPECT_EQ(picture.width, 3000) << name;
  }
}

// ---- Under a memory limit. ----

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // their shadow memory needs more address space than any limit leaves
#else
constexpr bool kSanitized = false;
#endif

// The command run by a shell that limits its address space to `kilobytes`.
std::vector<std::string> Limited(long kilobytes, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -v " + std::to_string(kilobytes) + R"( && exec "$0" "$@")",
                                   PLOTVANE_COMMAND};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// A picture too large for memory: the command says so and ends, leaving nothing.
// (10000 x 10000 fits in 700 MB since the surface is released before the PNG is
// encoded from the packed bitmap; 14000 x 14000 needs the surface and the packed
// bitmap at once, 1.2 GB.)
TEST_F(CommandProcess, APngTooLargeForMemoryFailsAndNeverHangs) {
  if (kSanitized) GTEST_SKIP() << "address-space limits do not work under sanitizers";
  const Process process =
      Child(Limited(700'000, {"data.csv", "-s", "14000x14000", "-o", "big.png"}), dir.Path().string(), "/dev/null").Finish(60);
  ASSERT_NE(process.status, -1) << "still running after a minute";
  EXPECT_EQ(process.status, 1);
  EXPECT_NE(process.err.find("not enough memory"), std::string::npos) << process.err;
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"data.csv"});
}

// -j 1024 where the system makes fewer threads (a limit of processes, here for an
// unprivileged user): the batch goes on with as many workers as can be made.
TEST_F(CommandProcess, TheLargestJobCountUnderAThreadLimitDrawsEveryChart) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0 || ::access("/usr/bin/prlimit", X_OK) != 0) {
    GTEST_SKIP() << "needs root, setpriv and prlimit";
  }
  ASSERT_EQ(::chmod(dir.Path().string().c_str(), 0777), 0);
  std::vector<std::string> argv = {"/usr/bin/prlimit", "--nproc=40", "--", "/usr/bin/setpriv", "--reuid=65534",
                                   "--regid=65534", "--clear-groups", PLOTVANE_COMMAND, "-j", "1024", "-s", "200x100",
                                   "--output-dir", "out"};
  for (int i = 0; i < 100; ++i) {
    const std::string name = "t" + std::to_string(i) + ".csv";
    WriteFile(dir.File(name), std::to_string(i) + ",1\n2,3\n");
    argv.push_back(name);
  }
  const Process process = Child(argv, dir.Path().string(), "/dev/null").Finish();
  EXPECT_EQ(process.status, 0) << process.err.substr(0, 2000);
  EXPECT_EQ(process.err, "");
  EXPECT_TRUE(process.out.starts_with("wrote 100 charts to out/ in ")) << process.out;
  std::size_t pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("out"))) {
    pictures += entry.path().extension() == ".bmp" && !entry.path().filename().string().starts_with(".") ? 1u : 0u;
  }
  EXPECT_EQ(pictures, 100u);
}

// A batch under a limit of its address space draws every chart it could draw alone:
// charts that find no memory while many are drawn at once are drawn again with fewer
// at once, and what each worker reserves (its heap arena, its stack, the picture
// buffers kept between charts) is fitted to the limit. Before, at 400 MB, 16 charts
// at once wrote none of them.
TEST_F(CommandProcess, ABatchUnderAMemoryLimitDrawsEveryChart) {
  if (kSanitized) GTEST_SKIP() << "address-space limits do not work under sanitizers";
  std::vector<std::string> tables;
  for (int i = 0; i < 60; ++i) {
    const std::string name = "t" + std::to_string(i) + ".csv";
    WriteFile(dir.File(name), "1,2,3\n4,5,-6\n" + std::to_string(i) + ",8,9\n");
    tables.push_back(name);
  }
  const struct {
    long kilobytes;
    const char* format;
  } cases[] = {{1'000'000, "png"}, {400'000, "png"}, {400'000, "bmp"}, {150'000, "png"}};
  for (const auto& c : cases) {
    const std::string out = std::string("out-") + c.format + "-" + std::to_string(c.kilobytes);
    std::vector<std::string> args = {"-j", "16", "--format", c.format, "--output-dir", out};
    args.insert(args.end(), tables.begin(), tables.end());
    const Process process = Child(Limited(c.kilobytes, args), dir.Path().string(), "/dev/null").Finish(120);
    SCOPED_TRACE(out);
    EXPECT_EQ(process.status, 0) << process.err.substr(0, 2000);
    EXPECT_EQ(process.err, "");
    EXPECT_TRUE(process.out.starts_with("wrote 60 charts to " + out + "/ in ")) << process.out;
    std::size_t pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File(out))) {
      pictures += entry.path().extension() == std::string(".") + c.format ? 1u : 0u;
    }
    EXPECT_EQ(pictures, 60u);
  }
}

// An input that does not fit in memory is an input error, as an unreadable one is.
TEST_F(CommandProcess, AnInputTooLargeForMemoryIsAnInputError) {
  if (kSanitized) GTEST_SKIP() << "address-space limits do not work under sanitizers";
  {
    const int fd = ::open((dir.File("huge.csv")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const bool sized = ::ftruncate(fd, off_t{8} << 30) == 0;  // sparse: no disk space used
    ::close(fd);
    if (!sized) GTEST_SKIP() << "no sparse file of 8 GiB here";
  }
  const Process process = Child(Limited(700'000, {"huge.csv", "-o", "out.bmp"}), dir.Path().string(), "/dev/null").Finish();
  EXPECT_EQ(process.status, 2);
  EXPECT_EQ(process.err, "plotvane: error: cannot read 'huge.csv': it does not fit in memory\n");
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"data.csv", "huge.csv"}));
}

// A table costs memory in proportion to its text, whatever the column selection says
// and however its row lengths differ: under an address space that holds the table
// many times over, each case ends as it would without a limit.
struct BoundedCase {
  const char* name;
  std::string table;
  std::vector<std::string> args;  // before the table's name
  int status;
  std::string out;  // standard output
  std::string err;  // standard error
  friend void PrintTo(const BoundedCase& c, std::ostream* os) { *os << c.name; }
};

std::string OneWideRowAndManyShortOnes(std::size_t cells) {
  std::string text;
  for (std::size_t c = 1; c <= cells; ++c) text += std::to_string(c % 10) + (c < cells ? "," : "\n");
  for (std::size_t r = 0; r < cells; ++r) text += "5\n";
  return text;
}

class CommandMemory : public CommandProcess, public testing::WithParamInterface<BoundedCase> {};

TEST_P(CommandMemory, FollowsTheTableNotTheNumbersTyped) {
  if (kSanitized) GTEST_SKIP() << "address-space limits do not work under sanitizers";
  const BoundedCase& c = GetParam();
  WriteFile(dir.File("t.csv"), c.table);
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"t.csv", "-o", "c.bmp"});
  const Process process = Child(Limited(700'000, args), dir.Path().string(), "/dev/null").Finish(60);
  EXPECT_EQ(process.status, c.status);
  EXPECT_EQ(process.out, c.out);
  EXPECT_EQ(process.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    CommandProcess, CommandMemory,
    testing::Values(
        BoundedCase{"ARangeFarPastTheTable", "1,2,3\n4,5,6\n", {"--columns", "2-999999999"}, 2, "",
                    "plotvane: error: t.csv: no column 999999999 (--columns): the widest row has 3 cells\n"},
        BoundedCase{"ARangeToTheLargestInt", "1,2,3\n4,5,6\n", {"--columns", "8-2147483647"}, 2, "",
                    "plotvane: error: t.csv: no column 2147483647 (--columns): the widest row has 3 cells\n"},
        // 20001 rows as wide as the widest: 3.2 GB had every row kept whole.
        BoundedCase{"OneWideRowAmongShortOnes", OneWideRowAndManyShortOnes(20'000), {"-q"}, 0, "",
                    "plotvane: warning: 20000 rows are shorter than the longest (20000 cells) and are padded with "
                    "missing values\n"
                    "plotvane: warning: the table has 20000 columns; an overlap chart draws only the first 3\n"
                    "plotvane: warning: with 20001 rows in 640 pixels the category labels are cut to their middle "
                    "digits; a wider picture or fewer rows keeps them readable\n"}),
    testing_support::CaseName());

// The picture stays in memory from the library's drawing to the file: a system
// without /proc (no /dev/fd) draws both formats all the same.
TEST_F(CommandProcess, WithoutProcTheChartIsWritten) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtimes need /proc";
  if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "needs root and unshare";
  const Process process = Child({"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                                 R"(mount -t tmpfs none /proc && "$0" "$@" -o out.bmp && exec "$0" "$@" -o out.png)",
                                 PLOTVANE_COMMAND, "data.csv", "-q"},
                                dir.Path().string(), "/dev/null")
                              .Finish();
  if (process.status == 1 && process.err.find("mount") != std::string::npos) GTEST_SKIP() << process.err;
  EXPECT_EQ(process.status, 0) << process.err;
  EXPECT_EQ(process.err, "");
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"data.csv", "out.bmp", "out.png"}));
}

}  // namespace
}  // namespace plotvane::cli
