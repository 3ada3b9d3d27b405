// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hooks/scripted_hooks.h"
#include "framework/file.h"
#include "framework/global_memory.h"
#include "plotvane/plotvane.h"
#include "support/test_files.h"

namespace plotvane {
namespace {

using test_support::ReadBmp;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

// Put at the target path before a write that is made to fail. Three bytes are shorter than any BMP
// header, so even a partial overwrite shows when the file is compared.
const std::vector<std::uint8_t> kOld = {'o', 'l', 'd'};

// One call's arguments: a 3 x 2 side-by-side chart of 320 x 200 pixels.
struct Call {
  std::string path;
  // One value more than the grid's 3 * 2 = 6 cells. A test that enlarges `grid` alone must expect
  // a result that comes before the values are read.
  std::vector<double> data = {1, 2, 3, 4, 5, 6, 7};
  std::vector<std::uint32_t> colors = {0x00FFFFFF, 0x000000FF, 0x00FF0000, 0x0000FF00};
  OutputArgs output{nullptr, 320, 200};
  GridSize grid{3, 2};
  ChartArgs args{PLOTVANE_TYPE_SIDE_BY_SIDE, "Title", 1, 4, "x", "y", 1, 10, 0};

  explicit Call(std::string p) : path(std::move(p)) {}
  int Run() {
    // The pointer is taken at each run, not in the constructor: a copied or moved Call has its own
    // `path` buffer, and a pointer stored earlier could dangle.
    output.path = path.c_str();
    return ChartToBmp(data.data(), colors.data(), &output, &grid, &args);
  }
};

TEST(ChartToBmp, WritesTheChartAsABmpFile) {
  ScratchDir dir;
  Call call(dir.File("chart.bmp"));
  ASSERT_EQ(call.Run(), PLOTVANE_OK);
  const auto file = ReadBmp(call.path);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->width, 320);
  EXPECT_EQ(file->height, 200);
  EXPECT_EQ(file->bitCount, 24u);
  // 14 bytes of file header and 40 of info header make 54. A row is 320 * 3 = 960 bytes, already a
  // multiple of four, so no padding is added: 192054 in all.
  EXPECT_EQ(file->fileSize, 54u + 960 * 200);
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"chart.bmp"});
}

TEST(ChartToBmp, EveryTypeAndUnknownOnesAreSaved) {
  ScratchDir dir;
  // 5 and -1 are no known types; they must still give a readable picture, not an argument error.
  for (const int type : {0, 1, 2, 5, -1}) {
    Call call(dir.File("type" + std::to_string(type) + ".bmp"));
    call.args.type = type;
    EXPECT_EQ(call.Run(), PLOTVANE_OK) << type;
    EXPECT_TRUE(ReadBmp(call.path)) << type;
  }
}

TEST(ChartToBmp, NullRecordsAndPointersAreBadArguments) {
  ScratchDir dir;
  const std::string path = dir.File("chart.bmp");
  std::vector<double> data(7, 1.0);
  std::vector<std::uint32_t> colors(4, 0);
  OutputArgs output{path.c_str(), 320, 200};
  OutputArgs noPath{nullptr, 320, 200};
  GridSize grid{3, 2};
  ChartArgs args{1, nullptr, 1, 0, nullptr, nullptr, 0, 10, 0};
  // Each call nulls one thing and keeps the rest valid, so the result can only come from that one.
  EXPECT_EQ(ChartToBmp(nullptr, colors.data(), &output, &grid, &args), PLOTVANE_E_ARGUMENT);
  EXPECT_EQ(ChartToBmp(data.data(), nullptr, &output, &grid, &args), PLOTVANE_E_ARGUMENT);
  EXPECT_EQ(ChartToBmp(data.data(), colors.data(), nullptr, &grid, &args), PLOTVANE_E_ARGUMENT);
  EXPECT_EQ(ChartToBmp(data.data(), colors.data(), &output, nullptr, &args), PLOTVANE_E_ARGUMENT);
  EXPECT_EQ(ChartToBmp(data.data(), colors.data(), &output, &grid, nullptr), PLOTVANE_E_ARGUMENT);
  EXPECT_EQ(ChartToBmp(data.data(), colors.data(), &noPath, &grid, &args), PLOTVANE_E_ARGUMENT);
  // Has to stand before the last call, which succeeds and creates chart.bmp.
  EXPECT_TRUE(dir.Entries().empty());
  // Null texts are empty texts, not errors.
  EXPECT_EQ(ChartToBmp(data.data(), colors.data(), &output, &grid, &args), PLOTVANE_OK);
}

TEST(ChartToBmp, ResultCodes) {
  const struct {
    const char* name;
    GridSize grid;
    // The size limit is that of the file format: 65536 * 3 bytes a row times 65536 rows is about
    // 12.9 GB, more than the 32-bit size field of a BMP header can hold.
    std::int32_t width, height;
    const char* file;
    int result;
  } cases[] = {
      {"written", {3, 2}, 320, 200, "chart.bmp", PLOTVANE_OK},
      {"no rows", {0, 2}, 320, 200, "chart.bmp", PLOTVANE_OK},
      {"negative rows", {-5, 2}, 320, 200, "chart.bmp", PLOTVANE_OK},
      {"no columns", {3, 0}, 320, 200, "chart.bmp", PLOTVANE_E_ARGUMENT},
      {"negative columns", {3, -2}, 320, 200, "chart.bmp", PLOTVANE_E_ARGUMENT},
      {"too many values", {INT_MAX, INT_MAX}, 320, 200, "chart.bmp", PLOTVANE_E_ARGUMENT},
      {"too wide", {3, 2}, INT_MAX, 200, "chart.bmp", PLOTVANE_E_IMAGE_SIZE},
      {"too large", {3, 2}, 65536, 65536, "chart.bmp", PLOTVANE_E_IMAGE_SIZE},
      {"missing directory", {3, 2}, 320, 200, "missing/chart.bmp", PLOTVANE_E_CREATE_FILE},
      {"a directory", {3, 2}, 320, 200, "", PLOTVANE_E_CREATE_FILE},
  };
  for (const auto& c : cases) {
    // A fresh directory for each case, so that the entry count below speaks of this call alone:
    // one file on success, none after a failure.
    ScratchDir dir;
    Call call(dir.File(c.file));
    call.grid = c.grid;
    call.output.width = c.width;
    call.output.height = c.height;
    EXPECT_EQ(call.Run(), c.result) << c.name;
    EXPECT_EQ(dir.Entries().size(), c.result == PLOTVANE_OK ? 1u : 0u) << c.name;
  }
}

// A 16-bit screen here: no system draws it, and a picture without its shapes is
// never reported as written.
TEST(ChartToBmp, AScreenTheLibraryCannotDrawIsReportedAndWritesNothing) {
  ScratchDir dir;
  Call call(dir.File("chart.bmp"));
  ScriptedScreen screen(DeviceFormat{1, 16, false});
  EXPECT_EQ(call.Run(), PLOTVANE_E_SCREEN_DEPTH);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(ChartToBmp, OutOfMemoryForThePictureIsReported) {
  ScratchDir dir;
  // With 0 the first scripted allocation fails; with 1 the first succeeds and the second fails,
  // when there is already something to release.
  for (unsigned successes : {0u, 1u}) {
    Call call(dir.File("chart.bmp"));
    ScriptedAllocationFailure script(successes);
    EXPECT_EQ(call.Run(), PLOTVANE_E_NO_MEMORY) << successes;
  }
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(ChartToBmp, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  ScratchDir dir;
  const std::string path = dir.File("chart.bmp");
  // The write stops before the first byte, one byte short of the 14-byte file header, right after
  // both headers, among the pixels, and one byte short of the whole file (192053 of 192054).
  for (const std::uint64_t bytes : {0u, 13u, 54u, 1000u, 54u + 960 * 200 - 1}) {
    // Written anew in each round, so that a round never depends on what the one before left.
    WriteBytes(path, kOld);
    Call call(path);
    ScriptedWriteFailure script(bytes);
    EXPECT_EQ(call.Run(), PLOTVANE_E_WRITE_FILE) << bytes;
    EXPECT_EQ(ReadBytes(path), kOld) << bytes;
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"chart.bmp"}) << bytes;
  }
  {
    Call call(path);
    // No byte count is reached here, so only the finishing step fails: data that was all accepted
    // must still not replace the old file.
    ScriptedWriteFailure script(UINT64_MAX, 5 /* EIO */, /*failFinish=*/true);
    EXPECT_EQ(call.Run(), PLOTVANE_E_WRITE_FILE);
    EXPECT_EQ(ReadBytes(path), kOld);
  }
  // Both scripts have gone out of scope, so this call meets no fault and shows that the failures
  // before it block nothing.
  Call call(path);
  EXPECT_EQ(call.Run(), PLOTVANE_OK);
  EXPECT_TRUE(ReadBmp(path));
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"chart.bmp"});
}

TEST(ChartToBmp, ReplacesAnExistingPicture) {
  ScratchDir dir;
  Call small(dir.File("chart.bmp"));
  ASSERT_EQ(small.Run(), PLOTVANE_OK);
  Call large(dir.File("chart.bmp"));
  large.output.width = 640;
  ASSERT_EQ(large.Run(), PLOTVANE_OK);
  const auto file = ReadBmp(large.path);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->width, 640);
  // The length on disk, not the header's claim: 640 * 3 = 1920 bytes a row, 384054 in all against
  // 192054 for the first picture.
  EXPECT_EQ(file->bytes.size(), 54u + 1920 * 200);
}

TEST(ChartToBmp, PathOfAnyLengthTheSystemTakes) {
  ScratchDir dir;
  std::filesystem::path deep = dir.Path();
  // Each name stays below the usual limit of 255 bytes, while five of them with their separators
  // add 5 * 241 = 1205 to the path.
  for (int i = 0; i < 5; ++i) deep /= std::string(240, static_cast<char>('p' + i));
  std::filesystem::create_directories(deep);
  Call call((deep / "chart.bmp").string());
  ASSERT_GT(call.path.size(), 1200u);
  EXPECT_EQ(call.Run(), PLOTVANE_OK);
  EXPECT_TRUE(ReadBmp(call.path));
}

TEST(ChartToBmp, ConcurrentCallsOnDifferentFiles) {
  ScratchDir dir;
  // Sized before the threads start and never resized, so each thread writes its own element
  // without a lock.
  std::vector<int> results(8, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      Call call(dir.File("chart" + std::to_string(t) + ".bmp"));
      call.args.type = t % 3;
      // Widths run from 200 to 270, one per thread, so a picture that landed in another call's
      // file is noticed below.
      call.output.width = 200 + 10 * t;
      results[static_cast<std::size_t>(t)] = call.Run();
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(results[static_cast<std::size_t>(t)], PLOTVANE_OK) << t;
    const auto file = ReadBmp(dir.File("chart" + std::to_string(t) + ".bmp"));
    ASSERT_TRUE(file) << t;
    EXPECT_EQ(file->width, 200 + 10 * t);
  }
}

// ---- Real allocation failures, in a child process with a small address space ----

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kSanitizedHeap = true;
#else
// The test of __has_feature is nested, not joined with && to the defined() check, because a
// preprocessor without it could not parse the call.
constexpr bool kSanitizedHeap = false;
#endif
#else
constexpr bool kSanitizedHeap = false;
#endif

// The address space in use now, from /proc/self/status.
std::uint64_t AddressSpaceBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmSize:") {
      std::uint64_t kib = 0;
      status >> kib;
      return kib * 1024;
    }
  }
  // Without a VmSize line the caller's limit becomes 256 MiB in total instead of 256 MiB of
  // growth.
  return 0;
}

// Runs ChartToBmp in a child whose address space may grow by 256 MiB at most, and
// returns its result (or -1 when the child did not exit normally).
int RunWithLittleMemory(Call& call) {
  // Measured before the fork; the child starts with a copy of this address space, so the figure
  // holds for it too.
  const std::uint64_t limit = AddressSpaceBytes() + (std::uint64_t{256} << 20);
  const pid_t child = fork();
  if (child == 0) {
    const rlimit rl{limit, limit};
    if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(100);
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which would
    // otherwise run or be flushed twice. Only the low eight bits of a result survive as exit
    // status.
    _exit(call.Run());
  }
  int status = 0;
  // A child killed by a signal gives -1, so a crash cannot pass for a reported result.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(ChartToBmp, PictureLargerThanTheMemoryIsReportedAsNoMemory) {
  if (kSanitizedHeap) GTEST_SKIP() << "the sanitizer's heap ignores address-space limits";
  ScratchDir dir;
  Call call(dir.File("chart.bmp"));
  call.output.width = 30000;
  call.output.height = 30000;  // 2.7 GB at 24 bits: within the format, beyond the limit
  EXPECT_EQ(RunWithLittleMemory(call), PLOTVANE_E_NO_MEMORY);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(ChartToBmp, DataLargerThanTheMemoryIsReportedAsNoMemory) {
  if (kSanitizedHeap) GTEST_SKIP() << "the sanitizer's heap ignores address-space limits";
  // Room for 50 million values is asked for before any is read, so the small data
  // block here is never read past its end.
  ScratchDir dir;
  Call call(dir.File("chart.bmp"));
  // At eight bytes a double this is 400 million bytes, above the 268 million the child may add.
  // Were the request granted, reading would run past the seven values, hence the skip under
  // sanitizers.
  call.grid = {50'000'000, 1};
  EXPECT_EQ(RunWithLittleMemory(call), PLOTVANE_E_NO_MEMORY);
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
}  // namespace plotvane
