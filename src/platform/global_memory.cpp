#include "platform/global_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/page_memory.h"

namespace plotvane {

struct GlobalBlock {
  void* data = nullptr;
  std::size_t size = 0;
  unsigned locks = 0;
};

namespace {

// Per thread and only set by tests: concurrent saves never see each other's script.
thread_local ScriptedAllocationFailure* t_pScriptedAllocation = nullptr;

// Larger sizes cannot be addressed by pointer differences.
constexpr std::size_t kMaxBlockBytes =
    static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());

}  // namespace

bool ScriptedAllocationAllowed() {
  ScriptedAllocationFailure* script = t_pScriptedAllocation;
  if (script == nullptr) return true;
  ++script->m_nCalls;
  if (script->m_nSuccesses == 0) return false;
  --script->m_nSuccesses;
  return true;
}

ScriptedAllocationFailure::ScriptedAllocationFailure(unsigned successes)
    : m_pPrevious(t_pScriptedAllocation), m_nSuccesses(successes) {
  t_pScriptedAllocation = this;
}

ScriptedAllocationFailure::~ScriptedAllocationFailure() { t_pScriptedAllocation = m_pPrevious; }

HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes) {
  if (!ScriptedAllocationAllowed() || bytes > kMaxBlockBytes) return nullptr;
  auto* block = new (std::nothrow) GlobalBlock;
  if (block == nullptr) return nullptr;
  block->data = AllocateImageMemory(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (block->data == nullptr) {
    delete block;
    return nullptr;
  }
  block->size = bytes;
  return block;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, unsigned flags) {
  if (block == nullptr || !ScriptedAllocationAllowed() || bytes > kMaxBlockBytes) return nullptr;
  void* data = ResizeImageMemory(block->data, block->size, bytes);
  if (data == nullptr) return nullptr;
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
  if (block == nullptr || block->locks == 0) return false;
  --block->locks;
  return block->locks != 0;
}

std::size_t GlobalSize(HGLOBAL block) { return block == nullptr ? 0 : block->size; }

unsigned GlobalFlags(HGLOBAL block) { return block == nullptr ? 0 : block->locks; }

HGLOBAL GlobalFree(HGLOBAL block) {
  if (block == nullptr) return nullptr;
  FreeImageMemory(block->data, block->size);
  delete block;
  return nullptr;
}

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
