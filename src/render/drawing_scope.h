// SPDX-License-Identifier: MIT
// Scoped changes to a device context for the drawing steps.
//
// A step creates its pens, brushes and fonts on its own stack, declares them before the
// scopes that select them, and so deselects each one (putting back what it replaced)
// before it is destroyed, on every path out of the step.
#pragma once

#include "gdi/gdi.h"

namespace plotvane {

inline constexpr COLORREF kBlack = 0x000000;
inline constexpr COLORREF kWhite = 0xFFFFFF;
inline constexpr COLORREF kGridGrey = 0x808080;

inline constexpr int kLabelFontHeight = 15;
inline constexpr int kYTitleFontHeight = 12;
// Tenths of a degree: text rotated 90 degrees counter-clockwise.
inline constexpr int kUpwardEscapement = 900;

// The chart's one typeface at a given cell height and direction.
inline void CreateChartFont(CFont& font, int height, int escapement) {
  font.CreateFont(height, 0, escapement, 0, FW_NORMAL, 0, 0, 0, /*charSet*/ 0,
                  /*outPrecision*/ 4, /*clipPrecision*/ 0x20, /*quality*/ 2,
                  /*pitchAndFamily*/ 0, "Arial");
}

// Selects a pen, brush or font for the lifetime of the scope.
template <typename T>
class ScopedSelect {
 public:
  ScopedSelect(CDC& dc, T& object) : m_dc(dc), m_pPrevious(dc.SelectObject(&object)) {}
  ~ScopedSelect() { m_dc.SelectObject(m_pPrevious); }
  ScopedSelect(const ScopedSelect&) = delete;
  ScopedSelect& operator=(const ScopedSelect&) = delete;

 private:
  CDC& m_dc;
  T* m_pPrevious;
};

class ScopedBkMode {
 public:
  ScopedBkMode(CDC& dc, int mode) : m_dc(dc), m_nPrevious(dc.SetBkMode(mode)) {}
  ~ScopedBkMode() { m_dc.SetBkMode(m_nPrevious); }
  ScopedBkMode(const ScopedBkMode&) = delete;
  ScopedBkMode& operator=(const ScopedBkMode&) = delete;

 private:
  CDC& m_dc;
  int m_nPrevious;
};

class ScopedBkColor {
 public:
  ScopedBkColor(CDC& dc, COLORREF color) : m_dc(dc), m_crPrevious(dc.SetBkColor(color)) {}
  ~ScopedBkColor() { m_dc.SetBkColor(m_crPrevious); }
  ScopedBkColor(const ScopedBkColor&) = delete;
  ScopedBkColor& operator=(const ScopedBkColor&) = delete;

 private:
  CDC& m_dc;
  COLORREF m_crPrevious;
};

class ScopedTextColor {
 public:
  ScopedTextColor(CDC& dc, COLORREF color) : m_dc(dc), m_crPrevious(dc.SetTextColor(color)) {}
  ~ScopedTextColor() { m_dc.SetTextColor(m_crPrevious); }
  ScopedTextColor(const ScopedTextColor&) = delete;
  ScopedTextColor& operator=(const ScopedTextColor&) = delete;

 private:
  CDC& m_dc;
  COLORREF m_crPrevious;
};

}  // namespace plotvane
