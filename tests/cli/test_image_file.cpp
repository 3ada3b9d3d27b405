/*
 * Checks the decoding of BMP bytes into RGB pixels and the encoding of such pixels as PNG. MakeBmp
 * assembles files in memory, with Put writing the header fields, so a case can state its depth,
 * colour table and stored rows directly. The decode cases store one small picture in several ways
 * and expect identical pixels, while the reject cases each spoil a file and expect an exact
 * message. The PNG tests read an encoded picture back from disk and probe the accepted sizes.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "image_file.h"

namespace plotvane::cli {
namespace {

using testing_support::Picture;
using testing_support::ReadPng;
using test_support::ScratchDir;

using Bytes = std::vector<std::uint8_t>;

// Writes the lowest bytes of value in little-endian order, as BMP headers need: 54 in four bytes
// becomes 36 00 00 00 in hex. The range must already lie inside b, because indexing does not grow
// the vector.
void Put(Bytes& b, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A BMP file around the given colour table and pixel rows, which are stored as given.
Bytes MakeBmp(std::int32_t width, std::int32_t height, std::uint32_t bits, const Bytes& table, const Bytes& rows,
              std::uint32_t colorsUsed = 0, std::uint32_t compression = 0) {
  // 14 bytes of file header and 40 of info header. The vector starts zeroed, so fields not set
  // below stay 0.
  Bytes b(54);
  b[0] = 'B';
  b[1] = 'M';
  Put(b, 2, static_cast<std::uint32_t>(54 + table.size() + rows.size()), 4);
  // Pixels start after the table: 54 with no table, 78 with the 24 bytes of kTable.
  Put(b, 10, static_cast<std::uint32_t>(54 + table.size()), 4);
  Put(b, 14, 40, 4);
  Put(b, 18, static_cast<std::uint32_t>(width), 4);
  // The cast keeps the two's complement bits, so -2 is stored as FE FF FF FF; a negative height
  // marks rows stored top first.
  Put(b, 22, static_cast<std::uint32_t>(height), 4);
  Put(b, 26, 1, 2);
  Put(b, 28, bits, 2);
  Put(b, 30, compression, 4);
  // 0 stands for the full table of the depth, such as 2 entries at one bit or 256 at eight.
  Put(b, 46, colorsUsed, 4);
  b.insert(b.end(), table.begin(), table.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// The 3 x 2 picture every depth encodes: top row red, green, blue; bottom row white,
// black, (10, 20, 30). Rows, columns and channels are all distinguishable.
const Bytes kExpected = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 10, 20, 30};

// Blue, green, red, 0 per entry.
const Bytes kTable = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 30, 20, 10, 0};

struct DecodeCase {
  const char* name;
  Bytes file;
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class BmpDecodes : public testing::TestWithParam<DecodeCase> {};

TEST_P(BmpDecodes, TheAsymmetricPicture) {
  RgbImage image;
  std::string error;
  ASSERT_TRUE(DecodeBmp(GetParam().file, image, error)) << error;
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.pixels, kExpected);
}

// Padding is filled with 9 and the fourth byte of 32-bit pixels with 7, so a decoder taking either
// for colour would fail. Table indices 0 to 5 are red, green, blue, white, black and (10, 20, 30).
// The bottom row is therefore 3, 4, 5, which at four bits packs into 0x34 0x50 with the last
// nibble unused.
INSTANTIATE_TEST_SUITE_P(
    ImageFile, BmpDecodes,
    testing::Values(
        // Rows padded to 4 bytes: 9 bytes of pixels and 3 of padding; bottom row first.
        DecodeCase{"Bits24BottomUp", MakeBmp(3, 2, 24, {},
                                             {255, 255, 255, 0, 0, 0, 30, 20, 10, 9, 9, 9,
                                              0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9})},
        DecodeCase{"Bits24TopDown", MakeBmp(3, -2, 24, {},
                                            {0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9,
                                             255, 255, 255, 0, 0, 0, 30, 20, 10, 9, 9, 9})},
        DecodeCase{"Bits32", MakeBmp(3, 2, 32, {},
                                     {255, 255, 255, 7, 0, 0, 0, 7, 30, 20, 10, 7,
                                      0, 0, 255, 7, 0, 255, 0, 7, 255, 0, 0, 7})},
        DecodeCase{"Bits8WithTable", MakeBmp(3, 2, 8, kTable, {3, 4, 5, 9, 0, 1, 2, 9}, 6)},
        // Four bits per pixel, high nibble first.
        DecodeCase{"Bits4WithTable", MakeBmp(3, 2, 4, kTable, {0x34, 0x50, 0, 0, 0x01, 0x20, 0, 0}, 6)},
        // One bit per pixel, the leftmost pixel in the top bit; both pictures use
        // entries 0 and 1 only, so this one is checked on its own below.
        DecodeCase{"TrailingBytesAreIgnored",
                   [] {
                     Bytes f = MakeBmp(3, 2, 24, {},
                                       {255, 255, 255, 0, 0, 0, 30, 20, 10, 9, 9, 9,
                                        0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9});
                     // The file is now 79 bytes long while its header still says 78.
                     f.push_back(1);
                     return f;
                   }()}),
    testing_support::CaseName());

// The first byte gives 1, 0, 1, 1, 0, 0, 0, 0 and the top two bits of the second give 0, 1; its
// other six bits are unused. Ten pixels are needed to cross a byte boundary.
TEST(ImageFile, DecodesOneBitPixelsFromTheTopBit) {
  const Bytes table = {0, 0, 0, 0, 255, 255, 255, 0};  // black, white
  // 10 pixels wide: two bytes of bits per row, padded to four.
  Bytes file = MakeBmp(10, 1, 1, table, {0b10110000, 0b01000000, 0, 0});
  RgbImage image;
  std::string error;
  ASSERT_TRUE(DecodeBmp(file, image, error)) << error;
  std::vector<int> white;
  // The table holds only black and white, so the red channel alone tells them apart.
  for (std::size_t x = 0; x < 10; ++x) white.push_back(image.pixels[x * 3] == 255 ? 1 : 0);
  EXPECT_EQ(white, (std::vector<int>{1, 0, 1, 1, 0, 0, 0, 0, 0, 1}));
}

struct RejectCase {
  const char* name;
  Bytes file;
  std::string error;
  friend void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }
};

class BmpRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(BmpRejects, WithReason) {
  RgbImage image;
  std::string error;
  EXPECT_FALSE(DecodeBmp(GetParam().file, image, error));
  EXPECT_EQ(error, GetParam().error);
}

// Two complete 12-byte rows, valid for a 3 x 2 picture at 24 bits, so a rejection comes from
// whatever the case changes around them.
const Bytes kRows24 = {255, 255, 255, 0, 0, 0, 30, 20, 10, 9, 9, 9, 0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9};

// HugeSize asks for 10,000,000,000 pixels, more than 32 bits can count. RowsCutShort needs 3 rows
// of 12 bytes, 36 in all, and has 24. TableCutShort leaves the colour count at 0, which at eight
// bits means 256 entries or 1024 bytes, and supplies 8. IndexPastTheTable uses 6 where six entries
// end at index 5. SixteenBits has its full 16 bytes of rows, so only the depth is at issue.
INSTANTIATE_TEST_SUITE_P(
    ImageFile, BmpRejects,
    testing::Values(
        RejectCase{"Empty", {}, "not a BMP file"},
        RejectCase{"NotBm",
                   [] {
                     Bytes f = MakeBmp(3, 2, 24, {}, kRows24);
                     f[0] = 'P';
                     return f;
                   }(),
                   "not a BMP file"},
        RejectCase{"CoreHeader",
                   [] {
                     Bytes f = MakeBmp(3, 2, 24, {}, kRows24);
                     // Overwrites the info header's size field, which the decoder reports back in
                     // its message.
                     Put(f, 14, 12, 4);
                     return f;
                   }(),
                   "unsupported BMP header of 12 bytes"},
        RejectCase{"Compressed", MakeBmp(3, 2, 8, kTable, {3, 4, 5, 9, 0, 1, 2, 9}, 6, 1),
                   "compressed BMP files are not supported"},
        RejectCase{"SixteenBits", MakeBmp(3, 2, 16, {}, Bytes(16)), "unsupported BMP depth of 16 bits"},
        RejectCase{"ZeroWidth", MakeBmp(0, 2, 24, {}, kRows24), "unsupported BMP size"},
        RejectCase{"NegativeWidth", MakeBmp(-3, 2, 24, {}, kRows24), "unsupported BMP size"},
        RejectCase{"HugeSize", MakeBmp(100000, 100000, 24, {}, kRows24), "unsupported BMP size"},
        RejectCase{"RowsCutShort", MakeBmp(3, 3, 24, {}, kRows24), "the BMP pixel rows are cut short"},
        RejectCase{"TableCutShort", MakeBmp(3, 2, 8, Bytes(8), {}, 0), "the BMP colour table is cut short"},
        RejectCase{"IndexPastTheTable", MakeBmp(3, 2, 8, kTable, {3, 4, 5, 9, 0, 1, 6, 9}, 6),
                   "a BMP pixel names colour 6, past the colour table"}),
    testing_support::CaseName());

TEST(ImageFile, PngKeepsEveryPixel) {
  ScratchDir dir;
  RgbImage image{3, 2, kExpected};
  Bytes png;
  std::string error;
  ASSERT_TRUE(EncodePng(image, png, error)) << error;
  // Building the string from iterators keeps the zero bytes a PNG contains; a C string would stop
  // at the first one.
  testing_support::WriteFile(dir.File("p.png"), std::string(png.begin(), png.end()));
  Picture decoded;
  ASSERT_TRUE(ReadPng(dir.File("p.png"), decoded));
  EXPECT_EQ(decoded.width, 3);
  EXPECT_EQ(decoded.height, 2);
  EXPECT_EQ(decoded.rgb, kExpected);
}

TEST(ImageFile, PngRefusesAnInconsistentPicture) {
  Bytes png;
  std::string error;
  // A 3 x 2 picture needs 18 bytes of RGB, and this one has 5.
  EXPECT_FALSE(EncodePng(RgbImage{3, 2, Bytes(5)}, png, error));
  EXPECT_EQ(error, "the picture has no pixels or too many for a PNG file");
}

// The limits are checked before a picture is drawn, so they must agree with what the
// encoder takes.
TEST(ImageFile, PngLimits) {
  // The side limit is inclusive and holds for width and height alike. The total counts too: 32768
  // x 32768 is 1,073,741,824 pixels and fits, while 40000 x 30000 is 1,200,000,000 and does not. A
  // zero side is refused.
  EXPECT_TRUE(FitsPng(kMaxPngSide, 1));
  EXPECT_FALSE(FitsPng(kMaxPngSide + 1, 1));
  EXPECT_FALSE(FitsPng(1, kMaxPngSide + 1));
  EXPECT_TRUE(FitsPng(32768, 32768));
  EXPECT_FALSE(FitsPng(40000, 30000));
  EXPECT_FALSE(FitsPng(0, 10));
}

}  // namespace
}  // namespace plotvane::cli
