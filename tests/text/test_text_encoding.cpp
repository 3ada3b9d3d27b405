// SPDX-License-Identifier: MIT
// Texts are UTF-8 or Windows-1252: which reading a text gets, what each gives, and
// that a chart titled in either encoding is the same picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/text_encoding.h"
#include "plotvane/plotvane.h"
#include "support/test_files.h"

namespace plotvane {
namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  bool utf8;
  std::u32string characters;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, ReadsTheTextOneWayWhole) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(IsUtf8Text(c.bytes), c.utf8);
  EXPECT_EQ(DecodeText(c.bytes), c.characters);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Decoding,
    ::testing::Values(
        DecodeCase{"empty", "", false, U""},
        DecodeCase{"ascii_either_way", "Sales 2024", false, U"Sales 2024"},
        DecodeCase{"two_byte", "Temp\xC3\xA9rature \xC2\xB0" "C", true, U"Temp\u00E9rature \u00B0C"},
        DecodeCase{"three_and_four_byte", "\xE2\x82\xAC \xE6\x97\xA5 \xF0\x9F\x98\x80", true,
                   U"\u20AC \u65E5 \U0001F600"},
        DecodeCase{"largest_character", "\xF4\x8F\xBF\xBF", true, U"\U0010FFFF"},
        DecodeCase{"nul_inside", std::string("a\0\xC3\xA9", 4), true, std::u32string(U"a\0\u00E9", 3)},
        // Windows-1252 bytes that are no UTF-8: each byte is its own character.
        DecodeCase{"windows_1252", "Caf\xE9 \xB0" "C \x80 \x96", false, U"Caf\u00E9 \u00B0C \u20AC \u2013"},
        DecodeCase{"unassigned_1252_bytes", "\x81\x8D\x8F\x90\x9D", false, U"\u0081\u008D\u008F\u0090\u009D"},
        // One faulty sequence anywhere sends the whole text down the byte path, the
        // valid sequences beside it included.
        DecodeCase{"lone_continuation", "\xC3\xA9 \x80", false, U"\u00C3\u00A9 \u20AC"},
        DecodeCase{"cut_short_at_end", "\xC3\xA9\xE2\x82", false, U"\u00C3\u00A9\u00E2\u201A"},
        DecodeCase{"overlong_slash", "\xC0\xAF", false, U"\u00C0\u00AF"},
        DecodeCase{"overlong_three_byte", "\xE0\x80\xAF", false, U"\u00E0\u20AC\u00AF"},
        DecodeCase{"surrogate", "\xED\xA0\x80", false, U"\u00ED\u00A0\u20AC"},
        DecodeCase{"beyond_10FFFF", "\xF4\x90\x80\x80", false, U"\u00F4\u0090\u20AC\u20AC"},
        DecodeCase{"never_a_lead_byte", "\xF8\x88\x80\x80\x80", false, U"\u00F8\u02C6\u20AC\u20AC\u20AC"}),
    [](const auto& param) { return std::string(param.param.name); });

std::vector<std::uint8_t> Draw(const std::string& path, const char* title, const char* xTitle,
                               const char* yTitle) {
  const double data[] = {12, 9.5, 15, 11, -4, 10.5, 7, 3.25, 8, PLOTVANE_MISSING_VALUE};
  const std::uint32_t colors[] = {0x00FFFFFF, 0x00B07848, 0x0030A0F0, 0x003030C0};
  const OutputArgs output{path.c_str(), 400, 300};
  const GridSize grid{3, 3};
  const ChartArgs chart{PLOTVANE_TYPE_OVERLAP, title, 1, 5, xTitle, yTitle, 1, 0, PLOTVANE_MARKER_NONE};
  EXPECT_EQ(ChartToBmp(data, colors, &output, &grid, &chart), PLOTVANE_OK);
  return test_support::ReadBytes(path);
}

TEST(TextEncodings, Utf8AndWindows1252TitlesDrawTheSamePicture) {
  test_support::ScratchDir dir;
  const std::vector<std::uint8_t> utf8 =
      Draw(dir.File("utf8.bmp"), "Temp\xC3\xA9rature \xC2\xB0" "C \xE2\x82\xAC", "\xC3\x89t\xC3\xA9",
           "\xE2\x80\x93 \xC3\x9F");
  const std::vector<std::uint8_t> ansi =
      Draw(dir.File("ansi.bmp"), "Temp\xE9rature \xB0" "C \x80", "\xC9t\xE9", "\x96 \xDF");
  ASSERT_GT(utf8.size(), 54u);
  EXPECT_TRUE(utf8 == ansi) << "a UTF-8 text and the same characters in Windows-1252 differ";
  // And the text is drawn at all: without it the picture differs.
  EXPECT_FALSE(utf8 == Draw(dir.File("none.bmp"), "", "\xC3\x89t\xC3\xA9", "\xE2\x80\x93 \xC3\x9F"));
}

// A character beyond Windows-1252 (and one the face lacks) is drawn by the context
// itself: the same on every call, and alike on a warm and a fresh context.
TEST(TextEncodings, CharactersBeyondWindows1252DrawTheSameEveryCall) {
  test_support::ScratchDir dir;
  const char* title = "\xE6\x97\xA5\xE6\x9C\xAC \xE2\x86\x92 \xCE\xA9\xD0\x96";
  const std::vector<std::uint8_t> first = Draw(dir.File("a.bmp"), title, "", "");
  EXPECT_TRUE(first == Draw(dir.File("b.bmp"), title, "", ""));
  EXPECT_FALSE(first == Draw(dir.File("c.bmp"), "", "", ""));
}

// The byte of a character is the inverse of the byte's character over all 256 bytes,
// and no byte for what the code page lacks.
TEST(Windows1252, ByteOfACharacterIsTheInverse) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(Windows1252FromUnicode(Windows1252ToUnicode(static_cast<unsigned char>(byte))),
              static_cast<int>(byte));
  }
  for (const char32_t lacking : {U'\u0080', U'\u0082', U'\u009F', U'\u0100', U'\u20AD', U'\u2192',
                                 U'\U0001F600'}) {
    EXPECT_EQ(Windows1252FromUnicode(lacking), -1) << static_cast<unsigned>(lacking);
  }
}

}  // namespace
}  // namespace plotvane
