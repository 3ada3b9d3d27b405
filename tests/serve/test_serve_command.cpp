// SPDX-License-Identifier: MIT
// The server as a user runs it: its command line, plotvane-serve stopped by a signal
// while a request is in flight, and `plotvane serve` running it alike.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_support.h"
#include "loopback_client.h"
#include "serve_command.h"

namespace plotvane::serve {
namespace {

using namespace std::chrono_literals;
using cli::testing_support::CaseName;
using testing_support::RawConnection;
using testing_support::StatusOf;

// Checks the server from two sides: the command-line parser called in process, and the built
// programs run as children. The parser tests compare the resulting configuration, or the error
// text, with what is expected. The process tests fork a program through ServeProcess, read the
// port from its standard output, talk to it over RawConnection, then signal it and check its exit
// status. They listen on port 0 and call Port() before connecting, since the system picks the port
// and the printed line shows that the server is listening.
ServeCommandLine Parse(std::vector<const char*> args) { return ParseServeCommandLine(args); }

TEST(ServeCommandLine, DefaultsListenOnLoopbackOnly) {
  const ServeCommandLine parsed = Parse({});
  ASSERT_EQ(parsed.action, cli::Action::kRun);
  EXPECT_EQ(parsed.config.host, "127.0.0.1");
  EXPECT_EQ(parsed.config.port, 8080);
  EXPECT_EQ(parsed.config.limits.maxBody, 8u << 20);
  EXPECT_EQ(parsed.config.limits.maxWidth, 4096);
  EXPECT_EQ(parsed.config.limits.maxHeight, 4096);
  EXPECT_EQ(parsed.config.limits.maxRows, 1'000'000u);
  EXPECT_EQ(parsed.config.maxHeader, 64u << 10);
  // Only a lower bound, so the test holds whatever thread count the parser chooses as its default.
  EXPECT_GE(parsed.config.threads, 1u);
  EXPECT_EQ(parsed.config.idleTimeout, std::chrono::seconds(5));
  EXPECT_EQ(parsed.config.timeout, std::chrono::seconds(10));
  EXPECT_EQ(parsed.config.maxConnections, 1024u);
  EXPECT_EQ(parsed.config.maxClientConnections, 64u);
  EXPECT_EQ(parsed.config.memoryBudget, std::size_t{512} << 20);
  EXPECT_EQ(parsed.config.accessLog, "stderr");
}

TEST(ServeCommandLine, TakesEveryLimit) {
  // Mixes the accepted spellings: a value as the next argument, after `=`, and joined to a short
  // option as in `-j3`. The suffixes are powers of two, so 2K is 2048 and 1M is 1048576. The IPv6
  // host keeps its brackets.
  const ServeCommandLine parsed =
      Parse({"--listen", "[::1]:0", "-j3", "--max-body=1M", "--max-size", "10000x8000", "--max-rows", "7",
             "--max-header", "2K", "--timeout", "4", "--max-connections", "9", "--idle-timeout", "2",
             "--max-client-connections", "3", "--memory", "64M", "--access-log", "/tmp/x.log"});
  ASSERT_EQ(parsed.action, cli::Action::kRun) << parsed.error;
  EXPECT_EQ(parsed.config.host, "[::1]");
  EXPECT_EQ(parsed.config.port, 0);
  EXPECT_EQ(parsed.config.threads, 3u);
  EXPECT_EQ(parsed.config.limits.maxBody, 1u << 20);
  EXPECT_EQ(parsed.config.limits.maxWidth, 10000);
  EXPECT_EQ(parsed.config.limits.maxHeight, 8000);
  EXPECT_EQ(parsed.config.limits.maxRows, 7u);
  EXPECT_EQ(parsed.config.maxHeader, 2048u);
  EXPECT_EQ(parsed.config.timeout, std::chrono::seconds(4));
  EXPECT_EQ(parsed.config.maxConnections, 9u);
  EXPECT_EQ(parsed.config.idleTimeout, std::chrono::seconds(2));
  EXPECT_EQ(parsed.config.maxClientConnections, 3u);
  EXPECT_EQ(parsed.config.memoryBudget, std::size_t{64} << 20);
  EXPECT_EQ(parsed.config.accessLog, "/tmp/x.log");
}

// The options of `plotvane serve --help`, each also in `plotvane --help` and on the
// manual page (whose own test keeps it in step with `plotvane --help`).
TEST(ServeCommandLine, HelpNamesEveryOptionTheMainHelpAndManualDo) {
  // The lookahead leaves the delimiter unread, so it can also open the next match: in `-j, -h` the
  // first match stops before the comma. A long name must end in a letter or digit, which keeps
  // trailing punctuation out of it.
  const std::regex option(R"((?:^|[\s,(\[])(--[a-z][a-z0-9-]*[a-z0-9]|-[A-Za-z])(?=[\s,=)\]]|$))");
  const std::string serveHelp = ServeHelpText();
  const std::string mainHelp = cli::HelpText();
  int found = 0;
  for (auto it = std::sregex_iterator(serveHelp.begin(), serveHelp.end(), option); it != std::sregex_iterator();
       ++it) {
    ++found;
    const std::string name = (*it)[1].str();
    if (name == "-h" || name == "--help") continue;
    // The trailing space stops a longer option from standing in for a shorter one: `--max-rows `
    // does not satisfy a search for `--max-row `.
    EXPECT_NE(mainHelp.find(name + " "), std::string::npos) << name << " is missing from plotvane --help";
    // The option is parsed alone, without a value. Other errors, such as a missing value, are fine
    // here; only an unknown option fails.
    EXPECT_EQ(ParseServeCommandLine(std::vector<const char*>{name.c_str()}).error.find("unknown option"),
              std::string::npos)
        << name << " is in the help only";
  }
  // Keeps the loop from passing without checking anything, should the pattern stop matching the
  // help. Repeated mentions of an option count too.
  EXPECT_GE(found, 9);
}

// One rejected command line. `message` need only occur somewhere in the error, so the rest of the
// wording can change freely.
struct BadCase {
  std::string name;
  std::vector<const char*> args;
  std::string message;
};

class ServeCommandLineErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(ServeCommandLineErrors, AreUsageErrors) {
  const ServeCommandLine parsed = Parse(GetParam().args);
  EXPECT_EQ(parsed.action, cli::Action::kUsageError);
  EXPECT_NE(parsed.error.find(GetParam().message), std::string::npos) << parsed.error;
}

// Each row breaks a single rule. The port 70000, for instance, is above the 65535 that a port can
// reach, and `--access-log=` gives an empty value, which differs from giving none as in the
// `--max-rows` row.
INSTANTIATE_TEST_SUITE_P(
    Serve, ServeCommandLineErrors,
    ::testing::Values(BadCase{"NoPort", {"--listen", "127.0.0.1"}, "expects HOST:PORT"},
                      BadCase{"PortTooLarge", {"--listen", "127.0.0.1:70000"}, "expects HOST:PORT"},
                      BadCase{"NoHost", {"--listen", ":80"}, "expects HOST:PORT"},
                      BadCase{"NoJobs", {"-j", "0"}, "from 1 to 1024"},
                      BadCase{"BodyNotBytes", {"--max-body", "8Q"}, "a byte count"},
                      BadCase{"PictureBeyondPng", {"--max-size", "2000000x10"}, "that a PNG can hold"},
                      BadCase{"NoTimeout", {"--timeout", "0"}, "whole seconds"},
                      BadCase{"NoIdleTimeout", {"--idle-timeout", "0"}, "whole seconds"},
                      BadCase{"TinyBudget", {"--memory", "1M"}, "at least 16M"},
                      BadCase{"NoLog", {"--access-log="}, "off, stderr or a file"},
                      BadCase{"ChartOption", {"--title", "x"}, "unknown option '--title' of plotvane serve"},
                      BadCase{"MissingValue", {"--max-rows"}, "needs a value"}),
    CaseName());

// A built program, its standard output read through a pipe.
class ServeProcess {
 public:
  // With `descriptors`, its limit of open files.
  explicit ServeProcess(std::vector<std::string> args, std::string program = PLOTVANE_SERVE,
                        rlim_t descriptors = 0) {
    int out[2];
    int err[2];
    if (::pipe(out) != 0) return;
    if (::pipe(err) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      // Standard output and error now hold their own copies of the write ends. Leaving the
      // originals open would keep extra descriptors in the program, which matters when their
      // number is limited.
      for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
      if (descriptors != 0) {
        // Sets the soft and the hard limit alike. Limits survive execv, so the program starts with
        // this one.
        const rlimit limit{descriptors, descriptors};
        ::setrlimit(RLIMIT_NOFILE, &limit);
      }
      // execv needs the program's name first and a null pointer last. The pointers refer to
      // strings owned by this constructor's parameters, which live until the call. If execv fails,
      // the child leaves with 127, and Wait() reports that.
      std::vector<char*> argv;
      argv.push_back(program.data());
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent keeps only the read ends. With its write ends closed, a read returns 0 once the
    // child has exited, which is how Drain() sees the end.
    out_ = out[0];
    err_ = err[0];
  }
  ~ServeProcess() {
    // A child not yet reaped is killed and then waited for, so a failed assertion leaves neither a
    // running server nor a zombie. After Wait() has reaped it, the pid may belong to another
    // process and must not be signalled.
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }

  // The port from the line it prints once it listens; 0 when none comes in 10 s.
  std::uint16_t Port() {
    // Reads one byte at a time so that nothing after the first line is taken from the pipe; a
    // later Output() still gets it. The 10 s apply to each byte.
    std::string line;
    pollfd ready{out_, POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&ready, 1, 10'000) > 0) {
      char c = 0;
      if (::read(out_, &c, 1) != 1) break;
      line += c;
    }
    const std::size_t colon = line.rfind(':');
    return colon == std::string::npos ? 0 : static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
  }
  void Signal(int signal) const { ::kill(pid_, signal); }
  // All it prints until it exits (or has printed nothing for `wait`).
  std::string Output(std::chrono::milliseconds wait) { return Drain(out_, wait); }
  std::string Errors(std::chrono::milliseconds wait) { return Drain(err_, wait); }
  // `wait` bounds each silence, not the whole call: every chunk that arrives starts it afresh.
  // Output that is already buffered can still be read after the child has exited.
  static std::string Drain(int fd, std::chrono::milliseconds wait) {
    std::string text;
    pollfd ready{fd, POLLIN, 0};
    char buffer[4096];
    while (::poll(&ready, 1, static_cast<int>(wait.count())) > 0) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }
  // The exit status, -1 when it has not exited within `wait`.
  int Wait(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (status_ < 0 && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // Death by a signal is reported as a shell does it: SIGKILL, number 9, gives 137. A plain
        // exit code is kept as it is.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else {
        std::this_thread::sleep_for(20ms);
      }
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  // Stays -1 until Wait() reaps the child, then keeps the result. Later calls return it without
  // another waitpid, and the destructor uses it to tell whether there is still a child to kill.
  int status_ = -1;
};

class ServeSignal : public ::testing::TestWithParam<int> {};

TEST_P(ServeSignal, FinishesTheRequestInFlightRefusesNewConnectionsAndExitsZero) {
  ServeProcess serve({"--listen", "127.0.0.1:0", "-j", "2", "--timeout", "5"});
  const std::uint16_t port = serve.Port();
  ASSERT_NE(port, 0) << "the server did not say where it listens";
  RawConnection inFlight(port);
  const std::string body = "1,2,3\n4,5,6\n";
  // Only the headers go out, promising 12 bytes of body. The server cannot answer until they come,
  // so the request is still in flight when the signal arrives.
  ASSERT_TRUE(inFlight.Send("POST /chart.png HTTP/1.1\r\nHost: x\r\nContent-Type: text/csv\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n"));
  // Gives the server time to read the headers before the signal; the next pause gives it time to
  // act on it. Together they stay well within the 5 s timeout set above.
  std::this_thread::sleep_for(200ms);
  serve.Signal(GetParam());
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(serve.Wait(0ms), -1) << "exited with a request in flight";
  // Draining: the listening socket is closed, so a proxy tries another instance.
  RawConnection during(port);
  EXPECT_FALSE(during.connected()) << "a new connection was taken while draining";
  // Completes the held request. The answer must be a full success, and only then is the exit
  // status of zero expected.
  ASSERT_TRUE(inFlight.Send(body));
  const std::string answer = inFlight.Receive(5s);
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_EQ(serve.Wait(10s), 0);
  RawConnection after(port);
  EXPECT_FALSE(after.connected());
}

INSTANTIATE_TEST_SUITE_P(Serve, ServeSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& param) {
                           // Test names take only letters and digits; these show which signal
                           // failed, where the default would be an index.
                           return param.param == SIGTERM ? std::string("Term")
                                  : param.param == SIGINT ? std::string("Int")
                                                          : std::string("Hup");
                         });

TEST(ServeProcessTest, AnIdleServerStopsAtOnce) {
  ServeProcess serve({"--listen", "127.0.0.1:0", "-j", "1"});
  // Waits for the server to be listening, not just for a port number. A SIGTERM that met the
  // default action would end the process, and Wait() would report 143.
  ASSERT_NE(serve.Port(), 0);
  const auto start = std::chrono::steady_clock::now();
  serve.Signal(SIGTERM);
  EXPECT_EQ(serve.Wait(10s), 0);
  // The 10 s above only keep a stuck server from hanging the test; this is the bound that matters.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// Out of descriptors, the server says so on stderr (the HTTP library's message) and
// answers again as soon as connections close.
TEST(ServeProcessTest, RunningOutOfDescriptorsIsLoggedAndOutlived) {
  ServeProcess serve({"--listen", "127.0.0.1:0", "-j", "1"}, PLOTVANE_SERVE, 30);
  const std::uint16_t port = serve.Port();
  ASSERT_NE(port, 0);
  {
    // Held by pointer because RawConnection can be neither copied nor moved, which a growing
    // vector would need.
    std::vector<std::unique_ptr<RawConnection>> many;
    // Twice as many connections as the 30 descriptors allowed. The kernel can complete a
    // connection before the server accepts it, so a connect that succeeds here does not mean the
    // server has a descriptor for it.
    for (int i = 0; i < 60; ++i) many.push_back(std::make_unique<RawConnection>(port));
    // Keeps them all open long enough for the server to run short. The end of the block then
    // closes them together.
    std::this_thread::sleep_for(500ms);
  }
  RawConnection health(port);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(health.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(StatusOf(health.Receive(10s)), 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  serve.Signal(SIGTERM);
  EXPECT_EQ(serve.Wait(10s), 0);
  // Read after the exit, so the pipe reaches its end and the text is complete.
  const std::string errors = serve.Errors(1s);
  EXPECT_NE(errors.find(" http: "), std::string::npos) << errors;
}

TEST(ServeProcessTest, ThePlotvaneCommandRunsTheServerWithTheSameArguments) {
  ServeProcess viaCommand({"serve", "--help"}, PLOTVANE_COMMAND);
  ServeProcess direct({"--help"});
  // Output is drained before Wait(), since a child blocked on a full pipe would never exit.
  const std::string help = direct.Output(10s);
  EXPECT_EQ(viaCommand.Output(10s), help);
  EXPECT_EQ(viaCommand.Wait(10s), 0);
  EXPECT_EQ(direct.Wait(10s), 0);
  // Two empty outputs would also compare equal; this makes sure there was help to compare.
  EXPECT_NE(help.find("--listen"), std::string::npos);

  ServeProcess serving({"serve", "--listen", "127.0.0.1:0", "-j", "1"}, PLOTVANE_COMMAND);
  const std::uint16_t port = serving.Port();
  ASSERT_NE(port, 0);
  RawConnection health(port);
  ASSERT_TRUE(health.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(StatusOf(health.Receive(5s)), 200);
  serving.Signal(SIGTERM);
  EXPECT_EQ(serving.Wait(10s), 0);

  ServeProcess refused({"serve", "--no-such-option"}, PLOTVANE_COMMAND);
  // A usage error must come through the `plotvane` command as exit status 2, unlike the 127 of a
  // program that could not be started.
  EXPECT_EQ(refused.Wait(10s), 2);
}

}  // namespace
}  // namespace plotvane::serve
