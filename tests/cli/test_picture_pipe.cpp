// Taking the library's picture through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_support.h"
#include "picture_pipe.h"

namespace plotvane::cli {
namespace {

struct DrainCase {
  const char* name;
  bool throws;  // the sink fails by throwing bad_alloc rather than by answering false
  friend void PrintTo(const DrainCase& c, std::ostream* os) { *os << c.name; }
};

class DrainAfterFailure : public testing::TestWithParam<DrainCase> {};

// Once the sink fails, the rest is still read: a writer that is not read any more
// would wait for ever on the full pipe (the library inside ChartToBmp, here a thread).
TEST_P(DrainAfterFailure, ReadsThePipeToItsEnd) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  constexpr std::size_t kTotal = std::size_t{4} << 20;
  std::size_t written = 0;
  std::thread writer([&] {
    // Gives up after five seconds without progress, so that the fault fails the test
    // instead of hanging it.
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::vector<char> block(1 << 16, 'x');
    while (written < kTotal) {
      pollfd ready{fds[1], POLLOUT, 0};
      if (::poll(&ready, 1, 5000) <= 0) break;
      const ssize_t n = ::write(fds[1], block.data(), std::min(block.size(), kTotal - written));
      if (n > 0) written += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  int calls = 0;
  const DrainResult drained = DrainPipe(fds[0], [&](std::span<const std::uint8_t>) {
    if (++calls > 1 && GetParam().throws) throw std::bad_alloc();
    return calls == 1;
  });
  writer.join();
  ::close(fds[0]);
  EXPECT_EQ(written, kTotal);
  EXPECT_FALSE(drained.taken);
  EXPECT_EQ(drained.readError, 0);
  EXPECT_EQ(calls, 2) << "the sink is not asked again once it failed";
}

INSTANTIATE_TEST_SUITE_P(PicturePipe, DrainAfterFailure,
                         testing::Values(DrainCase{"SinkAnswersFalse", false}, DrainCase{"SinkThrows", true}),
                         testing_support::CaseName());

}  // namespace
}  // namespace plotvane::cli
