// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <utility>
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

void Put(Bytes& b, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A packed DIB around the given colour table and pixel rows, which are stored as given.
Bytes MakeDib(std::int32_t width, std::int32_t height, std::uint32_t bits, const Bytes& table, const Bytes& rows,
              std::uint32_t colorsUsed = 0, std::uint32_t compression = 0) {
  Bytes b(40);
  Put(b, 0, 40, 4);
  Put(b, 4, static_cast<std::uint32_t>(width), 4);
  Put(b, 8, static_cast<std::uint32_t>(height), 4);
  Put(b, 12, 1, 2);
  Put(b, 14, bits, 2);
  Put(b, 16, compression, 4);
  Put(b, 32, colorsUsed, 4);
  b.insert(b.end(), table.begin(), table.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// The 3 x 2 picture every depth encodes: top row red, green, blue; bottom row white,
// black, (10, 20, 30). Rows, columns and channels are all distinguishable.
const Bytes kExpected = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 10, 20, 30};

// Blue, green, red, 0 per entry.
const Bytes kTable = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 30, 20, 10, 0};

// Every row of the picture, top first, as red, green, blue.
bool ReadRgb(const DibRows& rows, Bytes& rgb) {
  const std::size_t stride = static_cast<std::size_t>(rows.width) * 3;
  rgb.assign(stride * static_cast<std::size_t>(rows.height), 0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(rows.height); ++y) {
    if (!ReadRgbRow(rows, y, rgb.data() + y * stride)) return false;
  }
  return true;
}

struct DecodeCase {
  const char* name;
  Bytes file;
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class DibReads : public testing::TestWithParam<DecodeCase> {};

TEST_P(DibReads, TheAsymmetricPicture) {
  DibRows rows;
  std::string error;
  ASSERT_TRUE(ReadDib(GetParam().file, rows, error)) << error;
  EXPECT_EQ(rows.width, 3);
  EXPECT_EQ(rows.height, 2);
  Bytes rgb;
  ASSERT_TRUE(ReadRgb(rows, rgb));
  EXPECT_EQ(rgb, kExpected);
}

// The PNG of each form holds the same pixels.
TEST_P(DibReads, ThePngHoldsThePicture) {
  ScratchDir dir;
  DibRows rows;
  std::string error;
  ASSERT_TRUE(ReadDib(GetParam().file, rows, error)) << error;
  Bytes png;
  ASSERT_TRUE(EncodePng(rows, png, error)) << error;
  testing_support::WriteFile(dir.File("p.png"), std::string(png.begin(), png.end()));
  Picture decoded;
  ASSERT_TRUE(ReadPng(dir.File("p.png"), decoded));
  EXPECT_EQ(decoded.width, 3);
  EXPECT_EQ(decoded.height, 2);
  EXPECT_EQ(decoded.rgb, kExpected);
}

INSTANTIATE_TEST_SUITE_P(
    ImageFile, DibReads,
    testing::Values(
        // Rows padded to 4 bytes: 9 bytes of pixels and 3 of padding; bottom row first.
        DecodeCase{"Bits24BottomUp", MakeDib(3, 2, 24, {},
                                             {255, 255, 255, 0, 0, 0, 30, 20, 10, 9, 9, 9,
                                              0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9})},
        DecodeCase{"Bits24TopDown", MakeDib(3, -2, 24, {},
                                            {0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9,
                                             255, 255, 255, 0, 0, 0, 30, 20, 10, 9, 9, 9})},
        DecodeCase{"Bits32", MakeDib(3, 2, 32, {},
                                     {255, 255, 255, 7, 0, 0, 0, 7, 30, 20, 10, 7,
                                      0, 0, 255, 7, 0, 255, 0, 7, 255, 0, 0, 7})},
        DecodeCase{"Bits8WithTable", MakeDib(3, 2, 8, kTable, {3, 4, 5, 9, 0, 1, 2, 9}, 6)},
        // Four bits per pixel, high nibble first.
        DecodeCase{"Bits4WithTable", MakeDib(3, 2, 4, kTable, {0x34, 0x50, 0, 0, 0x01, 0x20, 0, 0}, 6)},
        // One bit per pixel, the leftmost pixel in the top bit; both pictures use
        // entries 0 and 1 only, so this one is checked on its own below.
        DecodeCase{"TrailingBytesAreIgnored",
                   [] {
                     Bytes f = MakeDib(3, 2, 24, {},
                                       {255, 255, 255, 0, 0, 0, 30, 20, 10, 9, 9, 9,
                                        0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9});
                     f.push_back(1);
                     return f;
                   }()}),
    testing_support::CaseName());

TEST(ImageFile, DecodesOneBitPixelsFromTheTopBit) {
  const Bytes table = {0, 0, 0, 0, 255, 255, 255, 0};  // black, white
  // 10 pixels wide: two bytes of bits per row, padded to four.
  Bytes file = MakeDib(10, 1, 1, table, {0b10110000, 0b01000000, 0, 0});
  DibRows rows;
  std::string error;
  ASSERT_TRUE(ReadDib(file, rows, error)) << error;
  Bytes rgb;
  ASSERT_TRUE(ReadRgb(rows, rgb));
  std::vector<int> white;
  for (std::size_t x = 0; x < 10; ++x) white.push_back(rgb[x * 3] == 255 ? 1 : 0);
  EXPECT_EQ(white, (std::vector<int>{1, 0, 1, 1, 0, 0, 0, 0, 0, 1}));
}

struct RejectCase {
  const char* name;
  Bytes file;
  std::string error;
  friend void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }
};

class DibRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(DibRejects, WithReason) {
  DibRows rows;
  std::string error;
  EXPECT_FALSE(ReadDib(GetParam().file, rows, error));
  EXPECT_EQ(error, GetParam().error);
}

const Bytes kRows24 = {255, 255, 255, 0, 0, 0, 30, 20, 10, 9, 9, 9, 0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9};

INSTANTIATE_TEST_SUITE_P(
    ImageFile, DibRejects,
    testing::Values(
        RejectCase{"Empty", {}, "not a packed DIB"},
        RejectCase{"CoreHeader",
                   [] {
                     Bytes f = MakeDib(3, 2, 24, {}, kRows24);
                     Put(f, 0, 12, 4);
                     return f;
                   }(),
                   "unsupported DIB header of 12 bytes"},
        RejectCase{"HeaderPastTheBlock",
                   [] {
                     Bytes f = MakeDib(3, 2, 24, {}, {});
                     Put(f, 0, 124, 4);
                     return f;
                   }(),
                   "unsupported DIB header of 124 bytes"},
        RejectCase{"Compressed", MakeDib(3, 2, 8, kTable, {3, 4, 5, 9, 0, 1, 2, 9}, 6, 1),
                   "compressed DIBs are not supported"},
        RejectCase{"SixteenBits", MakeDib(3, 2, 16, {}, Bytes(16)), "unsupported DIB depth of 16 bits"},
        RejectCase{"ZeroWidth", MakeDib(0, 2, 24, {}, kRows24), "unsupported DIB size"},
        RejectCase{"NegativeWidth", MakeDib(-3, 2, 24, {}, kRows24), "unsupported DIB size"},
        RejectCase{"HugeSize", MakeDib(100000, 100000, 24, {}, kRows24), "unsupported DIB size"},
        RejectCase{"RowsCutShort", MakeDib(3, 3, 24, {}, kRows24), "the DIB pixel rows are cut short"},
        RejectCase{"TableCutShort", MakeDib(3, 2, 8, Bytes(8), {}, 0), "the DIB colour table is cut short"},
        RejectCase{"TooManyColours", MakeDib(3, 2, 8, Bytes(257 * 4), {3, 4, 5, 9, 0, 1, 2, 9}, 257),
                   "the DIB colour table is cut short"}),
    testing_support::CaseName());

// A pixel that names a colour past the table is no picture: neither read nor encoded.
TEST(ImageFile, AnIndexPastTheTableIsRefused) {
  const Bytes dib = MakeDib(3, 2, 8, kTable, {3, 4, 5, 9, 0, 1, 6, 9}, 6);
  DibRows rows;
  std::string error;
  ASSERT_TRUE(ReadDib(dib, rows, error)) << error;
  Bytes rgb;
  EXPECT_FALSE(ReadRgb(rows, rgb));
  Bytes png;
  EXPECT_FALSE(EncodePng(rows, png, error));
  EXPECT_EQ(error, "a pixel names a colour past the picture's colour table");
}

// A 24-bit DIB of width x height whose pixel (x, y), counted from the top, has the
// colour `color(x, y)` (red, green, blue), and the same picture as RGB rows.
template <typename Color>
std::pair<Bytes, Bytes> MakePicture(std::int32_t width, std::int32_t height, Color color) {
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t stride = (w * 3 + 3) / 4 * 4;
  Bytes rows(stride * static_cast<std::size_t>(height), 0);
  Bytes rgb;
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = rows.data() + static_cast<std::size_t>(height - 1 - y) * stride;  // bottom-up
    for (std::int32_t x = 0; x < width; ++x) {
      const std::array<std::uint8_t, 3> c = color(x, y);
      rgb.insert(rgb.end(), c.begin(), c.end());
      row[3 * static_cast<std::size_t>(x)] = c[2];
      row[3 * static_cast<std::size_t>(x) + 1] = c[1];
      row[3 * static_cast<std::size_t>(x) + 2] = c[0];
    }
  }
  return {MakeDib(width, height, 24, {}, rows), rgb};
}

// A PNG holds the picture's pixels whether it is stored as palette indices (up to 256
// colours, rows repeating the row above among them) or as colours (more than 256, up
// to a 256th colour that first appears on the last row).
TEST(ImageFile, PngHoldsEveryPixelWithAPaletteAndWithout) {
  using Color = std::array<std::uint8_t, 3>;
  const auto byte = [](std::int32_t v) { return static_cast<std::uint8_t>(v); };
  const struct {
    const char* name;
    std::int32_t width, height;
    std::function<Color(std::int32_t, std::int32_t)> color;
    std::uint8_t colorType;  // of the header: 3 palette indices, 2 colours
  } cases[] = {
      {"bands of repeated rows", 37, 24, [&](std::int32_t x, std::int32_t y) {
         return Color{byte(y / 8 * 90), byte(x % 3 * 100), 7};
       }, 3},
      {"exactly 256 colours", 64, 5, [&](std::int32_t x, std::int32_t y) {
         return y < 4 ? Color{byte(x + 64 * y), 1, 2} : Color{0, 1, 2};
       }, 3},
      {"257 colours, the last on the last row", 64, 5, [&](std::int32_t x, std::int32_t y) {
         return y < 4 ? Color{byte(x + 64 * y), 1, 2} : Color{byte(x), 9, 9};
       }, 2},
      {"a colour a pixel", 30, 30, [&](std::int32_t x, std::int32_t y) {
         return Color{byte(x * 8), byte(y * 8), byte(x + y)};
       }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const auto [dib, expected] = MakePicture(c.width, c.height, c.color);
    DibRows rows;
    std::string error;
    ASSERT_TRUE(ReadDib(dib, rows, error)) << error;
    Bytes png;
    ASSERT_TRUE(EncodePng(rows, png, error)) << error;
    ASSERT_GT(png.size(), 25u);
    EXPECT_EQ(png[25], c.colorType);
    testing_support::WriteFile(dir.File("p.png"), std::string(png.begin(), png.end()));
    Picture decoded;
    ASSERT_TRUE(ReadPng(dir.File("p.png"), decoded));
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    EXPECT_EQ(decoded.rgb, expected);
  }
}

// Rows the same as the row above, in every stored order and pixel size, and 32-bit
// rows whose colours repeat while their unused fourth bytes do not.
TEST(ImageFile, PngHoldsRepeatedRowsOfEveryStoredForm) {
  // Top to bottom: two rows of (red, green, blue), then two of (10, 20, 30, white,
  // black); blue, green, red as stored.
  const Bytes first = {0, 0, 255, 0, 255, 0, 255, 0, 0};
  const Bytes second = {30, 20, 10, 255, 255, 255, 0, 0, 0};
  const Bytes expected = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                          10, 20, 30, 255, 255, 255, 0, 0, 0, 10, 20, 30, 255, 255, 255, 0, 0, 0};
  const auto row24 = [](const Bytes& pixels) {
    Bytes row = pixels;
    row.insert(row.end(), {9, 9, 9});  // padding to 12 bytes
    return row;
  };
  const auto row32 = [](const Bytes& pixels, std::uint8_t unused) {
    Bytes row;
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
      row.insert(row.end(), {pixels[i], pixels[i + 1], pixels[i + 2], unused});
    }
    return row;
  };
  const auto rows = [](std::initializer_list<Bytes> stored) {
    Bytes all;
    for (const Bytes& r : stored) all.insert(all.end(), r.begin(), r.end());
    return all;
  };
  const struct {
    const char* name;
    Bytes dib;
  } cases[] = {
      {"24 bits, bottom row first",
       MakeDib(3, 4, 24, {}, rows({row24(second), row24(second), row24(first), row24(first)}))},
      {"24 bits, top row first",
       MakeDib(3, -4, 24, {}, rows({row24(first), row24(first), row24(second), row24(second)}))},
      {"32 bits, top row first, the fourth bytes differing",
       MakeDib(3, -4, 32, {},
               rows({row32(first, 0), row32(first, 7), row32(second, 7), row32(second, 0)}))},
      {"32 bits, bottom row first",
       MakeDib(3, 4, 32, {}, rows({row32(second, 1), row32(second, 1), row32(first, 1), row32(first, 1)}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    DibRows read;
    std::string error;
    ASSERT_TRUE(ReadDib(c.dib, read, error)) << error;
    Bytes png;
    ASSERT_TRUE(EncodePng(read, png, error)) << error;
    testing_support::WriteFile(dir.File("p.png"), std::string(png.begin(), png.end()));
    Picture decoded;
    ASSERT_TRUE(ReadPng(dir.File("p.png"), decoded));
    EXPECT_EQ(decoded.width, 3);
    EXPECT_EQ(decoded.height, 4);
    EXPECT_EQ(decoded.rgb, expected);
  }
}

TEST(ImageFile, PngRefusesAPictureWithoutPixels) {
  Bytes png;
  std::string error;
  EXPECT_FALSE(EncodePng(DibRows{}, png, error));
  EXPECT_EQ(error, "the picture has no pixels or too many for a PNG file");
}

// The limits are checked before a picture is drawn, so they must agree with what the
// encoder takes.
TEST(ImageFile, PngLimits) {
  EXPECT_TRUE(FitsPng(kMaxPngSide, 1));
  EXPECT_FALSE(FitsPng(kMaxPngSide + 1, 1));
  EXPECT_FALSE(FitsPng(1, kMaxPngSide + 1));
  EXPECT_TRUE(FitsPng(32768, 32768));
  EXPECT_FALSE(FitsPng(40000, 30000));
  EXPECT_FALSE(FitsPng(0, 10));
}

}  // namespace
}  // namespace plotvane::cli
