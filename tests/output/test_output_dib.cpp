// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "chart/chart.h"
#include "hooks/scripted_hooks.h"
#include "gdi/dib_bits.h"
#include "gdi/gdi.h"
#include "framework/global_memory.h"
#include "gdi/screen.h"
#include "support/test_files.h"

namespace plotvane {
namespace {

using test_support::U16;
using test_support::U32;

// Checks both directions between device bitmaps and packed DIB blocks, along with the colour-table
// sizes read from a DIB header. Capture tests turn a patterned bitmap into a block and inspect its
// header, table and rows; the return tests feed such a block, or a damaged hand-made one, to
// CreateBitmapFromDib. The result there depends on the screen format, so a ScriptedScreen is set
// up before the conversion and must outlive it. Scripted allocation limits show how many
// allocations a capture attempts and what it returns when one fails.
std::size_t StrideOf(int width, int bitCount) {
  return static_cast<std::size_t>(DibStride(static_cast<std::uint64_t>(width),
                                            static_cast<std::uint64_t>(bitCount)));
}

// A device bitmap whose bytes are a pattern that differs from row to row and byte to
// byte (so that flips, shifts and padding faults show), padding bytes left zero.
std::unique_ptr<CBitmap> PatternBitmap(int width, int height, int bitCount) {
  const std::size_t stride = StrideOf(width, bitCount);
  // Bytes of a row that hold pixels, rounded up: 13 pixels at 1 bit use 2 bytes of a 4-byte
  // stride.
  const std::size_t used = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 7) / 8;
  std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    for (std::size_t i = 0; i < used; ++i) {
      bits[static_cast<std::size_t>(y) * stride + i] =
          static_cast<std::uint8_t>(y * 37 + static_cast<int>(i) * 11 + 1);
    }
    // Bits past the last pixel of a partial byte are not part of the picture.
    if (used * 8 != static_cast<std::size_t>(width * bitCount)) {
      // For 13 pixels at 1 bit, 16 - 13 leaves 3 spare bits, and the mask 0xF8 clears the low
      // three. They are the low ones because the leftmost pixel sits in the highest bit.
      const unsigned spare = static_cast<unsigned>(used * 8) - static_cast<unsigned>(width * bitCount);
      bits[static_cast<std::size_t>(y) * stride + used - 1] &=
          static_cast<std::uint8_t>(0xFFu << spare);
    }
  }
  auto bitmap = std::make_unique<CBitmap>();
  // The pixels are handed over top row first, the order in which Row() is read back later.
  EXPECT_TRUE(bitmap->CreateBitmap(width, height, 1, static_cast<unsigned>(bitCount), bits.data()));
  return bitmap;
}

// The block's bytes, copied out.
std::vector<std::uint8_t> BlockBytes(HGLOBAL block) {
  CGlobalLock lock(block);
  return {lock.Data(), lock.Data() + lock.Size()};
}

HGLOBAL BlockOf(const std::vector<std::uint8_t>& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes.size());
  CGlobalLock lock(block);
  // memcpy must not be given the null pointer an empty vector may hold, even for zero bytes.
  if (!bytes.empty()) std::memcpy(lock.Data(), bytes.data(), bytes.size());
  return block;
}

// ---- Colour-table sizes ------------------------------------------------------------

std::vector<std::uint8_t> InfoHeader(std::uint32_t size, std::uint16_t bitCount, std::uint32_t used) {
  // The vector has 40 bytes whatever the size field claims, and the fields not set here stay zero.
  std::vector<std::uint8_t> h(40, 0);
  WriteField(h, kBiSize, size);
  WriteField(h, kBiBitCount, bitCount);
  WriteField(h, kBiClrUsed, used);
  return h;
}

std::vector<std::uint8_t> CoreHeader(std::uint16_t bitCount) {
  // The core header is 12 bytes long and keeps its bit count at a different offset from the
  // 40-byte header, hence the separate field.
  std::vector<std::uint8_t> h(12, 0);
  WriteField(h, kBiSize, 12);
  WriteField(h, kBcBitCount, bitCount);
  return h;
}

TEST(DibColorTable, CountAndBytesByHeader) {
  std::vector<std::uint8_t> other(64, 0);
  WriteField(other, kBiSize, 64);
  // The two bit counts differ on purpose: 16 colours of 3 bytes prove that the core field was
  // read, while 256 would mean the other one was.
  WriteField(other, kBcBitCount, 4);  // any size but 40 is read as the core header
  WriteField(other, kBiBitCount, 8);
  std::vector<std::uint8_t> cut = InfoHeader(40, 8, 0);
  // The bit count at byte 14 survives the cut, but the header still claims 40 bytes, so the answer
  // must be 0 and not 256.
  cut.resize(20);
  const struct {
    const char* name;
    std::vector<std::uint8_t> header;
    int count;
    int bytes;
  } cases[] = {
      {"1 bit", InfoHeader(40, 1, 0), 2, 8},
      {"4 bits", InfoHeader(40, 4, 0), 16, 64},
      {"8 bits", InfoHeader(40, 8, 0), 256, 1024},
      {"16 bits", InfoHeader(40, 16, 0), 0, 0},
      {"24 bits", InfoHeader(40, 24, 0), 0, 0},
      {"32 bits", InfoHeader(40, 32, 0), 0, 0},
      {"2 bits", InfoHeader(40, 2, 0), 0, 0},
      {"colours used", InfoHeader(40, 8, 10), 10, 40},
      {"colours used at 24 bits", InfoHeader(40, 24, 3), 3, 12},
      {"colours used keep 16 bits", InfoHeader(40, 8, 0x10005), 5, 20},
      {"core 8 bits", CoreHeader(8), 256, 768},
      {"core 1 bit", CoreHeader(1), 2, 6},
      {"core 24 bits", CoreHeader(24), 0, 0},
      {"other header size", other, 16, 48},
      {"too short for a size", std::vector<std::uint8_t>(2, 40), 0, 0},
      {"too short for its size", cut, 0, 0},
  };
  CChart chart;
  for (const auto& c : cases) {
    EXPECT_EQ(chart.DibColorCount(c.header), c.count) << c.name;
    // Entries take 4 bytes after a 40-byte header and 3 after a core header, so 256 colours make
    // 1024 or 768 bytes. A count of 0x10005 keeps its low 16 bits: 5 colours, 20 bytes.
    EXPECT_EQ(chart.DibColorTableSize(c.header), c.bytes) << c.name;
  }
}

// ---- Capture -----------------------------------------------------------------------

struct CaptureCase {
  int bitCount;
  int width;
  int height;
  // Zero above 8 bits, where the pixels carry their own colour and the rows follow the header
  // directly.
  std::size_t tableEntries;
  std::size_t stride;
};

TEST(CaptureDib, BlockLayoutAtEveryDepth) {
  const CaptureCase cases[] = {
      {1, 13, 3, 2, 4},    {4, 9, 2, 16, 8},  {8, 201, 3, 256, 204},
      {16, 7, 4, 0, 16},   {24, 6, 5, 0, 20}, {32, 5, 2, 0, 20},
      {24, 200, 100, 0, 600}, {32, 200, 100, 0, 800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bitCount << " bits, " << c.width << " x " << c.height);
    // Checks the table's own stride against DibStride first, as the offsets below are built on it.
    // For example, 9 pixels at 4 bits use 5 bytes, padded to 8.
    ASSERT_EQ(StrideOf(c.width, c.bitCount), c.stride);
    auto bitmap = PatternBitmap(c.width, c.height, c.bitCount);
    CChart chart;
    CGlobalBlockOwner block(chart.CaptureDib(bitmap.get(), BI_RGB, nullptr));
    ASSERT_NE(block.Get(), nullptr);
    // No lock may remain on the block handed to the caller.
    EXPECT_EQ(GlobalFlags(block.Get()), 0u);
    const std::vector<std::uint8_t> b = BlockBytes(block.Get());
    // The rows start after the 40-byte header and the table: at 8 bits, 40 + 4 x 256 = 1064.
    const std::size_t pixels = 40 + 4 * c.tableEntries;
    ASSERT_EQ(b.size(), pixels + c.stride * static_cast<std::size_t>(c.height));
    EXPECT_EQ(U32(b, 0), 40u);
    EXPECT_EQ(U32(b, 4), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(U32(b, 8), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(U16(b, 12), 1u);
    EXPECT_EQ(U16(b, 14), static_cast<std::uint32_t>(c.bitCount));
    EXPECT_EQ(U32(b, 16), 0u);
    // The image size is filled in even for uncompressed rows, where the format would allow zero.
    EXPECT_EQ(U32(b, 20), c.stride * static_cast<std::size_t>(c.height));
    // The remaining fields, resolution and the two colour counts, are zero; a zero count stands
    // for the full table of the depth.
    for (std::size_t at = 24; at < 40; at += 4) EXPECT_EQ(U32(b, at), 0u) << at;
    // Rows are stored bottom row first; the device's rows top row first.
    for (int r = 0; r < c.height; ++r) {
      const std::uint8_t* device = bitmap->Row(c.height - 1 - r);
      const std::uint8_t* dib = b.data() + pixels + static_cast<std::size_t>(r) * c.stride;
      // Compares the padding too, which PatternBitmap left zero, so stray bytes in the block would
      // show.
      ASSERT_EQ(std::memcmp(dib, device, c.stride), 0) << "DIB row " << r;
    }
  }
}

TEST(CaptureDib, ColourTableComesFromThePaletteGiven) {
  CPalette palette;
  // Three entries for tables of 16 and 256: the rest of the table must come out as zeros and not
  // as leftover memory.
  palette.CreatePalette(0x300, {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}});
  const struct {
    const char* name;
    int bitCount;
    CPalette* palette;
    std::vector<COLORREF> first;  // leading entries
    std::size_t entries;
  } cases[] = {
      {"8 bits, palette", 8, &palette, {RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90), 0}, 256},
      {"4 bits, palette", 4, &palette, {RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90), 0}, 16},
      {"8 bits, default palette", 8, nullptr,
       {RGB(0, 0, 0), RGB(128, 0, 0), RGB(0, 128, 0), RGB(128, 128, 0), RGB(0, 0, 128),
        RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192), RGB(192, 220, 192),
        RGB(166, 202, 240), RGB(255, 251, 240), RGB(160, 160, 164), RGB(128, 128, 128),
        RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0), RGB(0, 0, 255), RGB(255, 0, 255),
        RGB(0, 255, 255), RGB(255, 255, 255), RGB(0, 0, 0)},
       256},
      {"1 bit is black and white", 1, &palette, {RGB(0, 0, 0), RGB(255, 255, 255)}, 2},
  };
  for (const auto& c : cases) {
    auto bitmap = PatternBitmap(3, 2, c.bitCount);
    CChart chart;
    CGlobalBlockOwner block(chart.CaptureDib(bitmap.get(), BI_RGB, c.palette));
    ASSERT_NE(block.Get(), nullptr) << c.name;
    const std::vector<std::uint8_t> b = BlockBytes(block.Get());
    ASSERT_GE(b.size(), 40 + 4 * c.entries) << c.name;
    for (std::size_t i = 0; i < c.first.size(); ++i) {
      const std::size_t at = 40 + 4 * i;
      // A table entry is stored as blue, green, red and a zero byte, so the channels are picked in
      // reverse to form the COLORREF.
      EXPECT_EQ(RGB(b[at + 2], b[at + 1], b[at]), c.first[i]) << c.name << ", entry " << i;
      EXPECT_EQ(b[at + 3], 0) << c.name << ", entry " << i;
    }
    // Skipped for the 1-bit case, whose two listed entries are already the whole table.
    if (c.entries > c.first.size()) {
      EXPECT_EQ(U32(b, 40 + 4 * (c.entries - 1)), 0u) << c.name << ": the last entry";
    }
  }
}

TEST(CaptureDib, AnUncreatedPaletteMeansTheDefaultOne) {
  // CreatePalette is not called on it, so there are no entries to copy.
  CPalette empty;
  auto bitmap = PatternBitmap(2, 2, 8);
  CChart chart;
  CGlobalBlockOwner block(chart.CaptureDib(bitmap.get(), BI_RGB, &empty));
  ASSERT_NE(block.Get(), nullptr);
  const std::vector<std::uint8_t> b = BlockBytes(block.Get());
  // Entry 9 of the default table, at byte 40 + 36 = 76. It is a colour that a zeroed table could
  // not show.
  EXPECT_EQ(RGB(b[40 + 4 * 9 + 2], b[40 + 4 * 9 + 1], b[40 + 4 * 9]), RGB(166, 202, 240));
}

TEST(CaptureDib, BitFieldCompressionIsRefusedBeforeAnythingIsAllocated) {
  auto bitmap = PatternBitmap(4, 4, 32);
  // The limit of 100 is never reached; the script serves as a counter.
  ScriptedAllocationFailure script(100);
  CChart chart;
  EXPECT_EQ(chart.CaptureDib(bitmap.get(), BI_BITFIELDS, nullptr), nullptr);
  EXPECT_EQ(script.Calls(), 0u);
}

TEST(CaptureDib, CompressedCapturesAreNotProduced) {
  // The platform copies uncompressed rows only: the capture gives up after sizing.
  auto bitmap = PatternBitmap(4, 4, 8);
  ScriptedAllocationFailure script(100);
  CChart chart;
  EXPECT_EQ(chart.CaptureDib(bitmap.get(), BI_RLE8, nullptr), nullptr);
  // Both attempts were granted, so the null result comes from the compression and not from a lack
  // of memory.
  EXPECT_EQ(script.Calls(), 2u);
}

TEST(CaptureDib, AllocationFailuresReturnNoneAndFreeWhatWasMade) {
  // Under the address sanitizer a block left behind shows as a leak.
  auto bitmap = PatternBitmap(8, 8, 24);
  // A successful capture gets past two allocations, so 0 fails the first and 1 fails the second,
  // when the first block already exists and must be released.
  for (unsigned successes : {0u, 1u}) {
    ScriptedAllocationFailure script(successes);
    CChart chart;
    EXPECT_EQ(chart.CaptureDib(bitmap.get(), BI_RGB, nullptr), nullptr) << successes;
    // The count stops at the first refusal: the capture neither retries nor goes on allocating.
    EXPECT_EQ(script.Calls(), successes + 1) << successes;
  }
}

TEST(CaptureDib, NoBitmapNoBlock) {
  CChart chart;
  // An object on which CreateBitmap was not called must be treated like a null pointer.
  CBitmap uncreated;
  EXPECT_EQ(chart.CaptureDib(nullptr, BI_RGB, nullptr), nullptr);
  EXPECT_EQ(chart.CaptureDib(&uncreated, BI_RGB, nullptr), nullptr);
}

// ---- Back to a device bitmap -------------------------------------------------------

TEST(CreateBitmapFromDib, SameDepthScreenGetsTheBitsBack) {
  for (const int bitCount : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(::testing::Message() << bitCount << " bits");
    // The screen takes the depth of the picture, with a palette up to 8 bits, so no colour
    // conversion is needed and the bits can be compared directly.
    ScriptedScreen screen(DeviceFormat{1, static_cast<std::uint16_t>(bitCount), bitCount <= 8});
    auto original = PatternBitmap(11, 3, bitCount);
    CChart chart;
    CGlobalBlockOwner block(chart.CaptureDib(original.get(), BI_RGB, nullptr));
    ASSERT_NE(block.Get(), nullptr);
    std::unique_ptr<CBitmap> copy = chart.CreateBitmapFromDib(block.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GlobalFlags(block.Get()), 0u);
    ASSERT_EQ(copy->Width(), 11);
    ASSERT_EQ(copy->Height(), 3);
    ASSERT_EQ(copy->BitsPixel(), bitCount);
    for (int y = 0; y < 3; ++y) {
      // The comparison covers the full stride, so the padding must come back as zero too.
      EXPECT_EQ(std::memcmp(copy->Row(y), original->Row(y), original->Stride()), 0) << "row " << y;
    }
  }
}

// The colour the pattern bitmap shows at (x, y) through a colour table, for the
// indexed depths, or by its own channels otherwise.
COLORREF PatternColor(const CBitmap& bitmap, int x, int y, const std::vector<COLORREF>& table) {
  const std::uint8_t* row = bitmap.Row(y);
  const auto ux = static_cast<std::size_t>(x);
  switch (bitmap.BitsPixel()) {
    // The leftmost pixel is the highest bit. Pixel 8 is the first of byte 1 and is shifted down by
    // 7 - 0.
    case 1: return table[(row[ux / 8] >> (7 - ux % 8)) & 1];
    // Two pixels share a byte, the even one in the high half.
    case 4: return table[(row[ux / 2] >> (ux % 2 == 0 ? 4 : 0)) & 15];
    case 8: return table[row[ux]];
    case 16: {
      // Two bytes, low one first, holding 5 bits each of red, green and blue from the top down;
      // the highest bit is ignored.
      const unsigned v = row[2 * ux] | (row[2 * ux + 1] << 8);
      // Repeats the top three bits below the five, so that the full range is reached: 31 becomes
      // 255 and 16 becomes 132. A plain shift would stop at 248.
      auto widen = [](unsigned c) { return static_cast<std::uint8_t>((c << 3) | (c >> 2)); };
      return RGB(widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31));
    }
    // Reached for 24 and 32 bits, where GetPixel reads the colour without a table.
    default: return bitmap.GetPixel(x, y);
  }
}

TEST(CreateBitmapFromDib, TrueColourScreenGetsTheColours) {
  ScriptedScreen screen(DeviceFormat{});
  // Entries past the static colours stay black, as they do in the table CaptureDib writes when it
  // gets no palette.
  std::vector<COLORREF> defaultTable(256, 0);
  const auto statics = StaticColors();
  for (std::size_t i = 0; i < statics.size(); ++i) {
    defaultTable[i] = RGB(statics[i].peRed, statics[i].peGreen, statics[i].peBlue);
  }
  for (const int bitCount : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(::testing::Message() << bitCount << " bits");
    // A 1-bit capture has a fixed black and white table, so the default palette does not apply to
    // it.
    const std::vector<COLORREF> table =
        bitCount == 1 ? std::vector<COLORREF>{0, RGB(255, 255, 255)} : defaultTable;
    auto original = PatternBitmap(9, 4, bitCount);
    CChart chart;
    CGlobalBlockOwner block(chart.CaptureDib(original.get(), BI_RGB, nullptr));
    ASSERT_NE(block.Get(), nullptr);
    std::unique_ptr<CBitmap> copy = chart.CreateBitmapFromDib(block.Get());
    ASSERT_NE(copy, nullptr);
    // The copy has the screen's depth, not that of the DIB, so colours are compared and not bytes.
    ASSERT_EQ(copy->BitsPixel(), 24);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 9; ++x) {
        ASSERT_EQ(copy->GetPixel(x, y), PatternColor(*original, x, y, table)) << x << ", " << y;
      }
    }
  }
}

TEST(CreateBitmapFromDib, PaletteScreenShowsTheDibColoursThroughItsTable) {
  // A 4-bit DIB on an 8-bit palette screen: the palette is made of the DIB's own
  // table, so every pixel keeps its index.
  ScriptedScreen screen(DeviceFormat{1, 8, true});
  // Six pixels take 3 bytes in the 4-bit original and 6 in the 8-bit copy, so the indices must be
  // unpacked and not just copied.
  auto original = PatternBitmap(6, 3, 4);
  CChart chart;
  CGlobalBlockOwner block(chart.CaptureDib(original.get(), BI_RGB, nullptr));
  ASSERT_NE(block.Get(), nullptr);
  std::unique_ptr<CBitmap> copy = chart.CreateBitmapFromDib(block.Get());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->BitsPixel(), 8);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      // Even pixels lie in the high half of the byte. At x = 3 this reads the low half of byte 1.
      const unsigned index = (original->Row(y)[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15;
      EXPECT_EQ(copy->Row(y)[x], index) << x << ", " << y;
    }
  }
}

TEST(CreateBitmapFromDib, TopDownDibKeepsItsRowOrder) {
  ScriptedScreen screen(DeviceFormat{});
  auto original = PatternBitmap(3, 4, 24);
  CChart chart;
  CGlobalBlockOwner block(chart.CaptureDib(original.get(), BI_RGB, nullptr));
  ASSERT_NE(block.Get(), nullptr);
  {
    // Turn the block into a top-down one: negative height, rows reversed.
    CGlobalLock lock(block.Get());
    const std::span<std::uint8_t> b(lock.Data(), lock.Size());
    WriteField(b, kBiHeight, static_cast<std::uint32_t>(-4));
    // A copy of the rows, because reversing them in place from the block itself would overwrite
    // rows still to be read.
    std::vector<std::uint8_t> rows(b.begin() + 40, b.end());
    for (int r = 0; r < 4; ++r) {
      // A row is 12 bytes: 9 for three pixels and 3 of padding. Row 0 receives row 3, so the
      // picture's top row now comes first, as the negative height says.
      std::memcpy(b.data() + 40 + static_cast<std::size_t>(r) * 12,
                  rows.data() + static_cast<std::size_t>(3 - r) * 12, 12);
    }
  }
  std::unique_ptr<CBitmap> copy = chart.CreateBitmapFromDib(block.Get());
  ASSERT_NE(copy, nullptr);
  // Two reversals cancel out, so the picture must match the original. Reading the block as
  // bottom-up would turn it upside down.
  for (int y = 0; y < 4; ++y) EXPECT_EQ(std::memcmp(copy->Row(y), original->Row(y), 9), 0) << y;
}

// A valid 8-bit 4 x 4 DIB: header, 256 entries, 4 rows of 4 bytes.
std::vector<std::uint8_t> SmallDib() {
  // The fill value remains in the table and the rows; StoreInfoHeader replaces the first 40 bytes.
  // The size of 1080 has no slack, so losing a single byte makes the DIB incomplete.
  std::vector<std::uint8_t> b(40 + 1024 + 16, 0x5A);
  BITMAPINFOHEADER header;
  header.biWidth = 4;
  header.biHeight = 4;
  header.biBitCount = 8;
  StoreInfoHeader(header, b);
  return b;
}

struct HostileCase {
  const char* name;
  // Changes a valid DIB in place and may also shorten it, so the block is made after the edit.
  std::function<void(std::vector<std::uint8_t>&)> edit;
};

std::vector<HostileCase> HostileCases() {
  auto field = [](DibField f, std::uint32_t v) {
    // The values are captured by copy, because the edit runs long after the helper has returned.
    return [f, v](std::vector<std::uint8_t>& b) { WriteField(b, f, v); };
  };
  return {
      {"cut inside the header", [](std::vector<std::uint8_t>& b) { b.resize(20); }},
      {"empty block", [](std::vector<std::uint8_t>& b) { b.clear(); }},
      {"cut inside the table", [](std::vector<std::uint8_t>& b) { b.resize(600); }},
      {"cut inside the rows", [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 1); }},
      {"core header", field(kBiSize, 12)},
      {"header size 41", field(kBiSize, 41)},
      {"zero width", field(kBiWidth, 0)},
      {"negative width", field(kBiWidth, static_cast<std::uint32_t>(-4))},
      {"zero height", field(kBiHeight, 0)},
      {"most negative height", field(kBiHeight, 0x80000000u)},
      {"too many rows", field(kBiHeight, 1000)},
      {"huge picture", [](std::vector<std::uint8_t>& b) {
         // Rows times height come to about 2^62 bytes, which a 32-bit size calculation would cut
         // to something small.
         WriteField(b, kBiWidth, 0x7FFFFFFF);
         WriteField(b, kBiHeight, 0x7FFFFFFF);
       }},
      {"bit count 0", field(kBiBitCount, 0)},
      {"bit count 2", field(kBiBitCount, 2)},
      {"bit count 64", field(kBiBitCount, 64)},
      {"bit count 65535", field(kBiBitCount, 65535)},
      {"colours used at 32 bits beyond the block", [](std::vector<std::uint8_t>& b) {
         // At 32 bits the 16 pixels need just 64 bytes and would fit. The 300 entries of 4 bytes
         // are what reach past the end: 40 + 1200 is more than 1080.
         WriteField(b, kBiBitCount, 32);
         WriteField(b, kBiClrUsed, 300);
       }},
      {"run-length", field(kBiCompression, BI_RLE8)},
      {"bit fields", field(kBiCompression, BI_BITFIELDS)},
      {"colours used beyond the block", field(kBiClrUsed, 0xFFFFFFFFu)},
      {"colours used just beyond the block", field(kBiClrUsed, 261)},
  };
}

TEST(CreateBitmapFromDib, HostileBlocksAreRefused) {
  // Both kinds of screen are tried because a palette screen also builds a palette from the DIB's
  // table, so the bad counts must be caught there as well.
  for (const bool paletteScreen : {false, true}) {
    ScriptedScreen screen(DeviceFormat{1, static_cast<std::uint16_t>(paletteScreen ? 8 : 24), paletteScreen});
    for (const HostileCase& c : HostileCases()) {
      // Starts from a good DIB again, so edits do not add up across cases.
      std::vector<std::uint8_t> bytes = SmallDib();
      c.edit(bytes);
      CGlobalBlockOwner block(BlockOf(bytes));
      CChart chart;
      EXPECT_EQ(chart.CreateBitmapFromDib(block.Get()), nullptr)
          << c.name << (paletteScreen ? " (palette screen)" : "");
      // A refusal must also release the lock it took to read the header.
      EXPECT_EQ(GlobalFlags(block.Get()), 0u) << c.name;
    }
  }
  CChart chart;
  EXPECT_EQ(chart.CreateBitmapFromDib(nullptr), nullptr);
}

TEST(CreateBitmapFromDib, ValidSmallDibIsAccepted) {
  // The starting point of the hostile cases must itself be good; on a 24-bit screen,
  // whatever the display's depth.
  ScriptedScreen screen(DeviceFormat{});
  CGlobalBlockOwner block(BlockOf(SmallDib()));
  CChart chart;
  std::unique_ptr<CBitmap> bitmap = chart.CreateBitmapFromDib(block.Get());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width(), 4);
  EXPECT_EQ(bitmap->Height(), 4);
  // Index 0x5A of a table whose every byte is 0x5A.
  EXPECT_EQ(bitmap->GetPixel(0, 0), RGB(0x5A, 0x5A, 0x5A));
}

}  // namespace
}  // namespace plotvane
