// SPDX-License-Identifier: MIT
// The text operations of a device context. The context's TextRenderer is made on
// first use; what it renders itself belongs to this context only.
//
// The font is the one selected, or the stock font (SelectedLogFont).
#include <new>
#include <string_view>

#include "gdi/gdi.h"
#include "text/text_renderer.h"

namespace plotvane {

namespace {
// A negative count is a NUL-terminated text, as GDI takes it.
std::string_view TextOf(const char* text, int count) {
  if (text == nullptr) return {};
  if (count < 0) return std::string_view(text);
  return std::string_view(text, static_cast<std::size_t>(count));
}
}  // namespace

int CDC::DrawText(const char* text, int count, RECT* rect, unsigned format) {
  if (rect == nullptr) return 0;
  // Out of memory for glyphs or faces, std::bad_alloc leaves here: a chart without its
  // text is not the picture asked for, and the call reports the lack of memory.
  // A counted text on a context that has drawn text before, a chart's label per
  // category, is handed on without a frame: the rest needs calls of its own.
  if (m_pText && text != nullptr && count >= 0) [[likely]] {
    return m_pText->DrawText(*this, std::string_view(text, static_cast<std::size_t>(count)), *rect,
                             format);
  }
  const auto firstOrUncounted = [this](const char* from, int length, const RECT& box,
                                       unsigned how) __attribute__((noinline)) {
    if (!m_pText) m_pText = std::make_unique<TextRenderer>();
    return m_pText->DrawText(*this, TextOf(from, length), box, how);
  };
  return firstOrUncounted(text, count, *rect, format);
}

bool CDC::GetTextMetrics(TEXTMETRIC* metrics) {
  if (!m_pText) m_pText = std::make_unique<TextRenderer>();
  return m_pText->GetTextMetrics(SelectedLogFont(m_pFont), metrics);
}

SIZE CDC::GetTextExtent(const char* text, int count) {
  if (!m_pText) m_pText = std::make_unique<TextRenderer>();
  return m_pText->GetTextExtent(SelectedLogFont(m_pFont), TextOf(text, count))
      .value_or(SIZE{});
}

}  // namespace plotvane
