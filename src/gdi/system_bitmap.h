// SPDX-License-Identifier: MIT
// A bitmap that the system's own GDI holds and draws, for the screen formats the
// raster does not draw (anything but 24 and 32 bits without a palette).
//
// On Windows a chart drawn against a 16-, 15-, 8-, 4- or 1-bit display is drawn into a
// bitmap compatible with that display, by GDI's own primitives, and captured by GDI's
// own GetDIBits: its pixels, brush dithering and colour table are the system's. Where
// there is no such system (POSIX) none is made, and a picture of such a format cannot
// be drawn at all.
//
// Each bitmap has its own memory context and GDI objects: nothing is shared between
// bitmaps or threads. The bitmap is selected into that context only while one
// primitive draws, so that the text renderer's context may select it in turn.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "framework/types.h"

namespace plotvane {

struct BITMAPINFOHEADER;
struct DeviceFormat;
struct PALETTEENTRY;

class SystemBitmap {
 public:
  // A bitmap of `format` drawn by the system, or null when the system does not draw
  // that format (SystemDraws) or cannot make the bitmap.
  static std::unique_ptr<SystemBitmap> Create(const DeviceFormat& format, int width, int height);
  ~SystemBitmap();
  SystemBitmap(const SystemBitmap&) = delete;
  SystemBitmap& operator=(const SystemBitmap&) = delete;

  // Planes x bits per pixel of the bitmap as the system made it.
  int BitsPixel() const;
  // The system's handle of the bitmap (an HBITMAP), for the text renderer.
  void* Handle() const;

  // The primitives, with the pen (style, width, colour) and brush colour given; the
  // line goes from `from` to `to`.
  void Line(POINT from, POINT to, int penStyle, int penWidth, COLORREF penColor);
  void Rectangle(const RECT& box, int penStyle, int penWidth, COLORREF penColor, COLORREF brush);
  void Ellipse(const RECT& box, int penStyle, int penWidth, COLORREF penColor, COLORREF brush);
  void Polygon(const POINT* points, int count, int penStyle, int penWidth, COLORREF penColor,
               COLORREF brush);
  // Columns [x0, x1) of row y in `color`.
  void FillSpan(int y, int x0, int x1, COLORREF color);

  // The system's GetDIBits of the bitmap on the screen's context with a palette of
  // `palette` selected and realised (none when empty): fills `header` (biSizeImage)
  // and `colorTable` (4 bytes an entry), and, when `bits` is given, the rows. Returns
  // the rows copied (without pixels, the scan lines GetDIBits reports), 0 on failure.
  int GetDIBits(std::span<const PALETTEENTRY> palette, unsigned start, unsigned count,
                std::span<std::uint8_t> bits, BITMAPINFOHEADER* header,
                std::span<std::uint8_t> colorTable) const;

  struct Impl;

 private:
  explicit SystemBitmap(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_pImpl;
};

// True when the system draws pictures of `format` itself: on Windows, the display's
// own format when the raster does not draw it (a format a test scripts for its thread
// is the system's only when it is the display's own).
bool SystemDraws(const DeviceFormat& format);

// Entries [start, start + count) of the system palette of the display, when the
// system draws `format` and it has a palette; returns how many were copied (the
// palette's size without a buffer), or -1 when the system does not draw `format`.
int SystemPaletteEntries(const DeviceFormat& format, unsigned start, unsigned count,
                         PALETTEENTRY* entries);

}  // namespace plotvane
