// SPDX-License-Identifier: MIT
// Drawing objects and their selection into a device context.
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "gdi/dib_bits.h"
#include "gdi/gdi.h"
#include "gdi/raster.h"
#include "gdi/system_bitmap.h"
#include "os/pixel_memory.h"
#include "text/text_renderer.h"

namespace plotvane {

// Pens, brushes, fonts, palettes and bitmaps hold their own state, while a device context points
// at the ones selected into it. Each selection is also a link, owned by the context and threaded
// into a list that starts in the object, so either side can be destroyed first. Selecting moves
// the link from the old object's list to the new one's. A dying object walks its list and makes
// each context drop it, and a dying context takes its links out of the lists.
CGdiObject::~CGdiObject() {
  // Destroyed while still selected: the contexts fall back to their stock objects
  // rather than keep a dangling pointer.
  while (m_pSelections != nullptr) m_pSelections->m_pDC->ForgetObject(*m_pSelections);
}

// Pushes the link at the head of the list. The link must not be in a list already: its neighbour
// pointers are overwritten, and the old neighbours would go on pointing at it.
void CGdiObject::Link(SelectionLink& link) noexcept {
  link.m_pObject = this;
  link.m_pPrev = nullptr;
  link.m_pNext = m_pSelections;
  if (m_pSelections != nullptr) m_pSelections->m_pPrev = &link;
  m_pSelections = &link;
}

void CGdiObject::Unlink(SelectionLink& link) noexcept {
  // A link that is in no list is left alone, as with the bitmap and palette links of a context
  // that never had either selected.
  if (link.m_pObject == nullptr) return;
  if (link.m_pPrev != nullptr) {
    link.m_pPrev->m_pNext = link.m_pNext;
  } else {
    // No predecessor means the link is the head, so the object itself must move on to the next
    // one. The destructor's loop ends because of this step.
    link.m_pObject->m_pSelections = link.m_pNext;
  }
  if (link.m_pNext != nullptr) link.m_pNext->m_pPrev = link.m_pPrev;
  link.m_pObject = nullptr;
  link.m_pPrev = nullptr;
  link.m_pNext = nullptr;
}

bool CPen::CreatePen(int style, int width, COLORREF color) {
  m_nStyle = style;
  m_nWidth = width < 1 ? 1 : width;
  m_crColor = color;
  m_bCreated = true;
  return true;
}

bool CBrush::CreateSolidBrush(COLORREF color) {
  m_crColor = color;
  m_bCreated = true;
  return true;
}

bool CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       std::uint8_t italic, std::uint8_t underline, std::uint8_t strikeOut,
                       std::uint8_t charSet, std::uint8_t outPrecision,
                       std::uint8_t clipPrecision, std::uint8_t quality,
                       std::uint8_t pitchAndFamily, const char* faceName) {
  m_logFont.lfHeight = height;
  m_logFont.lfWidth = width;
  m_logFont.lfEscapement = escapement;
  m_logFont.lfOrientation = orientation;
  m_logFont.lfWeight = weight;
  m_logFont.lfItalic = italic;
  m_logFont.lfUnderline = underline;
  m_logFont.lfStrikeOut = strikeOut;
  m_logFont.lfCharSet = charSet;
  m_logFont.lfOutPrecision = outPrecision;
  m_logFont.lfClipPrecision = clipPrecision;
  m_logFont.lfQuality = quality;
  m_logFont.lfPitchAndFamily = pitchAndFamily;
  m_logFont.lfFaceName = faceName ? faceName : "";
  m_bCreated = true;
  return true;
}

bool CPalette::CreatePalette(std::uint16_t /*version*/, const std::vector<PALETTEENTRY>& entries) {
  m_aEntries = entries;
  m_bCreated = true;
  return true;
}

// Defined here, where system_bitmap.h is included, because deleting a SystemBitmap through a
// unique_ptr needs the complete type.
CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

void* CBitmap::SystemHandle() const { return m_pSystem ? m_pSystem->Handle() : nullptr; }

// Everything that can fail happens on locals before the first member is written, so a failed call
// leaves the earlier bitmap as it was. When bits is given, it must hold stride * height bytes.
bool CBitmap::CreateBitmap(int width, int height, unsigned planes, unsigned bitsPerPixel,
                           const void* bits) {
  // Planes are folded into the depth: 4 planes of 8 bits become one plane of 32, which is why
  // GetBitmap reports a single plane.
  const unsigned depth = planes * bitsPerPixel;
  if (width <= 0 || height <= 0) return false;
  if (!IsDibBitCount(depth)) return false;
  // Device bitmaps keep the packed bitmap's row layout, so capture copies rows as they are.
  const auto stride = static_cast<std::size_t>(DibStride(static_cast<std::uint64_t>(width), depth));
  // Tests the product by division before forming it; a wrapped product would allocate fewer bytes
  // than the rows need. The height is already known to be positive, so the divisor is not zero.
  if (stride > std::numeric_limits<std::size_t>::max() / static_cast<std::size_t>(height)) {
    return false;
  }
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  BitsPtr pixels(AllocatePixels(bytes),
                 FreeBitmapBits{bytes});
  if (!pixels) return false;
  if (bits != nullptr) std::memcpy(pixels.get(), bits, bytes);
  // A bitmap keeps its pixels in one place, either m_pBits or m_pSystem, so each way of creating
  // it releases the other.
  m_pSystem.reset();
  m_pBits = std::move(pixels);
  m_nWidth = width;
  m_nHeight = height;
  m_nBitsPixel = static_cast<int>(depth);
  m_nStride = stride;
  ++m_nGeneration;
  m_bCreated = true;
  return true;
}

// Without a context the default format is used. The depth of a system bitmap is read back from the
// bitmap, not taken from the requested format.
bool CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  const DeviceFormat format = dc ? dc->GetFormat() : DeviceFormat{};
  if (!SystemDraws(format)) return CreateBitmap(width, height, format.planes, format.bitsPixel, nullptr);
  std::unique_ptr<SystemBitmap> system = SystemBitmap::Create(format, width, height);
  if (!system) return false;
  m_pBits.reset();
  m_nWidth = width;
  m_nHeight = height;
  m_nBitsPixel = system->BitsPixel();
  m_nStride = static_cast<std::size_t>(
      DibStride(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(m_nBitsPixel)));
  // Moved last, since the depth above is read through the local pointer, which is null after the
  // move.
  m_pSystem = std::move(system);
  ++m_nGeneration;
  m_bCreated = true;
  return true;
}

// Returns 0 and leaves info untouched on failure. The pixel address is never given out: bmBits is
// null even when the bitmap holds pixels.
int CBitmap::GetBitmap(BITMAP* info) const {
  if (!m_bCreated || info == nullptr) return 0;
  info->bmType = 0;
  info->bmWidth = m_nWidth;
  info->bmHeight = m_nHeight;
  info->bmWidthBytes = static_cast<std::int32_t>(m_nStride);
  info->bmPlanes = 1;
  info->bmBitsPixel = static_cast<std::uint16_t>(m_nBitsPixel);
  info->bmBits = nullptr;
  return static_cast<int>(sizeof(BITMAP));
}

// Answers 0 outside the bitmap and for depths other than 24 and 32 bits, which a caller cannot
// tell from a black pixel.
COLORREF CBitmap::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return 0;
  const int bytes = m_nBitsPixel / 8;
  if (bytes != 3 && bytes != 4) return 0;
  const std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes);
  // Pixels are stored blue first. At 24 bits, x = 10 starts at byte 30 of the row, with red in
  // byte 32.
  return RGB(p[2], p[1], p[0]);
}

CDC::CDC() : m_pPen(&m_stockPen), m_pBrush(&m_stockBrush), m_pFont(&m_stockFont) {
  m_stockPen.CreatePen(PS_SOLID, 1, 0);
  m_stockBrush.CreateSolidBrush(0xFFFFFF);
  // Each link must know its context before it enters a list, because a dying object reaches the
  // context through m_pDC.
  for (SelectionLink* link : Links()) link->m_pDC = this;
  m_stockPen.Link(m_penLink);
  m_stockBrush.Link(m_brushLink);
  m_stockFont.Link(m_fontLink);
}

// The links must go before the members do; otherwise the stock objects' destructors would call
// back into a context that is being destroyed.
CDC::~CDC() {
  for (SelectionLink* link : Links()) CGdiObject::Unlink(*link);
}

bool CDC::CreateScreenDC(const DeviceFormat& format) {
  m_format = format;
  return true;
}

// Copies only the format; the other context's selected objects and colours are not taken over.
bool CDC::CreateCompatibleDC(CDC* other) {
  m_format = other ? other->m_format : DeviceFormat{};
  return true;
}

int CDC::GetDeviceCaps(int index) const {
  switch (index) {
    case BITSPIXEL: return m_format.bitsPixel;
    case PLANES: return m_format.planes;
    case RASTERCAPS: return m_format.palette ? RC_PALETTE : 0;
    // A palette device of 8 bits per pixel reports 1 << 8 = 256 entries.
    case SIZEPALETTE: return m_format.palette ? 1 << m_format.bitsPixel : 0;
    default: return 0;
  }
}

// Returns the object selected before, so the caller can put it back. Null selects nothing and just
// reports the current object; hence a null returned by the first bitmap or palette selection,
// passed back, does not deselect.
template <typename T>
T* CDC::SwapSelected(T*& slot, SelectionLink& link, T* object) noexcept {
  T* previous = slot;
  if (object == nullptr || object == previous) return previous;
  CGdiObject::Unlink(link);
  object->Link(link);
  slot = object;
  return previous;
}

CPen* CDC::SelectObject(CPen* pen) { return SwapSelected(m_pPen, m_penLink, pen); }
CBrush* CDC::SelectObject(CBrush* brush) { return SwapSelected(m_pBrush, m_brushLink, brush); }
CFont* CDC::SelectObject(CFont* font) { return SwapSelected(m_pFont, m_fontLink, font); }
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  // What was painted is remembered only while its bitmap stays selected: a bitmap
  // can then not be destroyed, or replaced by another at its address, unnoticed.
  if (bitmap != nullptr && bitmap != m_pBitmap) ForgetPainted();
  return SwapSelected(m_pBitmap, m_bitmapLink, bitmap);
}
CPalette* CDC::SelectPalette(CPalette* palette, bool /*forceBackground*/) {
  return SwapSelected(m_pPalette, m_paletteLink, palette);
}
unsigned CDC::RealizePalette() {
  return m_pPalette ? static_cast<unsigned>(m_pPalette->GetEntries().size()) : 0;
}

// The bitmap and palette are not considered, as they have no stock object to return to.
bool CDC::IsRestored() const {
  return m_pPen == &m_stockPen && m_pBrush == &m_stockBrush && m_pFont == &m_stockFont;
}

// Called from the object's destructor. The link itself, not the object, tells which slot to reset,
// and it must be unlinked before it can join the stock object's list.
void CDC::ForgetObject(SelectionLink& link) noexcept {
  CGdiObject::Unlink(link);
  if (&link == &m_penLink) {
    m_pPen = &m_stockPen;
    m_stockPen.Link(m_penLink);
  } else if (&link == &m_brushLink) {
    m_pBrush = &m_stockBrush;
    m_stockBrush.Link(m_brushLink);
  } else if (&link == &m_fontLink) {
    m_pFont = &m_stockFont;
    m_stockFont.Link(m_fontLink);
  } else if (&link == &m_bitmapLink) {
    m_pBitmap = nullptr;
    ForgetPainted();
  } else {
    // Reached by elimination, so a further kind of link would need its own branch ahead of this
    // one.
    m_pPalette = nullptr;
  }
}

void CDC::ForgetPainted() noexcept {
  if (m_pDraw) m_pDraw->ForgetPainted();
  if (m_pText) m_pText->ForgetPainted();
}

int CDC::SetBkMode(int mode) {
  const int previous = m_nBkMode;
  m_nBkMode = mode;
  return previous;
}

COLORREF CDC::SetBkColor(COLORREF color) {
  const COLORREF previous = m_crBkColor;
  m_crBkColor = color;
  return previous;
}

COLORREF CDC::SetTextColor(COLORREF color) {
  const COLORREF previous = m_crTextColor;
  m_crTextColor = color;
  return previous;
}

// Only moves the current position and returns the old one; nothing is drawn.
POINT CDC::MoveTo(int x, int y) {
  const POINT previous = m_ptCurrent;
  m_ptCurrent = POINT{x, y};
  return previous;
}

}  // namespace plotvane
