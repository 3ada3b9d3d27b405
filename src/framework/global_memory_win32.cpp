// SPDX-License-Identifier: MIT
#include <cstddef>
#include <limits>

#include "framework/global_memory.h"
#include "os/hooks.h"
#include "os/win32.h"

namespace plotvane {

// A handle of ours is Windows' handle of the block; the type stays opaque.
struct GlobalBlock;

namespace {

HGLOBAL Ours(::HGLOBAL block) { return static_cast<HGLOBAL>(block); }
::HGLOBAL Theirs(HGLOBAL block) { return static_cast<::HGLOBAL>(block); }

// Larger sizes cannot be addressed by pointer differences.
constexpr std::size_t kMaxBlockBytes =
    static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());

// Windows' flags have the values of ours; only these three are passed on.
UINT WindowsFlags(unsigned flags) {
  return static_cast<UINT>(flags & (GMEM_MOVEABLE | GMEM_ZEROINIT));
}

}  // namespace

HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes) {
  if (!hooks::AllocationAllowed() || bytes > kMaxBlockBytes) return nullptr;
  // An empty moveable block would be a discarded one, which does not lock; a block
  // always owns storage, so that a successful lock never returns null.
  const bool moveable = (flags & GMEM_MOVEABLE) != 0;
  return Ours(::GlobalAlloc(WindowsFlags(flags), bytes == 0 && moveable ? 1 : bytes));
}

HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, unsigned flags) {
  if (block == nullptr || !hooks::AllocationAllowed() || bytes > kMaxBlockBytes) return nullptr;
  // A fixed block may move only when the caller allows it, as on every system.
  const bool moveable = (flags & GMEM_MOVEABLE) != 0;
  return Ours(
      ::GlobalReAlloc(Theirs(block), bytes == 0 && moveable ? 1 : bytes, WindowsFlags(flags)));
}

void* GlobalLock(HGLOBAL block) { return block == nullptr ? nullptr : ::GlobalLock(Theirs(block)); }

bool GlobalUnlock(HGLOBAL block) {
  return block != nullptr && ::GlobalUnlock(Theirs(block)) != FALSE;
}

std::size_t GlobalSize(HGLOBAL block) {
  return block == nullptr ? 0 : static_cast<std::size_t>(::GlobalSize(Theirs(block)));
}

unsigned GlobalFlags(HGLOBAL block) {
  return block == nullptr ? 0 : ::GlobalFlags(Theirs(block)) & GMEM_LOCKCOUNT;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  return block == nullptr ? nullptr : Ours(::GlobalFree(Theirs(block)));
}

}  // namespace plotvane
