// Text for a device context: fonts matched through fontconfig, glyphs from FreeType.
//
// One TextRenderer belongs to one CDC and lives as long as it. Everything it loads is
// cached inside it and nowhere else, so contexts on different threads share nothing
// of ours:
//   1. a LOGFONT is matched to a font file once (fontconfig, or a locator given by a
//      test), and the file is opened as a FreeType face once;
//   2. each cell height of a face gets its metrics and the advance of every byte
//      value once;
//   3. a glyph is rendered once per face and height, as a grey coverage mask, and
//      blitted from that cache in every quarter-turn orientation.
// A LOGFONT that matches no usable font has no metrics and draws nothing; that is
// never an error for the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gdi/gdi.h"
#include "platform/types.h"

namespace plotvane {

// DrawText formats understood beyond the alignments declared with the context.
inline constexpr unsigned DT_NOCLIP = 0x100;
inline constexpr unsigned DT_NOPREFIX = 0x800;

// A font file and the index of the face inside it.
struct FontFile {
  std::string path;
  int index = 0;
  friend bool operator==(const FontFile&, const FontFile&) = default;
};

// Finds the font file for a LOGFONT; nothing when there is none.
using FontLocator = std::function<std::optional<FontFile>(const LOGFONT&)>;

// The locator every context uses: fontconfig's best match for the face name, weight
// and slant, with its substitutions (so "Arial" becomes a metric-compatible face when
// Arial itself is not installed).
std::optional<FontFile> LocateFontWithFontconfig(const LOGFONT& font);

// What DrawText paints with.
struct TextPaint {
  COLORREF text = 0;
  COLORREF background = 0xFFFFFF;
  bool opaque = true;  // the text cell is filled with `background` first
};

class TextRenderer {
 public:
  TextRenderer();
  explicit TextRenderer(FontLocator locator);
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;
  ~TextRenderer();

  // Metrics of the font; false (and `metrics` untouched) when it has no usable face.
  bool GetTextMetrics(const LOGFONT& font, TEXTMETRIC* metrics);
  // Width (sum of the advances, bytes as Windows-1252 characters) and cell height of
  // `text`; nothing when the font has no usable face.
  std::optional<SIZE> GetTextExtent(const LOGFONT& font, std::string_view text);

  // Single-line text placed in `rect` by `format`, clipped to `rect` (unless
  // DT_NOCLIP) and to `target`. Returns what GDI's DrawText returns: the cell height,
  // or with DT_VCENTER or DT_BOTTOM the offset from rect.top to the bottom of the
  // text; 0 for an empty text or a font without a usable face. A null target, or one
  // of a depth other than 24 or 32 bits, is measured but not drawn on.
  int DrawText(const LOGFONT& font, std::string_view text, const RECT& rect, unsigned format,
               const TextPaint& paint, CBitmap* target);

 private:
  class Impl;
  std::unique_ptr<Impl> m_pImpl;
};

}  // namespace plotvane
