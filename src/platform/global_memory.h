// Movable memory blocks addressed by handle, as the packed bitmap is kept in.
// Each block is its own heap allocation: nothing is shared between blocks or threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plotvane {

struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

inline constexpr unsigned GMEM_FIXED = 0x0000;
inline constexpr unsigned GMEM_MOVEABLE = 0x0002;
inline constexpr unsigned GMEM_ZEROINIT = 0x0040;

// A new block of `bytes` bytes, or null when it cannot be allocated.
HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes);
// The block resized (contents kept up to the smaller size), or null on failure, in
// which case the old block stays valid and owned by the caller.
HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, unsigned flags);
void* GlobalLock(HGLOBAL block);
bool GlobalUnlock(HGLOBAL block);
std::size_t GlobalSize(HGLOBAL block);
// Frees the block; returns null on success.
HGLOBAL GlobalFree(HGLOBAL block);

}  // namespace plotvane
