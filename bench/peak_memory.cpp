// SPDX-License-Identifier: MIT
#include "peak_memory.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "plotvane/plotvane.h"

namespace plotvane::bench {

namespace {

// A "Vm...:   1234 kB" line of /proc/self/status, in bytes.
std::uint64_t StatusBytes(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  // 0 also stands for a field that is not found.
  if (status == nullptr) return 0;
  char line[256];
  std::uint64_t bytes = 0;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    // The colon check keeps a field from matching a longer name that begins with it. In "VmHWM:
    // 5120 kB" the number is read after the colon, giving 5120 * 1024 = 5242880 bytes.
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
      bytes = std::strtoull(line + length + 1, nullptr, 10) * 1024;
      break;
    }
  }
  std::fclose(status);
  return bytes;
}

}  // namespace

int RunPeakMemoryChild(int argc, char** argv) {
  if (argc != 4) return 2;
  // Must be read before MakeChartCall, which builds the dataset and would raise the figure.
  const std::uint64_t start = StatusBytes("VmRSS");
  const ChartCall call = MakeChartCall(std::atoi(argv[0]), std::atoi(argv[1]), std::atoi(argv[2]),
                                       std::atoll(argv[3]), ScratchPath("memory.bmp"));
  const std::int32_t result =
      ChartToBmp(call.data->data(), call.colors.data(), &call.output, &call.grid, &call.args);
  if (result != PLOTVANE_OK) return 1;
  // MeasurePeakMemory parses exactly these two numbers from the pipe, start first.
  std::printf("%llu %llu\n", static_cast<unsigned long long>(start),
              static_cast<unsigned long long>(StatusBytes("VmHWM")));
  return 0;
}

std::optional<PeakMemory> MeasurePeakMemory(int type, int width, int height, std::int64_t rows) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  std::string args[] = {std::string(kChildFlag), std::to_string(type), std::to_string(width),
                        std::to_string(height), std::to_string(rows)};
  // The child writes into the same scratch directory.
  ::setenv("PLOTVANE_BENCH_DIR", ScratchDirectory().c_str(), 1);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    char self[] = "/proc/self/exe";
    // argv[1] is the flag and argv[2] to argv[5] are type, width, height and rows, the four
    // arguments RunPeakMemoryChild expects.
    char* argv[] = {self,           args[0].data(), args[1].data(), args[2].data(),
                    args[3].data(), args[4].data(), nullptr};
    ::execv(self, argv);
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string output;
  char buffer[256];
  // Reads to end of file, which arrives only because the parent has closed its own write end.
  // Draining the pipe before waitpid also keeps a child with much output from blocking.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  PeakMemory peak;
  unsigned long long start = 0, high = 0;
  // A failed exec shows up here as exit status 127, and output without two numbers is treated as a
  // failure too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(output.c_str(), "%llu %llu", &start, &high) != 2) {
    return std::nullopt;
  }
  peak.startBytes = start;
  peak.peakBytes = high;
  return peak;
}

}  // namespace plotvane::bench
