// The chart fonts' glyphs made at build time: the same as the face renders at run
// time, found for every Windows-1252 character, and never rendered again by a context.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/text/built_glyphs.h"
#include "platform/text/glyph_face.h"
#include "platform/text/text_encoding.h"
#include "platform/text/text_renderer.h"

namespace plotvane {
namespace {

std::string Picture(const Glyph& g, const std::uint8_t* mask) {
  std::ostringstream out;
  out << "advance " << g.advance << ", hinted " << g.hinted << ", at (" << g.left << ", " << g.top
      << "), " << g.width << " x " << g.rows << "\n";
  for (int r = 0; r < g.rows; ++r) {
    for (int c = 0; c < g.width; ++c) out << (mask[r * g.width + c] != 0 ? '#' : '.');
    out << "\n";
  }
  return out.str();
}

// A FreeType or face other than the one the library was built with would draw other
// pictures than the data compiled in; the whole set is compared, glyph by glyph.
TEST(BuiltGlyphs, EqualWhatTheFaceRendersAtRunTime) {
  const auto face = GlyphFace::Open();
  ASSERT_TRUE(face);
  ASSERT_EQ(kBuiltGlyphSets.size(), kBuiltHeights.size() * static_cast<std::size_t>(kBuiltQuarters));
  for (const BuiltGlyphSet& set : kBuiltGlyphSets) {
    SCOPED_TRACE("height " + std::to_string(set.height) + ", quarter " + std::to_string(set.quarter));
    EXPECT_EQ(FindBuiltGlyphs(set.height, set.quarter), &set);
    SizeMetrics size;
    ASSERT_TRUE(face->Measure(set.height, &size));
    EXPECT_EQ(set.size.ppem, size.ppem);
    EXPECT_EQ(set.size.metrics.tmHeight, size.metrics.tmHeight);
    EXPECT_EQ(set.size.metrics.tmAscent, size.metrics.tmAscent);
    EXPECT_EQ(set.size.metrics.tmDescent, size.metrics.tmDescent);
    EXPECT_EQ(set.size.metrics.tmInternalLeading, size.metrics.tmInternalLeading);
    EXPECT_EQ(set.size.metrics.tmExternalLeading, size.metrics.tmExternalLeading);
    EXPECT_EQ(set.size.underlineTop, size.underlineTop);
    EXPECT_EQ(set.size.underlineRows, size.underlineRows);
    EXPECT_EQ(set.size.strikeTop, size.strikeTop);
    EXPECT_EQ(set.size.strikeRows, size.strikeRows);
    int differing = 0;
    for (unsigned byte = 0; byte < 256; ++byte) {
      const char32_t c = Windows1252ToUnicode(static_cast<unsigned char>(byte));
      std::vector<std::uint8_t> masks;
      const Glyph now = face->Render(c, size.ppem, set.quarter, &masks);
      const Glyph& built = set.glyphs[byte];
      const std::size_t area = static_cast<std::size_t>(built.width) * static_cast<std::size_t>(built.rows);
      ASSERT_LE(built.mask + area, kBuiltGlyphMasks_size) << "byte " << byte;
      const std::string expected = Picture(now, masks.data() + now.mask);
      const std::string actual = Picture(built, kBuiltGlyphMasks + built.mask);
      if (expected != actual && ++differing <= 5) {
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " (byte 0x" << byte
                      << ") rendered now:\n" << expected << "built in:\n" << actual;
      }
    }
    EXPECT_EQ(differing, 0) << "glyphs that differ in this set";
  }
}

struct RenderCase {
  const char* name;
  int height;
  int escapement;
  std::string text;
  std::size_t rendered;  // glyphs the context renders itself
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

std::string EveryWindows1252Byte() {
  std::string text;
  for (unsigned byte = 1; byte < 256; ++byte) text.push_back(static_cast<char>(byte));
  return text;
}

// Every Windows-1252 character read as UTF-8: the inverse mapping must find the built
// glyph of U+20AC as of byte 0x80.
std::string EveryWindows1252CharacterAsUtf8() {
  std::string text;
  for (unsigned byte = 1; byte < 256; ++byte) {
    const char32_t c = Windows1252ToUnicode(static_cast<unsigned char>(byte));
    if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      text.push_back(static_cast<char>(0xC0 | (c >> 6)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xE0 | (c >> 12)));
      text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return text;
}

class ContextRendering : public ::testing::TestWithParam<RenderCase> {};

TEST_P(ContextRendering, OnlyWhatTheBuiltSetsLack) {
  const RenderCase& c = GetParam();
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(400, 400, 1, 24, nullptr));
  LOGFONT font;
  font.lfHeight = c.height;
  font.lfEscapement = c.escapement;
  TextRenderer renderer;
  const RECT rect{0, 0, 400, 400};
  // Twice: a glyph a context rendered is rendered once.
  for (int i = 0; i < 2; ++i) {
    renderer.DrawText(font, c.text, rect, DT_NOPREFIX, TextPaint{}, &bitmap);
    EXPECT_EQ(renderer.RenderedGlyphCount(), c.rendered);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, ContextRendering,
    ::testing::Values(
        RenderCase{"Height12Upright", 12, 0, EveryWindows1252Byte(), 0},
        RenderCase{"Height12Turned", 12, 900, EveryWindows1252Byte(), 0},
        RenderCase{"Height15Upright", 15, 0, EveryWindows1252Byte(), 0},
        RenderCase{"Height15Turned", 15, 900, EveryWindows1252Byte(), 0},
        RenderCase{"Height15AsUtf8", 15, 0, EveryWindows1252CharacterAsUtf8(), 0},
        RenderCase{"Height12TurnedAsUtf8", 12, 900, EveryWindows1252CharacterAsUtf8(), 0},
        // U+2192 and U+03A9 lie beyond Windows-1252; U+0080 is no character of it.
        RenderCase{"BeyondWindows1252", 15, 0, "a\xE2\x86\x92 \xCE\xA9\xC2\x80 b", 3},
        RenderCase{"OtherHeight", 13, 0, "abca", 3},
        RenderCase{"OtherTurn", 12, 1800, "abca", 3}),
    [](const ::testing::TestParamInfo<RenderCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace plotvane
