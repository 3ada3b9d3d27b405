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
#include "manual.h"
#include "options.h"
#include "plotvane_version.h"

namespace plotvane::serve {
namespace {

// Reads the whole of `text` as a decimal number of type Int, or gives null. std::from_chars skips
// no white space and takes no plus sign, and takes a minus only for a signed Int. Its range is
// Int's own: as std::uint16_t, "65535" is read and "65536" refused.
template <typename Int>
std::optional<Int> Whole(std::string_view text) {
  Int value{};
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping early counts as failure too: "12x" yields 12 with `end` at the x, and is refused
  // rather than cut short.
  if (text.empty() || failed != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A byte count, with an optional K, M or G (powers of 1024).
std::optional<std::size_t> Bytes(std::string_view text) {
  // The suffix is taken off first and the rest must be a plain number: "8M" becomes 8 * 1048576 =
  // 8388608, while "M" alone leaves an empty text, which Whole refuses.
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
  // Dividing the limit instead of multiplying the count keeps the test itself from wrapping. With
  // a 64-bit size_t and G, the largest count accepted is 17179869183.
  if (!count || *count > SIZE_MAX / scale) return std::nullopt;
  return *count * scale;
}

using K = cli::OptionKind;
constexpr cli::OptionSection kServeSection = cli::OptionSection::kOutput;
constexpr cli::OptionScope kServeScope = cli::OptionScope::kCommand;

// The server's own options, in the order of --help: from them the parser, --help and
// the manual page. `expects` is what a refusal names.
constexpr cli::OptionSpec kServeOptionTable[] = {
    {"listen", 0, "HOST:PORT", kServeSection, K::kText, kServeScope, 0, 0,
     "HOST:PORT, such as 127.0.0.1:8080 or [::1]:8080", "", "127.0.0.1:8080",
     "address to listen on; port 0 takes any free port"},
    {"jobs", 'j', "N", kServeSection, K::kWhole, kServeScope, 1, cli::kMaxJobs, "a whole number from 1 to 1024",
     "a whole number from 1 to 1024", "one per processor", "charts drawn at once"},
    {"max-body", 0, "BYTES", kServeSection, K::kWhole, kServeScope, 0, 0, "a byte count such as 8M",
     "a byte count, with K, M or G for powers of 1024", "8M",
     "largest POST body, refused from its length before it is read"},
    {"max-size", 0, "WxH", kServeSection, K::kSize, kServeScope, 0, 0,
     "WIDTHxHEIGHT that a PNG can hold, such as 4096x4096", "WIDTHxHEIGHT, at most what a PNG holds",
     "4096x4096", "largest picture"},
    {"max-rows", 0, "N", kServeSection, K::kWhole, kServeScope, 1, 0, "a whole number of at least 1",
     "a whole number of at least 1", "1000000", "most rows in a table"},
    {"max-header", 0, "BYTES", kServeSection, K::kWhole, kServeScope, 0, 0, "a byte count from 1K to 16M",
     "a byte count from 1K to 16M", "64K", "longest request line and headers"},
    {"idle-timeout", 0, "SECONDS", kServeSection, K::kWhole, kServeScope, 1, 3600, "whole seconds from 1 to 3600",
     "whole seconds from 1 to 3600", "5",
     "time a connection has to send a request's line and headers, from its opening or its previous answer"},
    {"timeout", 0, "SECONDS", kServeSection, K::kWhole, kServeScope, 1, 3600, "whole seconds from 1 to 3600",
     "whole seconds from 1 to 3600", "10",
     "time a body has to arrive after its headers, and the longest an answer may go unread, before the "
     "client is dropped"},
    {"max-connections", 0, "N", kServeSection, K::kWhole, kServeScope, 1, 100'000, "a whole number from 1 to 100000",
     "a whole number from 1 to 100000", "1024", "connections at once, more waiting to be accepted"},
    {"max-client-connections", 0, "N", kServeSection, K::kWhole, kServeScope, 1, 100'000,
     "a whole number from 1 to 100000", "a whole number from 1 to 100000", "64",
     "connections at once from one address"},
    {"memory", 0, "BYTES", kServeSection, K::kWhole, kServeScope, 0, 0, "a byte count of at least 16M",
     "a byte count of at least 16M", "512M",
     "memory budget of all requests together (bodies, tables, pictures and answers not yet read), beyond "
     "which a request waits up to 2 s, then gets 503 with Retry-After"},
    {"access-log", 0, "WHERE", kServeSection, K::kChoice, kServeScope, 0, 0, "off, stderr or a file",
     "off, stderr (journald keeps it) or a file to append to", "stderr",
     "where a line a request and the HTTP library's errors go"},
    {"help", 'h', "", kServeSection, K::kFlag, kServeScope, 0, 0, "", "", "", "show this help and exit"},
};

// A whole number within the option's range.
bool InRange(std::optional<unsigned> value, const cli::OptionSpec& option) {
  // Null fails as well, so callers need no check of their own. This suits only rows whose two
  // bounds are filled in: the byte counts have 0 and 0 and max-rows has 0 as its upper bound, so
  // Apply checks those by hand.
  return value && static_cast<std::int64_t>(*value) >= option.low && static_cast<std::int64_t>(*value) <= option.high;
}

// The option `name` (as given: "--jobs" or "-j") names, or null.
const cli::OptionSpec* FindServeOption(std::string_view name) {
  // Long names must match in full, with no abbreviations. A short name matches exactly two
  // characters, so "-j4" finds nothing here until Run has split it. A bare word finds nothing
  // either, and so ends as an unknown option.
  for (const cli::OptionSpec& option : kServeOptionTable) {
    if (name.starts_with("--") ? name.substr(2) == option.name
                               : option.shortName != 0 && name.size() == 2 && name[0] == '-' && name[1] == option.shortName) {
      return &option;
    }
  }
  return nullptr;
}

// One parse of one command line. Every outcome goes into `result_`: Apply fills its config, Fail
// turns its action into an error, and Run reads that action to know when to stop.
class Parser {
 public:
  ServeCommandLine Run(std::span<const char* const> args) {
    // The action is the loop's stop signal, since Apply returns nothing. The first error or help
    // therefore wins: "--help --bogus" shows the help, "--bogus --help" is refused.
    for (std::size_t i = 0; i < args.size() && result_.action == cli::Action::kRun; ++i) {
      std::string_view arg = args[i] != nullptr ? args[i] : "";
      std::string_view name = arg;
      std::optional<std::string_view> value;
      // Split at the first '=', so a value may hold more of them: "--access-log=a=b" gives "a=b".
      // "--jobs=" gives an empty value, which is still a value, so the next argument is not taken
      // in its place.
      if (arg.starts_with("--") && arg.find('=') != std::string_view::npos) {
        name = arg.substr(0, arg.find('='));
        value = arg.substr(arg.find('=') + 1);
      } else if (!arg.starts_with("--") && arg.size() > 2) {
        // -jN: a short option's value joined to it.
        const cli::OptionSpec* joined = FindServeOption(arg.substr(0, 2));
        // When nothing is split off, `name` stays the whole argument, which is longer than two
        // characters and so is refused below as unknown.
        if (joined != nullptr && joined->TakesValue()) {
          name = arg.substr(0, 2);
          value = arg.substr(2);
        }
      }
      const cli::OptionSpec* option = FindServeOption(name);
      if (option == nullptr) return Fail("unknown option '" + cli::Printable(arg) + "' of plotvane serve");
      // Settled before a value is looked for, so help never consumes the argument after it.
      if (option->name == "help") {
        result_.action = cli::Action::kHelp;
        break;
      }
      if (!value) {
        // The next argument is taken as it stands, even one that starts with a dash, and the
        // increment keeps the loop from reading it again as an option.
        if (i + 1 >= args.size() || args[i + 1] == nullptr) return Fail("option '" + std::string(name) + "' needs a value");
        value = args[++i];
      }
      Apply(*option, name, *value);
    }
    return result_;
  }

 private:
  ServeCommandLine Fail(std::string message) {
    // The result is returned for Run to pass on directly. Invalid drops it, and there the changed
    // action alone ends the loop.
    result_.action = cli::Action::kUsageError;
    result_.error = std::move(message);
    return result_;
  }

  void Invalid(std::string_view name, std::string_view value, const cli::OptionSpec& option) {
    Fail("option '" + std::string(name) + "' expects " + std::string(option.expects) + ", not '" +
         cli::Printable(value) + "'");
  }

  // `name` is the option as it was given, for its messages.
  void Apply(const cli::OptionSpec& option, std::string_view name, std::string_view value) {
    // Sets the one config field that the option stands for, and only after its value has passed,
    // so a refused value leaves the field as it was. An option given twice keeps its last value.
    ServerConfig& c = result_.config;
    const std::string_view key = option.name;
    if (key == "listen") {
      // The last colon separates the port, because an IPv6 host has colons of its own:
      // "[::1]:8080" gives host "[::1]" and port 8080. The brackets stay in the host, and
      // Server::Start strips them. An empty host, as in ":8080", is refused.
      const std::size_t colon = value.rfind(':');
      const std::optional<std::uint16_t> port =
          colon == std::string_view::npos ? std::nullopt : Whole<std::uint16_t>(value.substr(colon + 1));
      if (!port || colon == 0) return Invalid(name, value, option);
      c.host = std::string(value.substr(0, colon));
      c.port = *port;
    } else if (key == "jobs") {
      const std::optional<unsigned> jobs = Whole<unsigned>(value);
      if (!InRange(jobs, option)) return Invalid(name, value, option);
      c.threads = *jobs;
    } else if (key == "max-body") {
      const std::optional<std::size_t> bytes = Bytes(value);
      if (!bytes) return Invalid(name, value, option);
      c.limits.maxBody = *bytes;
    } else if (key == "max-header") {
      const std::optional<std::size_t> bytes = Bytes(value);
      // These bounds repeat in code what the table only says in words. The limit also sizes each
      // connection's memory pool in Server::Start: 64K gives 2 * 65536 + 16384 = 147456 bytes.
      if (!bytes || *bytes < 1024 || *bytes > (std::size_t{16} << 20)) {
        return Invalid(name, value, option);
      }
      c.maxHeader = *bytes;
    } else if (key == "max-size") {
      // "640x480" splits at index 3. A second x, as in "1x2x3", fails because "2x3" is not wholly
      // a number.
      const std::size_t x = value.find_first_of("xX");
      const std::optional<std::int32_t> w = x == std::string_view::npos ? std::nullopt : Whole<std::int32_t>(value.substr(0, x));
      const std::optional<std::int32_t> h = x == std::string_view::npos ? std::nullopt : Whole<std::int32_t>(value.substr(x + 1));
      // The type is signed, so "-5" parses and has to be refused here. FitsPng is asked last and
      // sees only positive sizes.
      if (!w || !h || *w < 1 || *h < 1 || !cli::FitsPng(*w, *h)) {
        return Invalid(name, value, option);
      }
      c.limits.maxWidth = *w;
      c.limits.maxHeight = *h;
    } else if (key == "max-rows") {
      const std::optional<std::size_t> rows = Whole<std::size_t>(value);
      // Read as std::size_t, with no upper bound but that type's.
      if (!rows || *rows < 1) return Invalid(name, value, option);
      c.limits.maxRows = *rows;
    } else if (key == "timeout" || key == "idle-timeout") {
      const std::optional<unsigned> seconds = Whole<unsigned>(value);
      if (!InRange(seconds, option)) return Invalid(name, value, option);
      (key == "timeout" ? c.timeout : c.idleTimeout) = std::chrono::seconds(*seconds);
    } else if (key == "memory") {
      const std::optional<std::size_t> bytes = Bytes(value);
      if (!bytes || *bytes < (std::size_t{16} << 20)) return Invalid(name, value, option);
      c.memoryBudget = *bytes;
    } else if (key == "access-log") {
      // Log::Open takes "off" and "stderr" as its two special words and anything else as a path,
      // so a file with such a name has to be given as "./off".
      if (value.empty()) return Invalid(name, value, option);
      c.accessLog = std::string(value);
    } else if (key == "max-client-connections") {
      const std::optional<unsigned> count = Whole<unsigned>(value);
      if (!InRange(count, option)) return Invalid(name, value, option);
      c.maxClientConnections = *count;
    } else {
      // Reached for max-connections alone, as Run handles help itself. An option added to the
      // table without a branch above would land here and change the connection limit.
      const std::optional<unsigned> count = Whole<unsigned>(value);
      if (!InRange(count, option)) return Invalid(name, value, option);
      c.maxConnections = *count;
    }
  }

  // Parsing starts from ServerConfig's own defaults, and the default texts in the option table are
  // not read by this parser. hardware_concurrency() may return 0 when the count is unknown, hence
  // the floor of one thread.
  ServeCommandLine result_ = [] {
    ServeCommandLine defaults;
    defaults.config.threads = std::max(1u, std::thread::hardware_concurrency());
    return defaults;
  }();
};

}  // namespace

// A new Parser for each call, so nothing carries over. After a usage error the config may hold the
// options read before it: check the action first.
ServeCommandLine ParseServeCommandLine(std::span<const char* const> args) {
  return Parser().Run(args);
}

std::span<const cli::OptionSpec> ServeOptionTable() { return kServeOptionTable; }

std::string ServeHelpText() {
  std::string help = R"(Usage: plotvane serve [--listen HOST:PORT] [-j N] [limits]
Serves charts over HTTP, drawn as the command draws them:
  GET  /chart.png?data=12,9.5,3;15,11,4&type=overlap&title=Sales&size=640x480
  POST /chart.png  with a text/csv body (options in the query) or an
                   application/json body {"table": [[12, 9.5, 3]], "options": {...}}
/chart.bmp gives the BMP. The options are the command's chart options under the
same names (type, title, x-title, y-title, size, label-step, label-base, grid,
y-step, marker, background, colors, columns). GET / is a page to try them in a
browser; GET /health answers ok. Errors are JSON: {"error": "...", "result": N}.

)";
  // An option added to the table shows up here by itself, but the chart options named in the text
  // above are written by hand.
  for (const cli::OptionSpec& option : kServeOptionTable) help += cli::OptionHelp(option);
  help += R"(
SIGTERM, SIGINT or SIGHUP stops it: the listening socket closed at once (new
connections refused), the requests in flight answered, exit status 0.
)";
  return help;
}

std::vector<cli::ManualEntry> ServeManualEntries() {
  std::vector<cli::ManualEntry> entries;
  for (const cli::OptionSpec& option : kServeOptionTable) {
    entries.push_back({"", option.shortName, std::string(option.name), std::string(option.metavar),
                       cli::OptionDescription(option)});
  }
  return entries;
}

std::vector<std::pair<std::string, std::string>> ServeManualFields() {
  return {{"VERSION", cli::RoffText(cli::kVersion)}};
}

// Blocks the stop signals, starts the server, then sleeps in sigwait until one arrives. Bad
// arguments and help return before any signal setting is touched.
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
  // This has to come before Start, which creates the threads. A blocked signal stays pending, so
  // one that arrives while the server is starting is not lost but picked up by sigwait below.
  pthread_sigmask(SIG_BLOCK, &stop, &previous);
  ::signal(SIGPIPE, SIG_IGN);

  Server server;
  std::string error;
  if (!server.Start(parsed.config, error)) {
    // The caller gets its signal mask back on this path too, or its process would go on holding
    // back SIGTERM and SIGINT.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    std::fprintf(console.err, "plotvane: error: %s\n", error.c_str());
    return cli::kExitNotWritten;
  }
  // An IPv6 host needs brackets in a URL: "::1" is printed as "[::1]", and one already given in
  // brackets is left alone. front() is reached only after a colon was found, so never on an empty
  // host.
  const bool six = parsed.config.host.find(':') != std::string::npos && parsed.config.host.front() != '[';
  // The port comes from the server rather than the config, since with port 0 the system picks it
  // during bind.
  std::fprintf(console.out, "plotvane: serving charts on http://%s%s%s:%u/\n", six ? "[" : "",
               parsed.config.host.c_str(), six ? "]" : "", static_cast<unsigned>(server.Port()));
  // Standard output is usually fully buffered when it is a pipe or a file, and without the flush
  // the address could stay unseen while the server runs.
  std::fflush(console.out);
  int received = 0;
  // sigwait returns an error number rather than setting errno, and `received` is meaningful only
  // once it returns 0.
  while (sigwait(&stop, &received) != 0) {
  }
  std::fprintf(console.err, "plotvane: %s: stopping after the requests in flight\n",
               received == SIGINT ? "SIGINT" : received == SIGHUP ? "SIGHUP" : "SIGTERM");
  // May wait for up to the request timeout twice, once for the requests in flight and once for the
  // workers' last answers. The signals are still blocked meanwhile, so a second Ctrl-C does not
  // cut those answers off.
  server.Stop();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return cli::kExitWritten;
}

}  // namespace plotvane::serve
