// SPDX-License-Identifier: MIT
// Text against figures from a real GDI (tests/data/text.txt): metrics, advances, and
// for every line of the placement table the extent and the ink box of DrawText.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "gdi/gdi.h"

namespace plotvane {
namespace {

// Checks text measuring and drawing against a table of recorded GDI figures. LoadReference sends
// each line to a parser chosen by its first word and sorts the results into fonts, advances and
// texts, with lines it cannot parse kept as errors. TheReference holds that one result for both
// the registration of the placement cases and the tests. Metrics and advances are checked on a
// context with only a font selected, while each placement case draws on a WhiteCanvas and compares
// the box around the non-white pixels.
struct FontLine {
  int line = 0;
  int height = 0;
  std::string face;
  TEXTMETRIC metrics;
};

struct AdvanceLine {
  int line = 0;
  int height = 0;
  std::vector<int> advances;  // characters 32..126
};

// An inclusive ink box; left > right means nothing drawn.
struct Ink {
  // The defaults make an empty box, as left 0 is greater than right -1.
  int left = 0, top = 0, right = -1, bottom = -1;
  bool Empty() const { return left > right; }
};

std::ostream& operator<<(std::ostream& os, const Ink& ink) {
  if (ink.Empty()) return os << "(nothing drawn)";
  return os << "(" << ink.left << ", " << ink.top << ")-(" << ink.right << ", " << ink.bottom
            << ")";
}

// One placement case: the font, format and rectangle to draw with, then the extent and ink box GDI
// gave for them.
struct TextLine {
  int line = 0;
  int height = 0;
  int escapement = 0;
  unsigned format = 0;
  RECT rect;
  SIZE extent;
  Ink ink;
  std::string text;
};

// Failure messages name the data line and its text.
void PrintTo(const TextLine& t, std::ostream* os) { *os << "text.txt:" << t.line << " \"" << t.text << "\""; }

struct Reference {
  std::vector<FontLine> fonts;
  std::vector<AdvanceLine> advances;
  std::vector<TextLine> texts;
  std::vector<std::string> errors;  // "text.txt:N: why: the line"
};

// Reads `word` from `in` and fails unless it is exactly `expected`.
bool Expect(std::istream& in, const char* expected) {
  std::string word;
  return static_cast<bool>(in >> word) && word == expected;
}

// The chain stops at the first word or number that does not fit. The closing eof() test refuses
// anything but white space after the last figure, and it also holds when reading that figure
// already reached the end of the line.
bool ParseFont(std::istringstream& in, FontLine* f) {
  TEXTMETRIC& m = f->metrics;
  return Expect(in, "height") && (in >> f->height) && Expect(in, "face") &&
         (in >> std::quoted(f->face)) && Expect(in, "tmHeight") && (in >> m.tmHeight) &&
         Expect(in, "tmAscent") && (in >> m.tmAscent) && Expect(in, "tmDescent") &&
         (in >> m.tmDescent) && Expect(in, "tmInternalLeading") && (in >> m.tmInternalLeading) &&
         Expect(in, "tmExternalLeading") && (in >> m.tmExternalLeading) && (in >> std::ws).eof();
}

// The height is written with a colon attached, as in "15:", so it is read as a word, the colon is
// removed and the rest converted.
bool ParseAdvances(std::istringstream& in, AdvanceLine* a) {
  std::string heightWord;
  if (!Expect(in, "height") || !(in >> heightWord) || heightWord.empty() || heightWord.back() != ':') {
    return false;
  }
  heightWord.pop_back();
  try {
    a->height = std::stoi(heightWord);
  } catch (const std::exception&) {
    return false;
  }
  for (int v = 0; in >> v;) a->advances.push_back(v);
  // The loop ends on the first failed read. Only eof tells the end of the line from a stray word
  // such as "x", and 95 is the number of characters from 32 to 126.
  return in.eof() && a->advances.size() == 95;
}

bool ParseText(std::istringstream& in, TextLine* t) {
  std::string format;
  int l = 0, top = 0, r = 0, b = 0;
  if (!(Expect(in, "height") && (in >> t->height) && Expect(in, "escapement") &&
        (in >> t->escapement) && Expect(in, "format") && (in >> format) && Expect(in, "rect") &&
        (in >> l >> top >> r >> b) && Expect(in, "extent") && (in >> t->extent.cx >> t->extent.cy) &&
        Expect(in, "ink"))) {
    return false;
  }
  // Read in 64 bits, so that bounds too large for an int do not fail the parse. They are narrowed
  // only for a box that is not empty.
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!(in >> x0 >> y0 >> x1 >> y1 >> std::quoted(t->text)) || !(in >> std::ws).eof()) return false;
  try {
    std::size_t used = 0;
    t->format = static_cast<unsigned>(std::stoul(format, &used, 16));
    // The whole word must be hexadecimal: "25g" converts only 2 of its 3 characters and is
    // refused. A word with no digits at all throws and is caught below.
    if (used != format.size()) return false;
  } catch (const std::exception&) {
    return false;
  }
  t->rect = RECT{l, top, r, b};
  // Whatever numbers the table uses for an empty box, they are replaced by the default Ink, for
  // which Empty() is true.
  if (x0 > x1) {
    t->ink = Ink{};
  } else {
    t->ink = Ink{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
  }
  return true;
}

Reference LoadReference() {
  Reference ref;
  const std::string path = std::string(PLOTVANE_TEST_DATA_DIR) + "/text.txt";
  std::ifstream file(path);
  if (!file) {
    ref.errors.push_back(path + ": cannot open");
    return ref;
  }
  std::string text;
  for (int number = 1; std::getline(file, text); ++number) {
    if (text.empty()) continue;
    std::istringstream in(text);
    std::string kind;
    in >> kind;
    // Stays false for an unknown first word, so such a line is reported like one that fails to
    // parse.
    bool ok = false;
    if (kind == "font") {
      FontLine f;
      f.line = number;
      ok = ParseFont(in, &f);
      if (ok) ref.fonts.push_back(f);
    } else if (kind == "advances") {
      AdvanceLine a;
      a.line = number;
      ok = ParseAdvances(in, &a);
      if (ok) ref.advances.push_back(a);
    } else if (kind == "text") {
      TextLine t;
      t.line = number;
      ok = ParseText(in, &t);
      if (ok) ref.texts.push_back(t);
    }
    if (!ok) ref.errors.push_back("text.txt:" + std::to_string(number) + ": cannot parse: " + text);
  }
  return ref;
}

const Reference& TheReference() {
  // Loaded on first use and kept until the program ends, so references into it stay valid in every
  // test.
  static const Reference ref = LoadReference();
  return ref;
}

std::string Where(int line) { return "text.txt:" + std::to_string(line); }

// The chart's font: "Arial" of the given cell height, normal weight.
void CreateChartFont(CFont* font, int height, int escapement) {
  font->CreateFont(height, 0, escapement, 0, FW_NORMAL, 0, 0, 0, 0, 4, 0x20, 2, 0, "Arial");
}

// A white 24-bit canvas with a context drawing black text on it in transparent mode.
class WhiteCanvas {
 public:
  WhiteCanvas(int width, int height) {
    m_bitmap.CreateBitmap(width, height, 1, 24, nullptr);
    for (int y = 0; y < height; ++y) {
      std::fill_n(m_bitmap.Row(y), m_bitmap.Stride(), std::uint8_t{0xFF});
    }
    m_dc.CreateCompatibleDC(nullptr);
    m_dc.SelectObject(&m_bitmap);
    m_dc.SetBkMode(TRANSPARENT);
    m_dc.SetTextColor(0);
  }
  CDC& dc() { return m_dc; }

  // Scans every pixel and widens the box for each one that is not white. Pixels at (3, 5) and (7,
  // 4) give (3, 4)-(7, 5).
  Ink InkBox() const {
    // The start is inside out: the minimums lie beyond any canvas used here and the maximums below
    // 0. With no ink it stays so, and Empty() is true.
    Ink ink{1 << 20, 1 << 20, -1, -1};
    for (int y = 0; y < m_bitmap.Height(); ++y) {
      for (int x = 0; x < m_bitmap.Width(); ++x) {
        if (m_bitmap.GetPixel(x, y) == 0xFFFFFF) continue;
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
    return ink;
  }

 private:
  // Declared before the context, so it is destroyed after the context that has it selected.
  CBitmap m_bitmap;
  CDC m_dc;
};

TEST(TextReference, ParsesEveryLine) {
  const Reference& ref = TheReference();
  for (const std::string& error : ref.errors) ADD_FAILURE() << error;
  EXPECT_EQ(ref.fonts.size(), 2u);
  EXPECT_EQ(ref.advances.size(), 2u);
  // The counts guard against a shortened table, which would parse without errors and simply test
  // less.
  EXPECT_EQ(ref.texts.size(), 448u);
}

TEST(TextReference, MetricsEqualGdiForBothChartHeights) {
  for (const FontLine& f : TheReference().fonts) {
    SCOPED_TRACE(Where(f.line) + " height " + std::to_string(f.height));
    CFont font;
    CreateChartFont(&font, f.height, 0);
    // Measuring needs only the font here; no bitmap is selected.
    CDC dc;
    dc.SelectObject(&font);
    TEXTMETRIC m;
    ASSERT_TRUE(dc.GetTextMetrics(&m));
    EXPECT_EQ(m.tmHeight, f.metrics.tmHeight);
    EXPECT_EQ(m.tmAscent, f.metrics.tmAscent);
    EXPECT_EQ(m.tmDescent, f.metrics.tmDescent);
    EXPECT_EQ(m.tmInternalLeading, f.metrics.tmInternalLeading);
    EXPECT_EQ(m.tmExternalLeading, f.metrics.tmExternalLeading);
  }
}

TEST(TextReference, AdvancesOfPrintableAsciiEqualGdi) {
  for (const AdvanceLine& a : TheReference().advances) {
    CFont font;
    CreateChartFont(&font, a.height, 0);
    CDC dc;
    dc.SelectObject(&font);
    for (int c = 32; c <= 126; ++c) {
      const char ch = static_cast<char>(c);
      // The extent of a single character is its advance. The table starts at the space, so 'A'
      // (65) is at index 33.
      EXPECT_EQ(dc.GetTextExtent(&ch, 1).cx, a.advances[static_cast<std::size_t>(c - 32)])
          << Where(a.line) << " height " << a.height << " character '" << ch << "'";
    }
  }
}

// The escapement does not change a font's metrics or extents.
TEST(TextReference, RotatedFontMeasuresAsUpright) {
  for (const int height : {12, 15}) {
    CFont upright, rotated;
    CreateChartFont(&upright, height, 0);
    CreateChartFont(&rotated, height, 900);
    CDC dc;
    dc.SelectObject(&upright);
    TEXTMETRIC a, b;
    ASSERT_TRUE(dc.GetTextMetrics(&a));
    // A length of -1 means that the text runs to its terminating null.
    const SIZE sa = dc.GetTextExtent("Quarterly revenue", -1);
    dc.SelectObject(&rotated);
    ASSERT_TRUE(dc.GetTextMetrics(&b));
    EXPECT_EQ(a.tmHeight, b.tmHeight);
    EXPECT_EQ(a.tmAscent, b.tmAscent);
    EXPECT_EQ(sa, dc.GetTextExtent("Quarterly revenue", -1));
  }
}

class TextPlacement : public ::testing::TestWithParam<TextLine> {};

TEST_P(TextPlacement, ExtentAndInkEqualGdi) {
  const TextLine& t = GetParam();
  // Declared before the canvas, so the font outlives the context it is selected into.
  CFont font;
  CreateChartFont(&font, t.height, t.escapement);
  WhiteCanvas canvas(400, 400);
  canvas.dc().SelectObject(&font);
  EXPECT_EQ(canvas.dc().GetTextExtent(t.text.c_str(), static_cast<int>(t.text.size())), t.extent);

  RECT rect = t.rect;
  // DrawText returns the height of the text, and 0 means it failed.
  EXPECT_NE(canvas.dc().DrawText(t.text.c_str(), static_cast<int>(t.text.size()), &rect, t.format), 0);
  EXPECT_EQ(rect, t.rect) << "DrawText must not change its rectangle";

  const Ink ink = canvas.InkBox();
  if (t.ink.Empty()) {
    EXPECT_TRUE(ink.Empty()) << "drew " << ink << " where GDI drew nothing";
    // With no ink expected there are no edges to compare.
    return;
  }
  ASSERT_FALSE(ink.Empty()) << "drew nothing where GDI drew " << t.ink;
  // The four edges are one expectation, so a mismatch prints both boxes once.
  EXPECT_TRUE(ink.left == t.ink.left && ink.top == t.ink.top && ink.right == t.ink.right &&
              ink.bottom == t.ink.bottom)
      << "ink " << ink << ", GDI " << t.ink;
}

std::string CaseName(const ::testing::TestParamInfo<TextLine>& info) {
  const TextLine& t = info.param;
  std::string name = "line" + std::to_string(t.line) + "_h" + std::to_string(t.height) + "_e" +
                     std::to_string(t.escapement) + "_f" + std::to_string(t.format) + "_";
  for (const char c : t.text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(GdiTable, TextPlacement, ::testing::ValuesIn(TheReference().texts),
                         CaseName);

}  // namespace
}  // namespace plotvane
