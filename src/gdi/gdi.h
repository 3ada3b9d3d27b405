// SPDX-License-Identifier: MIT
// The drawing part of the platform: a device context (CDC) drawing into an in-memory
// raster held by a CBitmap, with pens, brushes, fonts and palettes selected into it.
//
// Drawing is aliased and follows GDI's integer pixel rules. Drawing operations are
// virtual (one call per primitive, never per pixel) so that a test can observe the
// calls a drawing step makes while still drawing them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/cstring.h"
#include "os/pixel_memory.h"
#include "framework/types.h"

namespace plotvane {

class CDC;
class SystemBitmap;
class TextRenderer;
namespace raster {
struct DrawMemory;
}

// ---- Constants -------------------------------------------------------------------
inline constexpr int PS_SOLID = 0;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

inline constexpr unsigned DT_LEFT = 0x00;
inline constexpr unsigned DT_CENTER = 0x01;
inline constexpr unsigned DT_RIGHT = 0x02;
inline constexpr unsigned DT_TOP = 0x00;
inline constexpr unsigned DT_VCENTER = 0x04;
inline constexpr unsigned DT_BOTTOM = 0x08;
inline constexpr unsigned DT_SINGLELINE = 0x20;

// GetDeviceCaps indices and the palette capability bit.
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int RASTERCAPS = 38;
inline constexpr int SIZEPALETTE = 104;
inline constexpr int RC_PALETTE = 0x0100;

inline constexpr int FW_NORMAL = 400;

struct SIZE {
  std::int32_t cx = 0;
  std::int32_t cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};

struct PALETTEENTRY {
  std::uint8_t peRed = 0;
  std::uint8_t peGreen = 0;
  std::uint8_t peBlue = 0;
  std::uint8_t peFlags = 0;
};

struct LOGFONT {
  std::int32_t lfHeight = 0;
  std::int32_t lfWidth = 0;
  std::int32_t lfEscapement = 0;
  std::int32_t lfOrientation = 0;
  std::int32_t lfWeight = 0;
  std::uint8_t lfItalic = 0;
  std::uint8_t lfUnderline = 0;
  std::uint8_t lfStrikeOut = 0;
  std::uint8_t lfCharSet = 0;
  std::uint8_t lfOutPrecision = 0;
  std::uint8_t lfClipPrecision = 0;
  std::uint8_t lfQuality = 0;
  std::uint8_t lfPitchAndFamily = 0;
  std::string lfFaceName;
};

struct TEXTMETRIC {
  std::int32_t tmHeight = 0;
  std::int32_t tmAscent = 0;
  std::int32_t tmDescent = 0;
  std::int32_t tmInternalLeading = 0;
  std::int32_t tmExternalLeading = 0;
};

// What GetObject reports of a bitmap.
struct BITMAP {
  std::int32_t bmType = 0;
  std::int32_t bmWidth = 0;
  std::int32_t bmHeight = 0;
  std::int32_t bmWidthBytes = 0;
  std::uint16_t bmPlanes = 1;
  std::uint16_t bmBitsPixel = 0;
  void* bmBits = nullptr;
};

// The pixel format of a device: the screen's, or a memory context's made to match it.
struct DeviceFormat {
  std::uint16_t planes = 1;
  std::uint16_t bitsPixel = 24;
  bool palette = false;  // palette-based device (RC_PALETTE)
};

// ---- Drawing objects -------------------------------------------------------------
class CGdiObject;

// One slot of a context holding an object: a link in that object's list of the
// contexts it is selected into. The links live in the context, one per slot, so that
// selecting and restoring allocate nothing and cannot fail (they run in destructors).
struct SelectionLink {
  CDC* m_pDC = nullptr;
  CGdiObject* m_pObject = nullptr;
  SelectionLink* m_pPrev = nullptr;
  SelectionLink* m_pNext = nullptr;
};

// A drawing object belongs to whoever created it. It is selected into a context,
// used, deselected (the previous object put back) and destroyed; a context never
// owns what is selected into it.
class CGdiObject {
 public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  virtual ~CGdiObject();

  // True once the object was created (the equivalent of a valid handle).
  bool IsCreated() const { return m_bCreated; }

 protected:
  bool m_bCreated = false;

 private:
  friend class CDC;
  void Link(SelectionLink& link) noexcept;
  static void Unlink(SelectionLink& link) noexcept;
  // The contexts this object is selected into, so that destroying it while selected
  // cannot leave a context pointing at it.
  SelectionLink* m_pSelections = nullptr;
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  bool CreatePen(int style, int width, COLORREF color);
  int GetStyle() const { return m_nStyle; }
  // Device width in pixels; 0 draws as 1.
  int GetWidth() const { return m_nWidth; }
  COLORREF GetColor() const { return m_crColor; }

 private:
  int m_nStyle = PS_SOLID;
  int m_nWidth = 1;
  COLORREF m_crColor = 0;
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  bool CreateSolidBrush(COLORREF color);
  COLORREF GetColor() const { return m_crColor; }

 private:
  COLORREF m_crColor = 0xFFFFFF;
};

class CFont : public CGdiObject {
 public:
  CFont() = default;
  bool CreateFont(int height, int width, int escapement, int orientation, int weight,
                  std::uint8_t italic, std::uint8_t underline, std::uint8_t strikeOut,
                  std::uint8_t charSet, std::uint8_t outPrecision, std::uint8_t clipPrecision,
                  std::uint8_t quality, std::uint8_t pitchAndFamily, const char* faceName);
  const LOGFONT& GetLogFont() const { return m_logFont; }

 private:
  LOGFONT m_logFont;
};

class CPalette : public CGdiObject {
 public:
  CPalette() = default;
  // version is 0x300; entries as given.
  bool CreatePalette(std::uint16_t version, const std::vector<PALETTEENTRY>& entries);
  const std::vector<PALETTEENTRY>& GetEntries() const { return m_aEntries; }

 private:
  std::vector<PALETTEENTRY> m_aEntries;
};

// Releases a bitmap's `bytes` of pixels.
struct FreeBitmapBits {
  std::size_t bytes = 0;
  void operator()(std::uint8_t* bits) const { FreePixels(bits, bytes); }
};

// A device bitmap: rows stored top row first, each row padded to a multiple of 4
// bytes. At 24 bits a pixel is blue, green, red; at 32 bits blue, green, red, 0.
// Drawing supports 24 and 32 bits; other depths hold pixels for conversion only,
// except a bitmap compatible with a format the system draws itself (SystemDraws):
// that one is the system's bitmap, drawn and read by the system, with no pixels here.
class CBitmap : public CGdiObject {
 public:
  CBitmap();
  ~CBitmap() override;
  // A bitmap of the context's pixel format. False when the size is not positive or
  // the pixels cannot be allocated.
  bool CreateCompatibleBitmap(CDC* dc, int width, int height);
  // A bitmap of the given format, initialised from `bits` (rows as above) when given.
  bool CreateBitmap(int width, int height, unsigned planes, unsigned bitsPerPixel,
                    const void* bits);
  // Fills `info` as GetObject does; returns the bytes written (0 when not created).
  int GetBitmap(BITMAP* info) const;

  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  int BitsPixel() const { return m_nBitsPixel; }
  std::size_t Stride() const { return m_nStride; }
  // Writable pixels: every hand-out moves the generation on.
  std::uint8_t* Row(int y) {
    ++m_nGeneration;
    return m_pBits.get() + static_cast<std::size_t>(y) * m_nStride;
  }
  const std::uint8_t* Row(int y) const {
    return m_pBits.get() + static_cast<std::size_t>(y) * m_nStride;
  }
  // Counts the times writable pixels were handed out (and the bitmap made). While it
  // stays the same, no pixel can have changed: a context uses it to tell that a box
  // it painted still holds its colour.
  std::uint64_t Generation() const { return m_nGeneration; }
  // Pixel colour at 24 or 32 bits; 0 outside the bitmap.
  COLORREF GetPixel(int x, int y) const;
  // The system's bitmap when the system holds this one, else null.
  SystemBitmap* System() const { return m_pSystem.get(); }
  // Its handle (an HBITMAP), or null.
  void* SystemHandle() const;
  // True when drawing into it draws: 24 or 32 bits, or the system's bitmap.
  bool IsDrawable() const {
    return m_bCreated && (m_pSystem != nullptr || m_nBitsPixel == 24 || m_nBitsPixel == 32);
  }

 private:
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nBitsPixel = 0;
  std::size_t m_nStride = 0;
  std::uint64_t m_nGeneration = 0;
  using BitsPtr = std::unique_ptr<std::uint8_t[], FreeBitmapBits>;
  BitsPtr m_pBits;
  std::unique_ptr<SystemBitmap> m_pSystem;
};

// ---- The device context ----------------------------------------------------------
class CDC {
 public:
  CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  virtual ~CDC();

  // Makes this the screen's context. The screen of this process is a true-colour
  // display of `format` (24 bits, no palette, unless a caller asks otherwise).
  bool CreateScreenDC(const DeviceFormat& format = {});
  // A memory context with the pixel format of `other`, or of the screen when null.
  // It draws into the bitmap selected into it, and nowhere before one is.
  bool CreateCompatibleDC(CDC* other);
  int GetDeviceCaps(int index) const;
  const DeviceFormat& GetFormat() const { return m_format; }

  // Each returns the object it replaced: the context's stock object the first time.
  virtual CPen* SelectObject(CPen* pen);
  virtual CBrush* SelectObject(CBrush* brush);
  virtual CFont* SelectObject(CFont* font);
  virtual CBitmap* SelectObject(CBitmap* bitmap);
  virtual CPalette* SelectPalette(CPalette* palette, bool forceBackground);
  virtual unsigned RealizePalette();

  CPen* GetCurrentPen() const { return m_pPen; }
  CBrush* GetCurrentBrush() const { return m_pBrush; }
  CFont* GetCurrentFont() const { return m_pFont; }
  CBitmap* GetCurrentBitmap() const { return m_pBitmap; }
  CPalette* GetCurrentPalette() const { return m_pPalette; }
  // True when the stock pen, brush and font are selected again: every drawing step
  // put back what it replaced.
  bool IsRestored() const;

  virtual POINT MoveTo(int x, int y);
  virtual bool LineTo(int x, int y);
  virtual bool Rectangle(int left, int top, int right, int bottom);
  // The boxes, each drawn as Rectangle draws it, one after another: through Rectangle,
  // with solid boxes that paint as one box (RECT-RUN in raster.cpp) merged first.
  virtual void Rectangles(const RECT* boxes, std::size_t count);
  // Lines from the current position through each point in turn, each drawn as LineTo
  // draws it; with a 1-pixel pen the checks LineTo makes per line are made once.
  virtual void PolylineTo(const POINT* points, std::size_t count);
  virtual bool Ellipse(int left, int top, int right, int bottom);
  // The ellipses of the boxes, each drawn as Ellipse draws it, one after another; the
  // checks of a marker's pen, brush and run are made once for all of them.
  virtual void Ellipses(const RECT* boxes, std::size_t count);
  virtual bool Polygon(const POINT* points, int count);
  // `count` polygons of `pointsEach` points each, one after another in `points`, each
  // drawn as Polygon draws it; the checks of a marker's pen, brush and run are made
  // once for all of them.
  virtual void Polygons(const POINT* points, int pointsEach, std::size_t count);

  // Single-line text placed in `rect` by `format` and clipped to it. Returns the
  // height of the text drawn (0 when nothing could be drawn).
  virtual int DrawText(const char* text, int count, RECT* rect, unsigned format);
  int DrawText(const CString& text, RECT* rect, unsigned format) {
    // Counted in place rather than by a call: a chart draws a label per category.
    constexpr auto kMaxCount = static_cast<std::size_t>(std::numeric_limits<int>::max());
    const std::size_t size = text.str().size();
    return DrawText(text.c_str(), static_cast<int>(size > kMaxCount ? kMaxCount : size), rect, format);
  }
  virtual int SetBkMode(int mode);
  virtual COLORREF SetBkColor(COLORREF color);
  virtual COLORREF SetTextColor(COLORREF color);
  int GetBkMode() const { return m_nBkMode; }
  COLORREF GetBkColor() const { return m_crBkColor; }
  COLORREF GetTextColor() const { return m_crTextColor; }
  POINT GetCurrentPosition() const { return m_ptCurrent; }

  // Metrics of the selected font (false when no usable font face was found).
  bool GetTextMetrics(TEXTMETRIC* metrics);
  SIZE GetTextExtent(const char* text, int count);

  // The smallest fill of all primitives: columns [x0, x1) of row y in `color`,
  // clipped to the selected bitmap.
  void FillSpan(int y, int x0, int x1, COLORREF color);

 private:
  friend class CGdiObject;
  // Puts the stock object (or nothing) back into the slot of `link`, whose object is
  // being destroyed.
  void ForgetObject(SelectionLink& link) noexcept;
  // Forgets what the primitives and the text painted into the selected bitmap.
  void ForgetPainted() noexcept;
  // Selects `object` into `slot`, held through `link`, and returns the previous one
  // (null selects nothing).
  template <typename T>
  T* SwapSelected(T*& slot, SelectionLink& link, T* object) noexcept;

  DeviceFormat m_format;
  CPen m_stockPen;
  CBrush m_stockBrush;
  CFont m_stockFont;
  CPen* m_pPen;
  CBrush* m_pBrush;
  CFont* m_pFont;
  CBitmap* m_pBitmap = nullptr;
  CPalette* m_pPalette = nullptr;
  SelectionLink m_penLink;
  SelectionLink m_brushLink;
  SelectionLink m_fontLink;
  SelectionLink m_bitmapLink;
  SelectionLink m_paletteLink;
  std::array<SelectionLink*, 5> Links() {
    return {&m_penLink, &m_brushLink, &m_fontLink, &m_bitmapLink, &m_paletteLink};
  }
  POINT m_ptCurrent;
  int m_nBkMode = OPAQUE;
  COLORREF m_crBkColor = 0xFFFFFF;
  COLORREF m_crTextColor = 0;
  // The text operations, made on first use and kept for the life of the context.
  std::unique_ptr<TextRenderer> m_pText;
  // What the raster primitives keep from one call to the next (raster.h).
  std::unique_ptr<raster::DrawMemory> m_pDraw;
  raster::DrawMemory& DrawState();
};

}  // namespace plotvane
