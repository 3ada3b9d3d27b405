// SPDX-License-Identifier: MIT
// A drawing context on a white bitmap, and pictures of it in letters, for the raster
// tests: '.' white, 'P' the pen colour, 'B' the brush colour, 'X' anything else.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "gdi/gdi.h"

namespace plotvane::testing {

inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kPenColor = RGB(255, 0, 0);
inline constexpr COLORREF kBrushColor = RGB(0, 0, 255);

using Picture = std::vector<std::string>;

class Canvas {
 public:
  Canvas(int width, int height, unsigned bitsPerPixel = 24) {
    m_dc.CreateCompatibleDC(nullptr);
    m_bitmap.CreateBitmap(width, height, 1, bitsPerPixel, nullptr);
    m_dc.SelectObject(&m_bitmap);
    for (int y = 0; y < height; ++y) m_dc.FillSpan(y, 0, width, kWhite);
  }

  CDC& Dc() { return m_dc; }
  CBitmap& Bitmap() { return m_bitmap; }

  Picture Window(int left, int top, int width, int height) const {
    Picture picture;
    for (int y = top; y < top + height; ++y) {
      std::string row;
      for (int x = left; x < left + width; ++x) {
        const COLORREF c = m_bitmap.GetPixel(x, y);
        row += c == kWhite ? '.' : c == kPenColor ? 'P' : c == kBrushColor ? 'B' : 'X';
      }
      picture.push_back(row);
    }
    return picture;
  }
  Picture All() const { return Window(0, 0, m_bitmap.Width(), m_bitmap.Height()); }

 private:
  // The bitmap outlives the context's hold on it: destroying it while selected is
  // also safe, but not what these tests are about.
  CBitmap m_bitmap;
  CDC m_dc;
};

// A solid pen of `width` (kPenColor unless given) and a solid brush (kBrushColor
// unless given), selected for the life of this object.
class Tools {
 public:
  Tools(CDC& dc, int width, COLORREF penColor = kPenColor, COLORREF brushColor = kBrushColor)
      : m_dc(dc),
        m_pen(PS_SOLID, width, penColor),
        m_brush(brushColor),
        m_pOldPen(dc.SelectObject(&m_pen)),
        m_pOldBrush(dc.SelectObject(&m_brush)) {}
  ~Tools() {
    m_dc.SelectObject(m_pOldBrush);
    m_dc.SelectObject(m_pOldPen);
  }
  Tools(const Tools&) = delete;
  Tools& operator=(const Tools&) = delete;

 private:
  CDC& m_dc;
  CPen m_pen;
  CBrush m_brush;
  CPen* m_pOldPen;
  CBrush* m_pOldBrush;
};

// True when the two bitmaps, of one size, hold the same colour at every pixel.
inline bool SamePixels(const CBitmap& a, const CBitmap& b) {
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
    }
  }
  return true;
}

inline std::string SideBySide(const Picture& expected, const Picture& actual) {
  std::ostringstream out;
  out << "expected / actual ('*' marks differing rows)\n";
  for (std::size_t y = 0; y < expected.size() || y < actual.size(); ++y) {
    const std::string e = y < expected.size() ? expected[y] : "";
    const std::string a = y < actual.size() ? actual[y] : "";
    out << (e == a ? "  " : "* ") << e << "   " << a << "\n";
  }
  return out.str();
}

}  // namespace plotvane::testing
