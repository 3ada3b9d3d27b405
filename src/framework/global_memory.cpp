// SPDX-License-Identifier: MIT
// The parts of the memory blocks every system shares: the owners of blocks and locks.
// The blocks themselves come from global_memory_posix.cpp (the heap) or
// global_memory_win32.cpp (Windows' own).
#include "framework/global_memory.h"

namespace plotvane {

HGLOBAL CGlobalBlockOwner::Release() {
  HGLOBAL block = m_hBlock;
  m_hBlock = nullptr;
  return block;
}

void CGlobalBlockOwner::Reset(HGLOBAL block) {
  if (m_hBlock != nullptr && m_hBlock != block) GlobalFree(m_hBlock);
  m_hBlock = block;
}

CGlobalLock::CGlobalLock(HGLOBAL block)
    : m_hBlock(block),
      m_pData(static_cast<std::uint8_t*>(GlobalLock(block))),
      m_nSize(m_pData == nullptr ? 0 : GlobalSize(block)) {}

CGlobalLock::~CGlobalLock() {
  if (m_pData != nullptr) GlobalUnlock(m_hBlock);
}

}  // namespace plotvane
