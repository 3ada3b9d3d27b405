// SPDX-License-Identifier: MIT
// Movable memory blocks addressed by handle, as the packed bitmap is kept in: Windows'
// global memory there, elsewhere a heap allocation per block. Nothing is shared
// between blocks or threads.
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
// True while the block stays locked after this unlock, false once it is unlocked
// (or was not locked).
bool GlobalUnlock(HGLOBAL block);
std::size_t GlobalSize(HGLOBAL block);
// The number of locks the block holds (0 for a null block).
unsigned GlobalFlags(HGLOBAL block);
// Frees the block; returns null on success.
HGLOBAL GlobalFree(HGLOBAL block);

// Owns a block and frees it when it goes out of scope.
class CGlobalBlockOwner {
 public:
  CGlobalBlockOwner() = default;
  explicit CGlobalBlockOwner(HGLOBAL block) : m_hBlock(block) {}
  ~CGlobalBlockOwner() { Reset(); }
  CGlobalBlockOwner(const CGlobalBlockOwner&) = delete;
  CGlobalBlockOwner& operator=(const CGlobalBlockOwner&) = delete;

  HGLOBAL Get() const { return m_hBlock; }
  // Hands the block to the caller.
  HGLOBAL Release();
  // Frees the block held, then holds `block`.
  void Reset(HGLOBAL block = nullptr);

 private:
  HGLOBAL m_hBlock = nullptr;
};

// Holds one lock on a block for a scope. Data() is null when the block could not be
// locked; Size() is then 0.
class CGlobalLock {
 public:
  explicit CGlobalLock(HGLOBAL block);
  ~CGlobalLock();
  CGlobalLock(const CGlobalLock&) = delete;
  CGlobalLock& operator=(const CGlobalLock&) = delete;

  std::uint8_t* Data() const { return m_pData; }
  std::size_t Size() const { return m_nSize; }

 private:
  HGLOBAL m_hBlock;
  std::uint8_t* m_pData;
  std::size_t m_nSize;
};

}  // namespace plotvane
