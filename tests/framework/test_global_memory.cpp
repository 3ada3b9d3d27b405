// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "hooks/scripted_hooks.h"
#include "framework/global_memory.h"

namespace plotvane {
namespace {

// A resize may move the block and return a different handle, so each step continues with the
// handle the last call returned.
TEST(GlobalMemory, ReAllocKeepsTheContentsUpToTheSmallerSize) {
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, 4);
  ASSERT_NE(block, nullptr);
  std::memcpy(GlobalLock(block), "abcd", 4);
  GlobalUnlock(block);

  // The block grows from 4 to 1,048,576 bytes. GMEM_ZEROINIT clears only the added part, so the
  // checks read its first byte, at index 4, and its last, at 1,048,575.
  HGLOBAL grown = GlobalReAlloc(block, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(GlobalSize(grown), std::size_t{1} << 20);
  const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(grown));
  EXPECT_EQ(std::memcmp(bytes, "abcd", 4), 0);
  EXPECT_EQ(bytes[4], 0);
  EXPECT_EQ(bytes[(1 << 20) - 1], 0);
  GlobalUnlock(grown);

  HGLOBAL shrunk = GlobalReAlloc(grown, 2, GMEM_MOVEABLE);
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(GlobalSize(shrunk), 2u);
  EXPECT_EQ(std::memcmp(GlobalLock(shrunk), "ab", 2), 0);
  GlobalUnlock(shrunk);
  // GlobalFree returns null on success and the handle itself on failure.
  EXPECT_EQ(GlobalFree(shrunk), nullptr);
}

TEST(GlobalMemory, ZeroInitialisedAndEmptyBlocks) {
  HGLOBAL zeroed = GlobalAlloc(GMEM_ZEROINIT, 64);
  ASSERT_NE(zeroed, nullptr);
  const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(zeroed));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes[i], 0) << i;
  GlobalUnlock(zeroed);
  GlobalFree(zeroed);

  // An empty block still locks: null from a lock means failure.
  HGLOBAL empty = GlobalAlloc(GMEM_FIXED, 0);
  ASSERT_NE(empty, nullptr);
  // Windows may round an empty block up to a byte.
  EXPECT_LE(GlobalSize(empty), 1u);
  EXPECT_NE(GlobalLock(empty), nullptr);
  GlobalUnlock(empty);
  GlobalFree(empty);
}

TEST(GlobalMemory, LocksAreCountedAndUnlockSaysWhetherOneRemains) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_NE(block, nullptr);
  // The low byte of GlobalFlags is the lock count; with no other flag set, the whole result equals
  // that count.
  EXPECT_EQ(GlobalFlags(block), 0u);
  // Unlocking a block that has no locks must not take the count below zero: the two locks that
  // follow have to bring it to exactly 2.
  EXPECT_FALSE(GlobalUnlock(block));
  GlobalLock(block);
  GlobalLock(block);
  EXPECT_EQ(GlobalFlags(block), 2u);
  // The result tells whether a lock remains: going from 2 to 1 gives true, from 1 to 0 false.
  // False here is the normal end, not an error.
  EXPECT_TRUE(GlobalUnlock(block));
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GlobalFlags(block), 0u);
  GlobalFree(block);
}

TEST(GlobalMemory, NullHandlesAndImpossibleSizesFailQuietly) {
  EXPECT_EQ(GlobalLock(nullptr), nullptr);
  EXPECT_FALSE(GlobalUnlock(nullptr));
  EXPECT_EQ(GlobalSize(nullptr), 0u);
  EXPECT_EQ(GlobalFlags(nullptr), 0u);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  // Unlike realloc, a resize of null does not allocate a new block.
  EXPECT_EQ(GlobalReAlloc(nullptr, 8, GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, SIZE_MAX), nullptr);

  HGLOBAL block = GlobalAlloc(GMEM_FIXED, 8);
  ASSERT_NE(block, nullptr);
  // A failed resize leaves the block as it was.
  EXPECT_EQ(GlobalReAlloc(block, SIZE_MAX, GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GlobalSize(block), 8u);
  // The failed resize did not consume the handle, so it must still be freed here.
  GlobalFree(block);
}

TEST(GlobalMemory, ScriptedFailureCountsEveryAttempt) {
  // One attempt succeeds and the later ones fail. The allocation, the resize and the second
  // allocation make 3 calls, failures included.
  ScriptedAllocationFailure script(1);
  HGLOBAL first = GlobalAlloc(GMEM_FIXED, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(GlobalReAlloc(first, 16, GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 8), nullptr);
  EXPECT_EQ(script.Calls(), 3u);
  EXPECT_EQ(GlobalSize(first), 8u);
  GlobalFree(first);
}

TEST(GlobalMemory, ScriptsNestAndEndWithTheirScope) {
  {
    ScriptedAllocationFailure outer(5);
    {
      ScriptedAllocationFailure inner(0);
      EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 8), nullptr);
    }
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 8);
    EXPECT_NE(block, nullptr);
    // The allocation refused under the inner script is not charged to the outer one, which has
    // counted only the allocation after the inner scope ended.
    EXPECT_EQ(outer.Calls(), 1u);
    GlobalFree(block);
  }
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, 8);
  EXPECT_NE(block, nullptr);
  GlobalFree(block);
}

TEST(GlobalMemory, OwnerFreesAndLockUnlocksAtTheEndOfTheirScope) {
  // Moveable: Windows counts the locks of moveable blocks only.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_NE(block, nullptr);
  {
    CGlobalLock lock(block);
    EXPECT_NE(lock.Data(), nullptr);
    EXPECT_EQ(lock.Size(), 8u);
    EXPECT_EQ(GlobalFlags(block), 1u);
  }
  EXPECT_EQ(GlobalFlags(block), 0u);

  CGlobalLock none(nullptr);
  EXPECT_EQ(none.Data(), nullptr);
  EXPECT_EQ(none.Size(), 0u);

  // Under the address sanitizer a block the owner forgot to free is reported as a
  // leak, and one freed twice as an error.
  CGlobalBlockOwner owner(block);
  // Release empties the owner without freeing the block, so the same handle can be given back to
  // it below.
  HGLOBAL released = owner.Release();
  EXPECT_EQ(owner.Get(), nullptr);
  owner.Reset(released);
  // Taking the 4-byte block makes the owner free the 8-byte one; the new block goes when the owner
  // leaves scope.
  owner.Reset(GlobalAlloc(GMEM_FIXED, 4));
  EXPECT_EQ(GlobalSize(owner.Get()), 4u);
}

}  // namespace
}  // namespace plotvane
