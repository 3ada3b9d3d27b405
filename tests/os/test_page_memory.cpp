// SPDX-License-Identifier: MIT
// Image memory: buffers below and above the size that is mapped from the system,
// and every move between the two kinds.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "os/page_memory.h"

namespace plotvane {
namespace {

constexpr std::size_t kSmall = 1000;
constexpr std::size_t kLarge = kImageMemoryThreshold;
constexpr std::size_t kLarger = 3 * kImageMemoryThreshold + 12345;

bool AllZero(const void* memory, std::size_t bytes) {
  const auto* p = static_cast<const std::uint8_t*>(memory);
  for (std::size_t i = 0; i < bytes; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

TEST(ImageMemory, ZeroedBuffersAreZeroEvenWhereMemoryIsReused) {
  for (std::size_t bytes : {std::size_t{0}, kSmall, kLarge - 1, kLarge, kLarger}) {
    for (int round = 0; round < 2; ++round) {
      void* memory = AllocateImageMemory(bytes, true);
      ASSERT_NE(memory, nullptr) << bytes;
      EXPECT_TRUE(AllZero(memory, bytes)) << bytes << " bytes, round " << round;
      // Dirtied before it goes, so that a buffer made from it again shows it.
      std::memset(memory, 0xA5, bytes);
      FreeImageMemory(memory, bytes);
    }
  }
}

TEST(ImageMemory, ResizeKeepsTheContentsUpToTheSmallerSize) {
  const std::pair<std::size_t, std::size_t> moves[] = {
      {kSmall, kSmall / 2}, {kSmall, kLarge},  {kLarge, kLarger},
      {kLarger, kLarge},    {kLarger, kSmall}};
  for (const auto& [from, to] : moves) {
    auto* memory = static_cast<std::uint8_t*>(AllocateImageMemory(from, false));
    ASSERT_NE(memory, nullptr);
    for (std::size_t i = 0; i < from; ++i) memory[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    auto* moved = static_cast<std::uint8_t*>(ResizeImageMemory(memory, from, to));
    ASSERT_NE(moved, nullptr) << from << " to " << to;
    bool same = true;
    for (std::size_t i = 0; i < std::min(from, to) && same; ++i) {
      same = moved[i] == static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    EXPECT_TRUE(same) << from << " to " << to;
    // The whole new size is writable.
    std::memset(moved, 1, to);
    FreeImageMemory(moved, to);
  }
}

// True while `memory` lies in a mapping of this process (mincore answers ENOMEM for an
// address nothing is mapped at).
bool IsMapped(void* memory) {
  unsigned char resident = 0;
  return ::mincore(memory, 1, &resident) == 0;
}

// A thread keeps the picture-sized mappings it released for its next picture: they must
// go with the thread, or every thread of a batch would leave its buffers mapped.
TEST(ImageMemory, AThreadsKeptMappingsGoWhenItEnds) {
  void* kept[2] = {nullptr, nullptr};
  std::thread drawer([&kept] {
    for (int picture = 0; picture < 3; ++picture) {
      void* raster = AllocateImageMemory(kLarger, true);
      void* block = AllocateImageMemory(kLarge, false);
      ASSERT_NE(raster, nullptr);
      ASSERT_NE(block, nullptr);
      FreeImageMemory(block, kLarge);
      FreeImageMemory(raster, kLarger);
      kept[0] = raster;
      kept[1] = block;
    }
    // Released, yet still mapped for the thread's next picture.
    EXPECT_TRUE(IsMapped(kept[0]));
    EXPECT_TRUE(IsMapped(kept[1]));
  });
  drawer.join();
  EXPECT_FALSE(IsMapped(kept[0]));
  EXPECT_FALSE(IsMapped(kept[1]));
}

}  // namespace
}  // namespace plotvane
