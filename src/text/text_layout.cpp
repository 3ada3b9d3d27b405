// SPDX-License-Identifier: MIT
#include "text/text_layout.h"

#include <algorithm>

#include "gdi/gdi.h"

namespace plotvane {

PrefixedText StripPrefixes(std::u32string_view text) {
  constexpr char32_t kAlphaPrefix = 0x1E, kKanaPrefix = 0x1F;
  PrefixedText out;
  out.text.reserve(text.size());
  // A prefix marks whichever character is shown next, however many characters the
  // prefixes after it hide first.
  bool marked = false;
  const auto show = [&](char32_t c) {
    if (marked) out.underline = static_cast<std::int64_t>(out.text.size());
    marked = false;
    out.text.push_back(c);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (i + 1 == text.size()) {
      show(c);
    } else if (c == U'&' || c == kAlphaPrefix) {
      if (text[i + 1] == U'&') {
        show(U'&');
        ++i;
      } else {
        marked = true;
      }
    } else if (c == kKanaPrefix) {
      const char32_t hidden = text[++i];
      if (hidden > 0xFFFF) show(0xDC00 + ((hidden - 0x10000) & 0x3FF));
    } else {
      show(c);
    }
  }
  return out;
}

// The two centrings round differently, as GDI's do (each checked against its
// figures): horizontally the sum of the edges less the width is halved, so with an
// odd slack the extra pixel goes right of the text; vertically the box height and
// the cell height are halved separately, so an odd slack with an odd cell puts the
// extra pixel above it. All divisions truncate toward zero.
void LineFrame::ToDevice(std::int64_t u, std::int64_t v, std::int64_t* x, std::int64_t* y) const {
  switch (quarter) {
    case 1: *x = origin.x + v; *y = origin.y - 1 - u; break;
    case 2: *x = origin.x - 1 - u; *y = origin.y - 1 - v; break;
    case 3: *x = origin.x - 1 - v; *y = origin.y + u; break;
    default: *x = origin.x + u; *y = origin.y + v; break;
  }
}

void LineFrame::CornerToDevice(std::int64_t u, std::int64_t v, std::int64_t* x,
                               std::int64_t* y) const {
  switch (quarter) {
    case 1: *x = origin.x + v; *y = origin.y - u; break;
    case 2: *x = origin.x - u; *y = origin.y - v; break;
    case 3: *x = origin.x - v; *y = origin.y + u; break;
    default: *x = origin.x + u; *y = origin.y + v; break;
  }
}

void LineFrame::ToLine(std::int64_t x, std::int64_t y, std::int64_t* u, std::int64_t* v) const {
  switch (quarter) {
    case 1: *v = x - origin.x; *u = origin.y - 1 - y; break;
    case 2: *u = origin.x - 1 - x; *v = origin.y - 1 - y; break;
    case 3: *v = origin.x - 1 - x; *u = y - origin.y; break;
    default: *u = x - origin.x; *v = y - origin.y; break;
  }
}

Box64 LineFrame::DeviceBox(std::int64_t u0, std::int64_t v0, std::int64_t u1,
                           std::int64_t v1) const {
  if (u0 >= u1 || v0 >= v1) return Box64{};
  std::int64_t xa = 0, ya = 0, xb = 0, yb = 0;
  ToDevice(u0, v0, &xa, &ya);
  ToDevice(u1 - 1, v1 - 1, &xb, &yb);
  return Box64{std::min(xa, xb), std::min(ya, yb), std::max(xa, xb) + 1, std::max(ya, yb) + 1};
}

}  // namespace plotvane
