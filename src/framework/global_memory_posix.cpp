// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "framework/global_memory.h"
#include "os/hooks.h"
#include "os/page_memory.h"

namespace plotvane {

// Each block is its own allocation of image memory (a mapping from the system for a
// picture-sized block) with its lock count.
struct GlobalBlock {
  void* data = nullptr;
  std::size_t size = 0;
  // Counts GlobalLock calls not yet matched by GlobalUnlock. It is bookkeeping only: neither
  // GlobalReAlloc nor GlobalFree consults it.
  unsigned locks = 0;
};

namespace {

// Larger sizes cannot be addressed by pointer differences.
constexpr std::size_t kMaxBlockBytes =
    static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());

}  // namespace

HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes) {
  if (!hooks::AllocationAllowed() || bytes > kMaxBlockBytes) return nullptr;
  auto* block = new (std::nothrow) GlobalBlock;
  if (block == nullptr) return nullptr;
  block->data = AllocateImageMemory(bytes, (flags & GMEM_ZEROINIT) != 0);
  // The record is allocated before its storage, so it has to be deleted here or a failed
  // allocation would leak it.
  if (block->data == nullptr) {
    delete block;
    return nullptr;
  }
  block->size = bytes;
  return block;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, unsigned flags) {
  if (block == nullptr || !hooks::AllocationAllowed() || bytes > kMaxBlockBytes) return nullptr;
  void* data = ResizeImageMemory(block->data, block->size, bytes);
  // Nothing in the record has changed yet, so the caller's handle still describes the old storage.
  if (data == nullptr) return nullptr;
  // Only the added tail is cleared: growing from 100 to 160 bytes zeroes 60 bytes from offset 100.
  // This needs the old size, so it must run before block->size is updated.
  if ((flags & GMEM_ZEROINIT) != 0 && bytes > block->size) {
    std::memset(static_cast<std::uint8_t*>(data) + block->size, 0, bytes - block->size);
  }
  block->data = data;
  block->size = bytes;
  return block;
}

void* GlobalLock(HGLOBAL block) {
  if (block == nullptr) return nullptr;
  ++block->locks;
  return block->data;
}

bool GlobalUnlock(HGLOBAL block) {
  // A surplus unlock stops here, since decrementing an unsigned count of 0 would wrap round.
  if (block == nullptr || block->locks == 0) return false;
  --block->locks;
  return block->locks != 0;
}

std::size_t GlobalSize(HGLOBAL block) { return block == nullptr ? 0 : block->size; }

unsigned GlobalFlags(HGLOBAL block) { return block == nullptr ? 0 : block->locks; }

HGLOBAL GlobalFree(HGLOBAL block) {
  if (block == nullptr) return nullptr;
  // The size goes with the pointer, so the storage must be released before the record that holds
  // both is deleted.
  FreeImageMemory(block->data, block->size);
  delete block;
  return nullptr;
}

}  // namespace plotvane
