// SPDX-License-Identifier: MIT
// ChartToBmp from many threads at once. Calls share nothing but the process (fonts,
// FreeType, the allocator), so a call made while fifteen others run must write the
// very bytes it writes alone. Run under ThreadSanitizer by the test command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "support/test_files.h"
#include "entry/test_reliability_support.h"

namespace plotvane {
namespace {

using reliability::ChartCall;
using reliability::FullChart;
using test_support::IsCompleteBmp;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::TreeEntries;

constexpr int kThreads = 16;
constexpr int kCallsPerThread = 24;

// Calls that differ in everything a call can vary: type, shape, size, values, texts,
// markers and colour forms. Every one draws text, so that fonts are matched, opened
// and rasterised on all threads at once.
std::vector<ChartCall> VariedCalls() {
  std::vector<ChartCall> calls;
  const std::int32_t types[] = {PLOTVANE_TYPE_OVERLAP, PLOTVANE_TYPE_SIDE_BY_SIDE,
                                PLOTVANE_TYPE_STACKED, 7};
  const std::int32_t markers[] = {PLOTVANE_MARKER_NONE, PLOTVANE_MARKER_TRIANGLE,
                                  PLOTVANE_MARKER_SQUARE, PLOTVANE_MARKER_CIRCLE,
                                  PLOTVANE_MARKER_DIAMOND};
  const char* const titles[] = {"Sales", "Temp\xE9rature \xB0" "C", "\xE6\x97\xA5\xE6\x9C\xAC",
                                "A rather long chart title that will not fit the band at all"};
  for (int i = 0; i < 20; ++i) {
    ChartCall call = FullChart(types[i % 4], 1 + (i * 5) % 23);
    call.cols = 1 + (i * 3) % 12;
    call.data.clear();
    for (std::int32_t k = 0; k <= call.rows * call.cols; ++k) {
      double value = 90.0 * std::sin(0.37 * k + i) + (i % 3 == 0 ? 0.0 : 40.0);
      if ((k + i) % 11 == 5) value = PLOTVANE_MISSING_VALUE;
      if ((k + i) % 17 == 8) value = std::nan("");
      call.data.push_back(value);
    }
    call.colors.clear();
    // Type 0 reads four colours whatever the shape, type 2 one per column and one more.
    for (std::int32_t c = 0; c <= std::max(call.cols, 3); ++c) {
      const std::uint32_t forms[] = {0x00C08040u + 0x101010u * static_cast<std::uint32_t>(c),
                                     0x80000000u | static_cast<std::uint32_t>((c + i) % 31),
                                     0x01000000u | 0x2040u * static_cast<std::uint32_t>(c),
                                     0x02336699u};
      call.colors.push_back(forms[(c + i) % 4]);
    }
    call.width = 200 + (i * 37) % 440;
    call.height = 100 + (i * 53) % 380;
    call.title = titles[i % 4];
    call.xTitle = i % 2 == 0 ? "Week" : "";
    call.yTitle = i % 3 == 0 ? "\xC4nderung %" : "Units";
    call.labelStep = i % 5;
    call.gridCount = (i * 7) % 12;
    call.labelBase = i * 100 - 300;
    call.yStep = i % 4 == 0 ? 0u : 5u * static_cast<std::uint32_t>(i);
    call.marker = markers[i % 5];
    calls.push_back(call);
  }
  return calls;
}

TEST(Concurrency, SixteenThreadsWriteWhatEachCallWritesAlone) {
  const std::vector<ChartCall> calls = VariedCalls();
  ScratchDir threadedDir;
  std::vector<std::vector<std::int32_t>> results(kThreads,
                                                 std::vector<std::int32_t>(kCallsPerThread, -1));
  const auto variant = [&](int thread, int k) {
    return static_cast<std::size_t>(thread * 7 + k) % calls.size();
  };
  const auto name = [](int thread, int k) {
    return "t" + std::to_string(thread) + "_" + std::to_string(k) + ".bmp";
  };
  const auto badPath = [&](int thread, int k) {
    return threadedDir.File("missing/" + name(thread, k));
  };

  // The threaded calls come first, so that whatever a process sets up on its first
  // call (font configuration, FreeType) is set up by sixteen threads at once.
  {
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        for (int k = 0; k < kCallsPerThread; ++k) {
          // Every sixth call fails to create its file, amid the others' writes.
          const std::string path = k % 6 == 5 ? badPath(t, k) : threadedDir.File(name(t, k));
          results[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)] =
              calls[variant(t, k)].Run(path);
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }

  ScratchDir aloneDir;
  std::vector<std::vector<std::uint8_t>> alone;
  for (std::size_t v = 0; v < calls.size(); ++v) {
    const std::string path = aloneDir.File(std::to_string(v) + ".bmp");
    ASSERT_EQ(calls[v].Run(path), PLOTVANE_OK) << "variant " << v;
    alone.push_back(ReadBytes(path));
    ASSERT_TRUE(IsCompleteBmp(alone.back(), calls[v].ImageWidth(), calls[v].ImageHeight()))
        << "variant " << v;
  }

  std::set<std::string> expectedFiles;
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kCallsPerThread; ++k) {
      SCOPED_TRACE("thread " + std::to_string(t) + ", call " + std::to_string(k) +
                   ", variant " + std::to_string(variant(t, k)));
      const std::int32_t result = results[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)];
      if (k % 6 == 5) {
        EXPECT_EQ(result, PLOTVANE_E_CREATE_FILE);
        continue;
      }
      EXPECT_EQ(result, PLOTVANE_OK);
      expectedFiles.insert(name(t, k));
      // Compared whole, so that a stray pixel of another thread's picture shows.
      EXPECT_TRUE(ReadBytes(threadedDir.File(name(t, k))) == alone[variant(t, k)]);
    }
  }
  // Nothing but the pictures: no temporary file of any call survived.
  EXPECT_EQ(TreeEntries(threadedDir.Path()), expectedFiles);
}

// Many threads replacing the same file: each replacement is a whole picture, so the
// file ends as one complete picture of one of the calls, never a mix of two.
TEST(Concurrency, ThreadsReplacingOneFileLeaveOneWholePicture) {
  const std::vector<ChartCall> calls = VariedCalls();
  ScratchDir dir;
  const std::string target = dir.File("shared.bmp");
  std::vector<std::int32_t> results(kThreads, -1);
  {
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        results[static_cast<std::size_t>(t)] = calls[static_cast<std::size_t>(t)].Run(target);
      });
    }
    for (auto& thread : threads) thread.join();
  }
  for (const std::int32_t result : results) EXPECT_EQ(result, PLOTVANE_OK);
  EXPECT_EQ(TreeEntries(dir.Path()), std::set<std::string>{"shared.bmp"});

  const auto written = ReadBytes(target);
  int matches = 0;
  ScratchDir aloneDir;
  for (int t = 0; t < kThreads; ++t) {
    const std::string path = aloneDir.File(std::to_string(t) + ".bmp");
    ASSERT_EQ(calls[static_cast<std::size_t>(t)].Run(path), PLOTVANE_OK);
    if (ReadBytes(path) == written) ++matches;
  }
  EXPECT_GE(matches, 1) << "the file is none of the pictures";
}

}  // namespace
}  // namespace plotvane
