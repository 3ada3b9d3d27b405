// SPDX-License-Identifier: MIT
// A GDI object selected into a context for a scope, for the Windows platform files.
// Include after the project's own headers (os/win32.h).
#pragma once

#include <cstdint>

#include "os/win32.h"

namespace plotvane {

// Puts the previous object back into the context when the scope ends. A null object
// selects nothing.
class CSelection {
 public:
  CSelection(HDC dc, HGDIOBJ object)
      : m_hDC(dc), m_hPrevious(object != nullptr ? ::SelectObject(dc, object) : nullptr) {}
  ~CSelection() {
    if (Selected()) ::SelectObject(m_hDC, m_hPrevious);
  }
  CSelection(const CSelection&) = delete;
  CSelection& operator=(const CSelection&) = delete;
  bool Selected() const { return m_hPrevious != nullptr && m_hPrevious != Failed(); }

 private:
  // What SelectObject answers on failure.
  static HGDIOBJ Failed() { return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(-1)); }
  HDC m_hDC;
  HGDIOBJ m_hPrevious;
};

}  // namespace plotvane
