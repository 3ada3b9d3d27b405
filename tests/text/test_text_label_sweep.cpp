// SPDX-License-Identifier: MIT
// The shortcut of the built-in text renderer for a label that repeats the one painted
// before it (text_renderer.cpp), at the edges of what it decides: every printable
// character in place of each of a label's, with a clip two pixels wide (the box cut
// by the picture's edge) at every place along the text. Whichever glyph reaches into
// the clip, right at the edges of the reach that decides which characters may change
// unseen, the label drawn after another on one context must paint what it paints on
// a context of its own. (Left out of the Windows suite: there GDI draws the text, and
// the sweep's hundreds of thousands of labels would take it minutes under Wine.)
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gdi/gdi.h"
#include "support/raster_canvas.h"

namespace plotvane {
namespace {

constexpr int kWidth = 72;
constexpr int kHeight = 40;

struct SweepLabel {
  std::string text;
  RECT box;
  unsigned format;
};

// In the chart's 15-pixel label font, black on a transparent background.
void DrawSweepLabel(CDC& dc, const SweepLabel& label) {
  CFont font;
  font.CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 4, 0x20, 2, 0, "Arial");
  CFont* oldFont = dc.SelectObject(&font);
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  RECT box = label.box;
  dc.DrawText(label.text.c_str(), static_cast<int>(label.text.size()), &box, label.format);
  dc.SetBkMode(oldMode);
  dc.SelectObject(oldFont);
}

// SamePixels row by row, for the many small pictures of the sweep.
bool SameBytes(const CBitmap& a, const CBitmap& b) {
  const auto bytes = static_cast<std::size_t>(a.Width()) * static_cast<std::size_t>(a.BitsPixel() / 8);
  for (int y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.Row(y), b.Row(y), bytes) != 0) return false;
  }
  return true;
}

TEST(TextRunSweep, EveryCharacterInEveryPlaceOfANarrowClip) {
  const std::vector<std::string> bases = {"W@Mm%", "10_y4", "1j/_|"};
  std::vector<SweepLabel> places;
  for (int from = -50; from <= 1; ++from) {
    places.push_back(SweepLabel{"", RECT{from, 10, 2, 28}, DT_LEFT | DT_TOP | DT_SINGLELINE});
    places.push_back(
        SweepLabel{"", RECT{kWidth - 2, 10, kWidth - from, 28}, DT_RIGHT | DT_TOP | DT_SINGLELINE});
  }
  for (const std::string& base : bases) {
    for (const SweepLabel& place : places) {
      SweepLabel first = place;
      first.text = base;
      for (std::size_t at = 0; at < base.size(); ++at) {
        for (char c = 0x20; c < 0x7F; ++c) {
          SweepLabel other = first;
          other.text[at] = c;
          // Both ways round: the glyph that reaches into the clip may be either's.
          for (const auto& [painted, next] : {std::pair{first, other}, std::pair{other, first}}) {
            testing::Canvas runs(kWidth, kHeight);
            DrawSweepLabel(runs.Dc(), painted);
            DrawSweepLabel(runs.Dc(), next);
            testing::Canvas alone(kWidth, kHeight);
            DrawSweepLabel(alone.Dc(), painted);
            {
              CDC dc;
              dc.CreateCompatibleDC(nullptr);
              dc.SelectObject(&alone.Bitmap());
              DrawSweepLabel(dc, next);
            }
            ASSERT_TRUE(SameBytes(runs.Bitmap(), alone.Bitmap()))
                << next.text << " after " << painted.text << " in " << place.box.left << ".."
                << place.box.right << "\n"
                << testing::SideBySide(alone.All(), runs.All());
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace plotvane
