// The parts of the memory blocks every system shares: the test script of failures and
// the owners of blocks and locks. The blocks themselves come from
// global_memory_posix.cpp (the heap) or global_memory_win32.cpp (Windows' own).
#include "platform/global_memory.h"

namespace plotvane {

namespace {

// Per thread and only set by tests: concurrent saves never see each other's script.
thread_local ScriptedAllocationFailure* t_pScriptedAllocation = nullptr;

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
