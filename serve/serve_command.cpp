// SPDX-License-Identifier: MIT
#include "serve_command.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <thread>

#include "image_file.h"
#include "options.h"

namespace plotvane::serve {
namespace {

template <typename Int>
std::optional<Int> Whole(std::string_view text) {
  Int value{};
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || failed != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A byte count, with an optional K, M or G (powers of 1024).
std::optional<std::size_t> Bytes(std::string_view text) {
  std::size_t scale = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K': case 'k': scale = std::size_t{1} << 10; break;
      case 'M': case 'm': scale = std::size_t{1} << 20; break;
      case 'G': case 'g': scale = std::size_t{1} << 30; break;
      default: break;
    }
    if (scale != 1) text.remove_suffix(1);
  }
  const std::optional<std::size_t> count = Whole<std::size_t>(text);
  if (!count || *count > SIZE_MAX / scale) return std::nullopt;
  return *count * scale;
}

class Parser {
 public:
  ServeCommandLine Run(std::span<const char* const> args) {
    for (std::size_t i = 0; i < args.size() && result_.action == cli::Action::kRun; ++i) {
      std::string_view arg = args[i] != nullptr ? args[i] : "";
      std::string_view name = arg;
      std::optional<std::string_view> value;
      if (arg.starts_with("--") && arg.find('=') != std::string_view::npos) {
        name = arg.substr(0, arg.find('='));
        value = arg.substr(arg.find('=') + 1);
      } else if (arg.starts_with("-j") && arg.size() > 2) {
        name = "-j";
        value = arg.substr(2);
      }
      if (name == "-h" || name == "--help") {
        result_.action = cli::Action::kHelp;
        break;
      }
      static constexpr std::string_view kTakingValues[] = {
          "--listen",     "-j",           "--jobs",         "--max-body",          "--max-size",
          "--max-rows",   "--max-header", "--timeout",      "--idle-timeout",      "--max-connections",
          "--max-client-connections",     "--memory",       "--access-log"};
      bool known = false;
      for (std::string_view option : kTakingValues) known = known || option == name;
      if (!known) return Fail("unknown option '" + cli::Printable(arg) + "' of plotvane serve");
      if (!value) {
        if (i + 1 >= args.size() || args[i + 1] == nullptr) return Fail("option '" + std::string(name) + "' needs a value");
        value = args[++i];
      }
      Apply(name, *value);
    }
    return result_;
  }

 private:
  ServeCommandLine Fail(std::string message) {
    result_.action = cli::Action::kUsageError;
    result_.error = std::move(message);
    return result_;
  }

  void Invalid(std::string_view name, std::string_view value, std::string_view expected) {
    Fail("option '" + std::string(name) + "' expects " + std::string(expected) + ", not '" + cli::Printable(value) +
         "'");
  }

  void Apply(std::string_view name, std::string_view value) {
    ServerConfig& c = result_.config;
    if (name == "--listen") {
      const std::size_t colon = value.rfind(':');
      const std::optional<std::uint16_t> port =
          colon == std::string_view::npos ? std::nullopt : Whole<std::uint16_t>(value.substr(colon + 1));
      if (!port || colon == 0) return Invalid(name, value, "HOST:PORT, such as 127.0.0.1:8080 or [::1]:8080");
      c.host = std::string(value.substr(0, colon));
      c.port = *port;
    } else if (name == "-j" || name == "--jobs") {
      const std::optional<unsigned> jobs = Whole<unsigned>(value);
      if (!jobs || *jobs < 1 || *jobs > cli::kMaxJobs) return Invalid(name, value, "a whole number from 1 to 1024");
      c.threads = *jobs;
    } else if (name == "--max-body") {
      const std::optional<std::size_t> bytes = Bytes(value);
      if (!bytes) return Invalid(name, value, "a byte count such as 8M");
      c.limits.maxBody = *bytes;
    } else if (name == "--max-header") {
      const std::optional<std::size_t> bytes = Bytes(value);
      if (!bytes || *bytes < 1024 || *bytes > (std::size_t{16} << 20)) {
        return Invalid(name, value, "a byte count from 1K to 16M");
      }
      c.maxHeader = *bytes;
    } else if (name == "--max-size") {
      const std::size_t x = value.find_first_of("xX");
      const std::optional<std::int32_t> w = x == std::string_view::npos ? std::nullopt : Whole<std::int32_t>(value.substr(0, x));
      const std::optional<std::int32_t> h = x == std::string_view::npos ? std::nullopt : Whole<std::int32_t>(value.substr(x + 1));
      if (!w || !h || *w < 1 || *h < 1 || !cli::FitsPng(*w, *h)) {
        return Invalid(name, value, "WIDTHxHEIGHT that a PNG can hold, such as 4096x4096");
      }
      c.limits.maxWidth = *w;
      c.limits.maxHeight = *h;
    } else if (name == "--max-rows") {
      const std::optional<std::size_t> rows = Whole<std::size_t>(value);
      if (!rows || *rows < 1) return Invalid(name, value, "a whole number of at least 1");
      c.limits.maxRows = *rows;
    } else if (name == "--timeout" || name == "--idle-timeout") {
      const std::optional<unsigned> seconds = Whole<unsigned>(value);
      if (!seconds || *seconds < 1 || *seconds > 3600) return Invalid(name, value, "whole seconds from 1 to 3600");
      (name == "--timeout" ? c.timeout : c.idleTimeout) = std::chrono::seconds(*seconds);
    } else if (name == "--memory") {
      const std::optional<std::size_t> bytes = Bytes(value);
      if (!bytes || *bytes < (std::size_t{16} << 20)) return Invalid(name, value, "a byte count of at least 16M");
      c.memoryBudget = *bytes;
    } else if (name == "--access-log") {
      if (value.empty()) return Invalid(name, value, "off, stderr or a file");
      c.accessLog = std::string(value);
    } else if (name == "--max-client-connections") {
      const std::optional<unsigned> count = Whole<unsigned>(value);
      if (!count || *count < 1 || *count > 100'000) return Invalid(name, value, "a whole number from 1 to 100000");
      c.maxClientConnections = *count;
    } else {
      const std::optional<unsigned> count = Whole<unsigned>(value);
      if (!count || *count < 1 || *count > 100'000) return Invalid(name, value, "a whole number from 1 to 100000");
      c.maxConnections = *count;
    }
  }

  ServeCommandLine result_ = [] {
    ServeCommandLine defaults;
    defaults.config.threads = std::max(1u, std::thread::hardware_concurrency());
    return defaults;
  }();
};

}  // namespace

ServeCommandLine ParseServeCommandLine(std::span<const char* const> args) {
  return Parser().Run(args);
}

std::string ServeHelpText() {
  return R"(Usage: plotvane serve [--listen HOST:PORT] [-j N] [limits]
Serves charts over HTTP, drawn as the command draws them:
  GET  /chart.png?data=12,9.5,3;15,11,4&type=overlap&title=Sales&size=640x480
  POST /chart.png  with a text/csv body (options in the query) or an
                   application/json body {"table": [[12, 9.5, 3]], "options": {...}}
/chart.bmp gives the BMP. The options are the command's chart options under the
same names (type, title, x-title, y-title, size, label-step, label-base, grid,
y-step, marker, background, colors, columns). GET / is a page to try them in a
browser; GET /health answers ok. Errors are JSON: {"error": "...", "result": N}.

      --listen HOST:PORT   address to listen on (default 127.0.0.1:8080); port 0
                           takes any free port
  -j, --jobs N             charts drawn at once (default: one per processor)
      --max-body BYTES     largest POST body (default 8M)
      --max-size WxH       largest picture (default 4096x4096, at most what a PNG
                           holds)
      --max-rows N         most rows in a table (default 1000000)
      --max-header BYTES   longest request line and headers (default 64K)
      --idle-timeout SECONDS
                           time a connection has to send a request's line and
                           headers, from its opening or its previous answer
                           (default 5)
      --timeout SECONDS    time a body has to arrive after its headers, and the
                           longest an answer may go unread (default 10)
      --max-connections N  connections at once; more wait to be accepted
                           (default 1024)
      --max-client-connections N
                           connections at once from one address (default 64)
      --memory BYTES       memory budget of all requests together: bodies,
                           tables, pictures and answers not yet read; a request
                           beyond it waits up to 2 s, then gets 503 with
                           Retry-After (default 512M)
      --access-log WHERE   off, stderr (default; journald keeps it) or a file to
                           append to: a line a request, and the HTTP library's
                           errors
  -h, --help               show this help and exit

SIGTERM, SIGINT or SIGHUP stops it: the listening socket closed at once (new
connections refused), the requests in flight answered, exit status 0.
)";
}

int RunServe(std::span<const char* const> args, const cli::Console& console) {
  ServeCommandLine parsed = ParseServeCommandLine(args);
  switch (parsed.action) {
    case cli::Action::kUsageError:
      std::fprintf(console.err, "plotvane: error: %s\nTry 'plotvane serve --help' for more information.\n",
                   parsed.error.c_str());
      return cli::kExitUsage;
    case cli::Action::kHelp:
    case cli::Action::kVersion: std::fputs(ServeHelpText().c_str(), console.out); return cli::kExitWritten;
    case cli::Action::kRun: break;
  }
  // The signals are taken by this thread alone: every thread the server starts
  // inherits the mask.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGHUP);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &stop, &previous);
  ::signal(SIGPIPE, SIG_IGN);

  Server server;
  std::string error;
  if (!server.Start(parsed.config, error)) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    std::fprintf(console.err, "plotvane: error: %s\n", error.c_str());
    return cli::kExitNotWritten;
  }
  const bool six = parsed.config.host.find(':') != std::string::npos && parsed.config.host.front() != '[';
  std::fprintf(console.out, "plotvane: serving charts on http://%s%s%s:%u/\n", six ? "[" : "",
               parsed.config.host.c_str(), six ? "]" : "", static_cast<unsigned>(server.Port()));
  std::fflush(console.out);
  int received = 0;
  while (sigwait(&stop, &received) != 0) {
  }
  std::fprintf(console.err, "plotvane: %s: stopping after the requests in flight\n",
               received == SIGINT ? "SIGINT" : received == SIGHUP ? "SIGHUP" : "SIGTERM");
  server.Stop();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return cli::kExitWritten;
}

}  // namespace plotvane::serve
