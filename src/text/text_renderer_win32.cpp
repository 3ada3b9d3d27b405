// SPDX-License-Identifier: MIT
// Text for a device context on Windows: GDI itself draws it, into the chart's own
// pixels. A bitmap's pixels lie in a memory section (pixel_memory_win32.cpp); the DIB
// section made over that memory once, top row first like our rows, is selected into a
// memory context of this renderer, so DrawTextW writes straight into the raster.
//
// Fonts are made with CreateFontA from the LOGFONT as the chart asked for it, once per
// renderer. Texts are decoded as UTF-8 when they are valid UTF-8 with a multi-byte
// sequence, otherwise in the system's ANSI code page, and drawn as UTF-16.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/pixel_memory_win32.h"
#include "text/text_encoding.h"
#include "text/text_encoding_win32.h"
#include "text/text_renderer.h"
#include "os/win32.h"
#include "gdi/gdi_selection_win32.h"

namespace plotvane {

std::wstring ToWideText(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    text = text.substr(0, static_cast<std::size_t>(std::numeric_limits<int>::max()));
  }
  const UINT codePage = IsUtf8Text(text) ? CP_UTF8 : CP_ACP;
  const int length = static_cast<int>(text.size());
  const int wide = ::MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  if (wide <= 0) return {};
  std::wstring result(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), length, result.data(), wide);
  return result;
}

namespace {

bool SameFont(const LOGFONT& a, const LOGFONT& b) {
  return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
         a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight &&
         a.lfItalic == b.lfItalic && a.lfUnderline == b.lfUnderline &&
         a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
         a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
         a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
         a.lfFaceName == b.lfFaceName;
}

struct FontDeleter {
  void operator()(HFONT font) const { ::DeleteObject(font); }
};
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

struct BitmapDeleter {
  void operator()(HBITMAP bitmap) const { ::DeleteObject(bitmap); }
};
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// The DIB section over `bitmap`'s own pixels; null when there is none.
HBITMAP SectionOver(CBitmap& bitmap) {
  // The pixels are about to change behind the bitmap's back: hand them out as
  // writable, so that the context forgets what it painted there.
  std::uint8_t* pixels = bitmap.Row(0);
  return static_cast<HBITMAP>(
      GetPixelBitmap(pixels, bitmap.Width(), bitmap.Height(), bitmap.BitsPixel()));
}

// A 1 x 1 section to draw into when the text is only measured.
BitmapHandle ScratchBitmap(HDC dc) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 1;
  info.bmiHeader.biHeight = 1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  return BitmapHandle(::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
}

}  // namespace

class TextRenderer::Impl {
 public:
  Impl() : m_hDC(::CreateCompatibleDC(nullptr)) {}
  ~Impl() {
    // The fonts are deleted after the context that may still hold one selected.
    if (m_hDC != nullptr) ::DeleteDC(m_hDC);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  HDC Context() const { return m_hDC; }

  // The font made for `font`, once; null when GDI could not make it.
  HFONT Font(const LOGFONT& font) {
    for (const auto& [logFont, handle] : m_aFonts) {
      if (SameFont(logFont, font)) return handle.get();
    }
    FontHandle handle(::CreateFontA(font.lfHeight, font.lfWidth, font.lfEscapement,
                                    font.lfOrientation, font.lfWeight, font.lfItalic,
                                    font.lfUnderline, font.lfStrikeOut, font.lfCharSet,
                                    font.lfOutPrecision, font.lfClipPrecision, font.lfQuality,
                                    font.lfPitchAndFamily, font.lfFaceName.c_str()));
    HFONT made = handle.get();
    if (made != nullptr) m_aFonts.emplace_back(font, std::move(handle));
    return made;
  }

  HBITMAP Scratch() {
    if (!m_hScratch) m_hScratch = ScratchBitmap(m_hDC);
    return m_hScratch.get();
  }

 private:
  std::vector<std::pair<LOGFONT, FontHandle>> m_aFonts;
  BitmapHandle m_hScratch;
  HDC m_hDC;
};

TextRenderer::TextRenderer() : m_pImpl(std::make_unique<Impl>()) {}

TextRenderer::~TextRenderer() = default;

// GDI draws every text whole: nothing painted is remembered.
void TextRenderer::ForgetPainted() noexcept {}

bool TextRenderer::GetTextMetrics(const LOGFONT& font, TEXTMETRIC* metrics) {
  HDC dc = m_pImpl->Context();
  HFONT handle = m_pImpl->Font(font);
  if (dc == nullptr || handle == nullptr || metrics == nullptr) return false;
  CSelection selection(dc, handle);
  TEXTMETRICW gdi{};
  if (!selection.Selected() || ::GetTextMetricsW(dc, &gdi) == FALSE) return false;
  metrics->tmHeight = gdi.tmHeight;
  metrics->tmAscent = gdi.tmAscent;
  metrics->tmDescent = gdi.tmDescent;
  metrics->tmInternalLeading = gdi.tmInternalLeading;
  metrics->tmExternalLeading = gdi.tmExternalLeading;
  return true;
}

std::optional<SIZE> TextRenderer::GetTextExtent(const LOGFONT& font, std::string_view text) {
  HDC dc = m_pImpl->Context();
  HFONT handle = m_pImpl->Font(font);
  if (dc == nullptr || handle == nullptr) return std::nullopt;
  CSelection selection(dc, handle);
  if (!selection.Selected()) return std::nullopt;
  const std::wstring wide = ToWideText(text);
  ::SIZE size{};
  if (::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size) == FALSE) {
    return std::nullopt;
  }
  return SIZE{size.cx, size.cy};
}

int TextRenderer::DrawText(const LOGFONT& font, std::string_view text, const RECT& rect,
                           unsigned format, const TextPaint& paint, CBitmap* target) {
  HDC dc = m_pImpl->Context();
  HFONT handle = m_pImpl->Font(font);
  if (dc == nullptr || handle == nullptr) return 0;
  const std::wstring wide = ToWideText(text);
  if (wide.empty()) return 0;

  HBITMAP surface = nullptr;
  if (target != nullptr && target->SystemHandle() != nullptr) {
    // The system's own bitmap: GDI draws the text into it as into any of its bitmaps.
    surface = static_cast<HBITMAP>(target->SystemHandle());
  } else if (target != nullptr && target->IsCreated() &&
      (target->BitsPixel() == 24 || target->BitsPixel() == 32)) {
    surface = SectionOver(*target);
  }
  if (surface == nullptr) surface = m_pImpl->Scratch();
  if (surface == nullptr) return 0;
  CSelection bitmapSelection(dc, surface);
  CSelection fontSelection(dc, handle);
  if (!bitmapSelection.Selected() || !fontSelection.Selected()) return 0;
  ::SetTextColor(dc, paint.text);
  ::SetBkColor(dc, paint.background);
  ::SetBkMode(dc, paint.opaque ? OPAQUE : TRANSPARENT);
  ::RECT box{rect.left, rect.top, rect.right, rect.bottom};
  const int height = ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box, format);
  // GDI may batch its drawing; the raster reads the pixels next.
  ::GdiFlush();
  return height;
}

int TextRenderer::DrawText(const CDC& dc, std::string_view text, const RECT& rect, unsigned format) {
  const TextPaint paint{dc.GetTextColor(), dc.GetBkColor(), dc.GetBkMode() == OPAQUE};
  return DrawText(SelectedLogFont(dc.GetCurrentFont()), text, rect, format, paint,
                  dc.GetCurrentBitmap());
}

}  // namespace plotvane
