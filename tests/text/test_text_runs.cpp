// SPDX-License-Identifier: MIT
// Labels drawn one after another on one context, against each drawn on a context of
// its own. A label that would paint exactly what the label before it painted, with
// nothing written since, may leave the bitmap alone (dense category labels do so by
// the thousand); anything written between two such labels, and any change of what
// decides a label's pixels (font, colours, mode, box, bitmap), must make the second
// one paint again.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "text/text_renderer.h"
#include "support/raster_canvas.h"

namespace plotvane {
namespace {

using testing::Canvas;
using testing::SideBySide;

constexpr int kWidth = 72;
constexpr int kHeight = 40;
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kPaper = RGB(10, 200, 30);

// What one label asks for; the defaults are a chart's category label.
struct Label {
  std::string text;
  RECT box;
  COLORREF color = kInk;
  int height = 15;
  int escapement = 0;
  unsigned format = DT_CENTER | DT_TOP | DT_SINGLELINE;
  bool opaque = false;
  COLORREF background = kPaper;
  bool underline = false;
  bool stock = false;  // in the context's stock font: no CFont selected
};

// One step of a script: a label, or something else done to the context or bitmap.
struct Step {
  std::optional<Label> label;
  std::function<void(CDC&, CBitmap&)> other = {};
};

void DrawLabel(CDC& dc, const Label& label) {
  CFont font;
  font.CreateFont(label.height, 0, label.escapement, 0, FW_NORMAL, 0, label.underline ? 1 : 0, 0, 0, 4,
                  0x20, 2, 0, "Arial");
  CFont* oldFont = label.stock ? nullptr : dc.SelectObject(&font);
  const int oldMode = dc.SetBkMode(label.opaque ? OPAQUE : TRANSPARENT);
  const COLORREF oldText = dc.SetTextColor(label.color);
  const COLORREF oldBack = dc.SetBkColor(label.background);
  RECT box = label.box;
  dc.DrawText(label.text.c_str(), static_cast<int>(label.text.size()), &box, label.format);
  dc.SetBkColor(oldBack);
  dc.SetTextColor(oldText);
  dc.SetBkMode(oldMode);
  if (oldFont != nullptr) dc.SelectObject(oldFont);
}

void Perform(CDC& dc, CBitmap& bitmap, const Step& step) {
  if (step.label) DrawLabel(dc, *step.label);
  if (step.other) step.other(dc, bitmap);
}

Step Text(Label label) { return Step{std::move(label)}; }
Step Other(std::function<void(CDC&, CBitmap&)> other) { return Step{std::nullopt, std::move(other)}; }

// Category labels as a chart draws a dense axis: one number per category, its box
// creeping right by a fraction of a pixel, so that dozens in a row share one narrow
// box and show the same middle digit of five. `top` moves the band, so that the
// boxes can run off the picture.
std::vector<Step> DenseLabels(int first, int count, double spacing, int left, int top) {
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) {
    const double position = static_cast<double>(i);
    const RECT box{left + static_cast<int>(position * spacing - 7), top,
                   left + static_cast<int>((position + 2) * spacing), top + 18};
    steps.push_back(Text(Label{std::to_string(first + i), box}));
  }
  return steps;
}

struct RunCase {
  std::string name;
  std::vector<Step> script;
};

std::vector<RunCase> Cases() {
  std::vector<RunCase> cases;
  cases.push_back({"dense labels", DenseLabels(12340, 400, 0.15, 20, 10)});
  cases.push_back({"dense labels past the left edge", DenseLabels(99900, 300, 0.1, -8, 4)});
  cases.push_back({"dense labels past the right edge", DenseLabels(45600, 300, 0.1, 64, 4)});
  cases.push_back({"dense labels past the top", DenseLabels(77700, 200, 0.1, 30, -12)});
  cases.push_back({"dense labels past the bottom", DenseLabels(31400, 200, 0.1, 30, 30)});
  cases.push_back({"dense labels off the picture", DenseLabels(10000, 200, 0.1, 200, 10)});

  // The same label twice around each interruption; the second must paint again.
  const Label label{"12345", RECT{30, 10, 38, 28}};
  const std::vector<std::pair<std::string, std::function<void(CDC&, CBitmap&)>>> breaks = {
      {"a span of the same context", [](CDC& dc, CBitmap&) { dc.FillSpan(16, 0, kWidth, kPaper); }},
      {"a line of the same context",
       [](CDC& dc, CBitmap&) {
         CPen pen(PS_SOLID, 3, kPaper);
         CPen* old = dc.SelectObject(&pen);
         dc.MoveTo(34, 0);
         dc.LineTo(34, kHeight);
         dc.SelectObject(old);
       }},
      {"a solid rectangle",
       [](CDC& dc, CBitmap&) {
         CPen pen(PS_SOLID, 1, kPaper);
         CBrush brush(kPaper);
         CPen* oldPen = dc.SelectObject(&pen);
         CBrush* oldBrush = dc.SelectObject(&brush);
         dc.Rectangle(0, 0, kWidth, kHeight);
         dc.SelectObject(oldBrush);
         dc.SelectObject(oldPen);
       }},
      {"another context writing",
       [](CDC&, CBitmap& bitmap) {
         CDC other;
         other.CreateCompatibleDC(nullptr);
         other.SelectObject(&bitmap);
         for (int y = 0; y < kHeight; ++y) other.FillSpan(y, 0, kWidth, kPaper);
       }},
      {"pixels written directly",
       [](CDC&, CBitmap& bitmap) {
         for (int y = 0; y < kHeight; ++y) {
           for (int x = 0; x < kWidth; ++x) bitmap.Row(y)[x * (bitmap.BitsPixel() / 8)] = 0x55;
         }
       }},
      {"another bitmap drawn into between",
       [](CDC& dc, CBitmap& bitmap) {
         CBitmap scratch;
         scratch.CreateBitmap(kWidth, kHeight, 1, static_cast<unsigned>(bitmap.BitsPixel()), nullptr);
         CBitmap* previous = dc.SelectObject(&scratch);
         dc.FillSpan(0, 0, kWidth, kPaper);
         dc.SelectObject(previous);
       }},
      {"a label in another place", [label](CDC& dc, CBitmap&) {
         Label moved = label;
         moved.box = RECT{0, 0, kWidth, kHeight};
         moved.opaque = true;
         DrawLabel(dc, moved);
       }},
  };
  for (const auto& [what, other] : breaks) {
    // The last label must paint what the interruption wrote over: nothing after it does.
    cases.push_back({"broken by " + what, {Text(label), Text(label), Other(other), Text(label)}});
  }

  // Two labels that show the same glyphs (the middle digit) but differ in what
  // decides their pixels.
  const auto pair = [&cases, label](const std::string& what, const Label& second) {
    cases.push_back({"then " + what, {Text(label), Text(second)}});
  };
  Label changed = label;
  changed.color = kRed;
  pair("another colour", changed);
  changed = label;
  changed.height = 12;
  pair("another height", changed);
  changed = label;
  changed.escapement = 900;
  changed.box = RECT{20, 0, 50, 40};
  pair("a turned font", changed);
  changed = label;
  changed.underline = true;
  pair("an underlined font", changed);
  changed = label;
  changed.opaque = true;
  pair("an opaque background", changed);
  changed = label;
  changed.box = RECT{30, 10, 39, 28};
  pair("a wider box", changed);
  changed = label;
  changed.box = RECT{30, 11, 38, 28};
  pair("a lower box", changed);
  changed = label;
  changed.format = DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP;
  pair("no clipping", changed);
  changed = label;
  changed.text = "1&345";
  pair("a prefix", changed);
  changed = label;
  changed.text = "12\xC3\xA9" "45";
  pair("a character beyond ASCII", changed);
  changed = label;
  changed.text = "123456";
  pair("a longer text", changed);

  // Opaque labels repeat too, and so do turned ones.
  Label opaque = label;
  opaque.opaque = true;
  cases.push_back({"opaque labels in turn", {Text(opaque), Text(Label{opaque}), Text(label), Text(opaque)}});
  std::vector<Step> turned;
  for (int i = 0; i < 60; ++i) {
    Label up{std::to_string(50000 + i), RECT{10 + i / 20, 4, 40 + i / 20, 12}};
    up.escapement = 900;
    up.format = DT_LEFT | DT_BOTTOM | DT_SINGLELINE;
    turned.push_back(Text(up));
  }
  cases.push_back({"turned labels", turned});

  // A label whose text differs from the painted one's in one character: at the
  // glyph in the clip, beside it, or far from it; in a character of the same
  // advances (another digit) or of others (which moves every pen after it and the
  // place of the whole text); in the box, one pixel off it each way, and clipped at
  // each edge of the picture.
  const std::vector<std::pair<std::string, RECT>> boxes = {
      {"the box", RECT{30, 10, 38, 28}},        {"the box a pixel right", RECT{31, 10, 39, 28}},
      {"the box a pixel left", RECT{29, 10, 37, 28}}, {"the box a pixel lower", RECT{30, 11, 38, 29}},
      {"the box a pixel higher", RECT{30, 9, 38, 27}}, {"a wide box", RECT{20, 10, 52, 28}},
      {"past the left edge", RECT{-4, 10, 4, 28}},  {"past the right edge", RECT{68, 10, 76, 28}},
      {"past the top", RECT{30, -9, 38, 9}},        {"past the bottom", RECT{30, 31, 38, 49}},
  };
  const std::string base = "12345";
  for (const auto& [where, box] : boxes) {
    for (std::size_t at = 0; at < base.size(); ++at) {
      for (const char other : std::string("81iW .")) {
        std::string text = base;
        text[at] = other;
        cases.push_back({"in " + where + ", " + text + " after " + base,
                         {Text(Label{base, box}), Text(Label{text, box}), Text(Label{base, box})}});
      }
    }
    for (const std::string text : {"1234", "123456", "2345", "02345", "1", "1x345",
                                   "12345678901234567890123456789012",
                                   "123456789012345678901234567890123"}) {
      cases.push_back({"in " + where + ", " + text + " after " + base,
                       {Text(Label{base, box}), Text(Label{text, box})}});
    }
  }

  // Texts of other lengths changed in each character, so that the painted label's
  // text is compared across every word and at each end of one: the first, last and
  // only characters of the 8-character words and the 4-character one after them.
  const std::vector<std::pair<std::string, RECT>> wordBoxes = {
      {"the box", RECT{30, 10, 38, 28}}, {"a wide box", RECT{4, 10, 76, 28}},
      {"past the left edge", RECT{-4, 10, 4, 28}}, {"past the right edge", RECT{68, 10, 76, 28}},
  };
  for (const std::string word : {"1", "1234", "1234567", "12345678", "123456789", "123456789012",
                                 "1234567890123", "1234567890123456",
                                 "12345678901234567890123456789012"}) {
    for (const auto& [where, box] : wordBoxes) {
      for (std::size_t at = 0; at < word.size(); ++at) {
        for (const char other : std::string("8i.")) {
          std::string text = word;
          text[at] = other;
          cases.push_back({"in " + where + ", " + text + " after " + word,
                           {Text(Label{word, box}), Text(Label{text, box}), Text(Label{word, box})}});
        }
      }
    }
  }

  // A label that would repeat the painted one (its last digit changed) after the
  // state that decides its pixels changed and was put back, after a label of another
  // state, and after the bitmap was written to.
  const Label next{"12346", label.box};
  std::vector<Label> others;
  for (const auto& change : std::vector<std::function<void(Label&)>>{
           [](Label& l) { l.color = kRed; }, [](Label& l) { l.opaque = true; },
           [](Label& l) { l.opaque = true; l.background = kRed; }, [](Label& l) { l.height = 12; },
           [](Label& l) { l.escapement = 900; }, [](Label& l) { l.underline = true; },
           [](Label& l) { l.format |= DT_NOPREFIX; },
           [](Label& l) { l.format = DT_LEFT | DT_TOP | DT_SINGLELINE; },
           [](Label& l) { l.box.right += 1; }, [](Label& l) { l.box.left -= 1; },
           [](Label& l) { l.box.top += 1; }, [](Label& l) { l.box.bottom += 1; }}) {
    Label changedLabel = label;
    change(changedLabel);
    others.push_back(changedLabel);
  }
  for (std::size_t i = 0; i < others.size(); ++i) {
    const std::string what = "state change " + std::to_string(i);
    cases.push_back({what + " between repeats", {Text(label), Text(others[i]), Text(next)}});
    Label otherNext = others[i];
    otherNext.text = next.text;
    cases.push_back({what + " then back", {Text(others[i]), Text(label), Text(otherNext), Text(next)}});
  }
  for (const auto& [what, other] : breaks) {
    cases.push_back({"a repeat broken by " + what, {Text(label), Other(other), Text(next)}});
  }

  // The stock font (16 pixels) between labels of a font of their own, and labels in
  // it one after another.
  Label stock = label;
  stock.stock = true;
  Label stockNext = next;
  stockNext.stock = true;
  cases.push_back({"the stock font between repeats", {Text(label), Text(stock), Text(next)}});
  cases.push_back({"stock font labels", {Text(stock), Text(stockNext), Text(label), Text(stockNext)}});
  std::vector<Step> stockLabels = DenseLabels(45600, 200, 0.1, 30, 4);
  for (Step& step : stockLabels) step.label->stock = true;
  cases.push_back({"dense labels in the stock font", stockLabels});
  return cases;
}

class TextRun : public ::testing::TestWithParam<unsigned> {};

TEST_P(TextRun, PaintsWhatLabelsDrawnOneAtATimePaint) {
  const unsigned bits = GetParam();
  for (const RunCase& c : Cases()) {
    Canvas runs(kWidth, kHeight, bits);
    for (const Step& step : c.script) Perform(runs.Dc(), runs.Bitmap(), step);

    Canvas alone(kWidth, kHeight, bits);
    for (const Step& step : c.script) {
      CDC dc;
      dc.CreateCompatibleDC(nullptr);
      dc.SelectObject(&alone.Bitmap());
      Perform(dc, alone.Bitmap(), step);
    }
    EXPECT_TRUE(testing::SamePixels(runs.Bitmap(), alone.Bitmap())) << c.name << " at " << bits << " bits\n" << SideBySide(alone.All(), runs.All());
  }
}

// The same scripts compared after every step: a label left out shows at once, not
// only where a later one does not paint over it.
TEST_P(TextRun, EveryStepPaintsWhatLabelsDrawnOneAtATimePaint) {
  const unsigned bits = GetParam();
  for (const RunCase& c : Cases()) {
    Canvas runs(kWidth, kHeight, bits);
    Canvas alone(kWidth, kHeight, bits);
    for (std::size_t i = 0; i < c.script.size(); ++i) {
      Perform(runs.Dc(), runs.Bitmap(), c.script[i]);
      CDC dc;
      dc.CreateCompatibleDC(nullptr);
      dc.SelectObject(&alone.Bitmap());
      Perform(dc, alone.Bitmap(), c.script[i]);
      ASSERT_TRUE(testing::SamePixels(runs.Bitmap(), alone.Bitmap()))
          << c.name << ", step " << i << " at " << bits << " bits\n" << SideBySide(alone.All(), runs.All());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, TextRun, ::testing::Values(24u, 32u));

// A short label of printable ASCII paints from its own layout; a text of the same
// start that goes the general way (a character beyond ASCII, or more characters than
// such a label holds, far past the box) must paint the same pixels, left-aligned so
// that both start at the box's edge. The boxes are narrower than the short text, so
// that an opaque cell fills the same clip.
struct LayoutCase {
  std::string text;
  RECT box;
  int escapement = 0;
  bool opaque = false;
};

TEST(TextLabelLayout, PaintsWhatTheGeneralWayPaints) {
  std::vector<LayoutCase> cases;
  const std::vector<RECT> upright = {RECT{20, 10, 40, 28}, RECT{21, 10, 41, 28}, RECT{-6, 10, 14, 28},
                                     RECT{60, 10, 80, 28}, RECT{20, -7, 40, 11}, RECT{20, 30, 40, 48},
                                     RECT{20, 10, 40, 16}, RECT{20, 17, 40, 21}};
  const std::vector<RECT> turned = {RECT{10, 4, 28, 30}, RECT{10, 5, 28, 31}, RECT{-8, 4, 10, 30},
                                    RECT{62, 4, 80, 30}, RECT{10, -12, 28, 14}, RECT{10, 22, 28, 48}};
  for (const std::string text : {"12345", "9876", "Wij.", "a b&c", "0"}) {
    for (const bool opaque : {false, true}) {
      for (const RECT& box : upright) cases.push_back({text + "000", box, 0, opaque});
      for (const RECT& box : turned) cases.push_back({text + "000", box, 900, opaque});
    }
  }
  const std::vector<std::string> tails = {std::string(40, ' ') + "x", std::string(24, ' ') + "\xC3\xA9"};
  for (const unsigned bits : {24u, 32u}) {
    for (const LayoutCase& c : cases) {
      for (const std::string& tail : tails) {
        Label shortLabel{c.text, c.box};
        shortLabel.escapement = c.escapement;
        shortLabel.opaque = c.opaque;
        shortLabel.format =
            (c.escapement == 0 ? DT_LEFT | DT_TOP : DT_LEFT | DT_BOTTOM) | DT_SINGLELINE | DT_NOPREFIX;
        Label longLabel = shortLabel;
        longLabel.text += tail;
        Canvas label(kWidth, kHeight, bits);
        DrawLabel(label.Dc(), shortLabel);
        Canvas general(kWidth, kHeight, bits);
        DrawLabel(general.Dc(), longLabel);
        EXPECT_TRUE(testing::SamePixels(general.Bitmap(), label.Bitmap()))
            << c.text << (c.opaque ? " opaque" : "") << " turned " << c.escapement << " at " << bits << " bits\n"
            << SideBySide(general.All(), label.All());
      }
    }
  }
}

// A bitmap made where the last one was, its pixels handed out as often as the last
// one's had been, is still another bitmap: the label must be painted into it.
TEST(TextRunBitmap, ABitmapInTheSameObjectGetsItsLabel) {
  const Label label{"12345", RECT{30, 10, 38, 28}};
  for (const bool destroyedWhileSelected : {true, false}) {
    // One place for both bitmaps, so that the second has the first one's address.
    alignas(CBitmap) unsigned char place[sizeof(CBitmap)];
    CBitmap other;
    other.CreateBitmap(kWidth, kHeight, 1, 24, nullptr);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* bitmap = new (place) CBitmap;
    bitmap->CreateBitmap(kWidth, kHeight, 1, 24, nullptr);
    dc.SelectObject(bitmap);
    for (int y = 0; y < kHeight; ++y) dc.FillSpan(y, 0, kWidth, testing::kWhite);
    DrawLabel(dc, label);
    const std::uint64_t generation = bitmap->Generation();
    if (!destroyedWhileSelected) dc.SelectObject(&other);
    bitmap->~CBitmap();
    bitmap = new (place) CBitmap;
    bitmap->CreateBitmap(kWidth, kHeight, 1, 24, nullptr);
    dc.SelectObject(bitmap);
    for (int y = 0; y < kHeight; ++y) dc.FillSpan(y, 0, kWidth, testing::kWhite);
    while (bitmap->Generation() < generation) (void)bitmap->Row(0);
    EXPECT_EQ(bitmap->Generation(), generation);
    DrawLabel(dc, label);
    bool inked = false;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) inked = inked || bitmap->GetPixel(x, y) == kInk;
    }
    EXPECT_TRUE(inked) << (destroyedWhileSelected ? "destroyed while selected" : "deselected, then destroyed");
    dc.SelectObject(&other);
    bitmap->~CBitmap();
  }
}

}  // namespace
}  // namespace plotvane
