// SPDX-License-Identifier: MIT
// Text for a device context, drawn as GDI draws the chart's fonts: one built-in face
// (Liberation Sans Regular, metric-compatible with the "Arial" the chart asks for),
// hinted by FreeType's TrueType interpreter and rendered monochrome, so that every
// glyph pixel is either the text colour or left alone.
//
// Texts are UTF-8 or Windows-1252 (see text_encoding.h). Every font, whatever its
// face name, weight or slant, draws with the one face at its cell height.
//
// The glyphs of the chart's four fonts (cell heights 12 and 15, upright and turned a
// quarter) for every Windows-1252 character are rendered when the library is built
// and compiled into it as read-only data, so drawing them renders nothing, the first
// call of a process included. Anything else (other heights, other turns, characters
// beyond Windows-1252) is rendered by the context itself, once, from its own
// FreeType instance of the same built-in face; contexts share nothing mutable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "gdi/gdi.h"
#include "framework/types.h"

namespace plotvane {

// DrawText formats understood beyond the alignments declared with the context.
inline constexpr unsigned DT_NOCLIP = 0x100;
inline constexpr unsigned DT_NOPREFIX = 0x800;

// The LOGFONT a context's selected font draws with: the stock font's (the default
// face at the default cell height, as a LOGFONT of height 0 and no face name is) when
// no CFont is selected or the one selected was never created.
inline const LOGFONT& SelectedLogFont(const CFont* font) {
  // Made once rather than on every call (it holds a face name); never changed.
  static const LOGFONT stock;
  return font != nullptr && font->IsCreated() ? font->GetLogFont() : stock;
}

// What DrawText paints with.
struct TextPaint {
  COLORREF text = 0;
  COLORREF background = 0xFFFFFF;
  bool opaque = true;  // the text cell is filled with `background` first
};

class TextRenderer {
 public:
  TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;
  ~TextRenderer();

  // Metrics of the font; false (and `metrics` untouched) when the face cannot be
  // sized (FreeType out of memory).
  bool GetTextMetrics(const LOGFONT& font, TEXTMETRIC* metrics);
  // Width (sum of the characters' advances) and cell height of `text`; nothing when
  // the face cannot be sized.
  std::optional<SIZE> GetTextExtent(const LOGFONT& font, std::string_view text);

  // Single-line text placed in `rect` by `format`, clipped to `rect` (unless
  // DT_NOCLIP) and to `target`. Returns what GDI's DrawText returns: the cell height,
  // or with DT_VCENTER or DT_BOTTOM the offset from rect.top to the bottom of the
  // text; 0 for an empty text or a face that cannot be sized. A null target, or one
  // of a depth other than 24 or 32 bits, is measured but not drawn on.
  int DrawText(const LOGFONT& font, std::string_view text, const RECT& rect, unsigned format,
               const TextPaint& paint, CBitmap* target);
  // The same with the font, paint and target selected into `dc` (CDC::DrawText).
  int DrawText(const CDC& dc, std::string_view text, const RECT& rect, unsigned format);

  // Forgets what the last text painted, when the bitmap it went into is deselected
  // or destroyed: another bitmap may come at its address.
  void ForgetPainted() noexcept;

  // How many glyphs this context has rendered itself: none for the chart's fonts in
  // Windows-1252.
  std::size_t RenderedGlyphCount() const;

 private:
  // DrawText for a text that does not repeat the last label.
  int DrawAnew(const LOGFONT& font, std::string_view text, const RECT& rect, unsigned format,
               const TextPaint& paint, CBitmap* target);

  class Impl;
  std::unique_ptr<Impl> m_pImpl;
};

}  // namespace plotvane
