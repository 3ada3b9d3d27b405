// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "chart/chart.h"
#include "hooks/scripted_hooks.h"
#include "output/bmp_file.h"
#include "gdi/dib_bits.h"
#include "framework/file.h"
#include "gdi/gdi.h"
#include "framework/global_memory.h"
#include "gdi/screen.h"
#include "support/test_files.h"

namespace plotvane {
namespace {

using test_support::BmpFile;
using test_support::ParseBmp;
using test_support::U32;

// Checks how a packed DIB in a global memory block becomes the bytes of a BMP file, and that a bad
// block or a failed write is reported. Well-formed pictures go from a device bitmap through
// CaptureDib into a block, then through WriteBmpFile into a memory file whose bytes are compared.
// Other cases build the DIB by hand as a byte vector, alter header fields or cut it, and copy it
// into a block. The last tests cover the size calculation and the file header's encoding without a
// picture.
HGLOBAL BlockOf(const std::vector<std::uint8_t>& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes.size());
  CGlobalLock lock(block);
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(lock.Data(), bytes.data(), bytes.size());
  return block;
}

std::vector<std::uint8_t> BlockBytes(HGLOBAL block) {
  CGlobalLock lock(block);
  return {lock.Data(), lock.Data() + lock.Size()};
}

// The file WriteBmpFile makes of a capture of `bitmap`.
std::vector<std::uint8_t> BmpOf(CBitmap& bitmap) {
  CChart chart;
  // The checks here are EXPECT, not ASSERT, because a fatal assertion returns without a value and
  // cannot stand in a function that returns one.
  CGlobalBlockOwner block(chart.CaptureDib(&bitmap, BI_RGB, nullptr));
  EXPECT_NE(block.Get(), nullptr);
  CMemFile file;
  EXPECT_TRUE(chart.WriteBmpFile(block.Get(), file));
  return file.Data();
}

// 6 x 5 pixels, a red F on blue: asymmetric both ways and odd-sized, so that a flip,
// a swap of red and blue or a missing row padding each change the bytes.
constexpr const char* kLetterF[] = {
    "RRRR..",
    "R.....",
    "RRR...",
    "R.....",
    "R.....",
};

TEST(WriteBmpFile, SmallAsymmetricPictureByteByByte) {
  // A row of 6 pixels takes 18 bytes at 24 bits and is padded to 20, the next multiple of 4.
  std::vector<std::uint8_t> device(20 * 5, 0);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool red = kLetterF[y][x] == 'R';
      std::uint8_t* p = device.data() + y * 20 + x * 3;
      p[0] = red ? 0x00 : 0xFF;  // blue
      p[1] = 0x00;               // green
      p[2] = red ? 0xFF : 0x00;  // red
    }
  }
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(6, 5, 1, 24, device.data()));

  std::vector<std::uint8_t> expected = {
      'B',  'M',  154,  0,    0,    0,                    // type, size 14 + 40 + 100
      0,    0,    0,    0,                                // reserved
      54,   0,    0,    0,                                // pixel offset
      40,   0,    0,    0,    6,    0,    0,    0,        // header size, width
      5,    0,    0,    0,    1,    0,    24,   0,        // height, planes, bit count
      0,    0,    0,    0,    100,  0,    0,    0,        // compression, image bytes
      0,    0,    0,    0,    0,    0,    0,    0,        // resolution
      0,    0,    0,    0,    0,    0,    0,    0,        // colours used, important
  };
  for (int y = 4; y >= 0; --y) {  // bottom row first
    for (int x = 0; x < 6; ++x) {
      const bool red = kLetterF[y][x] == 'R';
      expected.insert(expected.end(), {static_cast<std::uint8_t>(red ? 0x00 : 0xFF), 0x00,
                                       static_cast<std::uint8_t>(red ? 0xFF : 0x00)});
    }
    // Padding that completes the 18 pixel bytes to a row of 20; five such rows make the 100 image
    // bytes in the header above.
    expected.insert(expected.end(), {0, 0});
  }
  EXPECT_EQ(BmpOf(bitmap), expected);
}

struct SizeCase {
  const char* name;
  int width;
  int height;
  int bitCount;
  // Bytes from one row to the next, rounded up to a multiple of 4. At 201 pixels, 4 bits need
  // 100.5 bytes, so 101, padded to 104; 1 bit needs 26, padded to 28.
  std::uint32_t stride;
  std::uint32_t offBits;
  // Colour-table entries of 4 bytes. They move the pixel offset: 256 entries add 1024 bytes to the
  // 54 of the two headers.
  std::size_t tableEntries;
};

TEST(WriteBmpFile, FileSizesOffsetsAndRows) {
  const SizeCase cases[] = {
      {"24 bits", 200, 100, 24, 600, 54, 0},
      {"32 bits", 200, 100, 32, 800, 54, 0},
      {"16 bits", 201, 3, 16, 404, 54, 0},
      {"8 bits", 201, 3, 8, 204, 14 + 40 + 1024, 256},
      {"4 bits", 201, 3, 4, 104, 14 + 40 + 64, 16},
      {"1 bit", 201, 3, 1, 28, 14 + 40 + 8, 2},
  };
  for (const auto& c : cases) {
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(c.width, c.height, 1, static_cast<unsigned>(c.bitCount), nullptr));
    const auto file = ParseBmp(BmpOf(bitmap));
    ASSERT_TRUE(file) << c.name;
    const std::uint32_t image = c.stride * static_cast<std::uint32_t>(c.height);
    // The letters B and M read as a little-endian 16-bit number.
    EXPECT_EQ(file->type, 0x4D42u) << c.name;
    EXPECT_EQ(file->offBits, c.offBits) << c.name;
    EXPECT_EQ(file->fileSize, c.offBits + image) << c.name;
    EXPECT_EQ(file->bytes.size(), file->fileSize) << c.name;
    EXPECT_EQ(file->reserved1, 0u) << c.name;
    EXPECT_EQ(file->reserved2, 0u) << c.name;
    EXPECT_EQ(file->headerSize, 40u) << c.name;
    EXPECT_EQ(file->width, c.width) << c.name;
    EXPECT_EQ(file->height, c.height) << c.name;
    EXPECT_EQ(file->bitCount, static_cast<std::uint32_t>(c.bitCount)) << c.name;
    EXPECT_EQ(file->sizeImage, image) << c.name;
    EXPECT_EQ(file->Stride(), c.stride) << c.name;
    EXPECT_EQ(file->table.size(), c.tableEntries) << c.name;
  }
}

TEST(WriteBmpFile, ImageBytesAreComputedAndWrittenBackIntoTheBlock) {
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(5, 3, 1, 24, nullptr));
  CChart chart;
  CGlobalBlockOwner block(chart.CaptureDib(&bitmap, BI_RGB, nullptr));
  ASSERT_NE(block.Get(), nullptr);
  {
    CGlobalLock lock(block.Get());
    // A deliberately wrong image size. The writer must compute its own: 5 pixels take 15 bytes,
    // padded to 16, and 3 rows make 48. The inner scope ends this lock before the block is written
    // out.
    WriteField(std::span<std::uint8_t>(lock.Data(), lock.Size()), kBiSizeImage, 7);
  }
  CMemFile file;
  ASSERT_TRUE(chart.WriteBmpFile(block.Get(), file));
  // Byte 20 of the info header is the image size. In the file the same field lies 14 bytes further
  // on, after the file header.
  EXPECT_EQ(U32(BlockBytes(block.Get()), 20), 48u);
  EXPECT_EQ(U32(file.Data(), 14 + 20), 48u);
  EXPECT_EQ(file.Data().size(), 14u + 40 + 48);
}

TEST(WriteBmpFile, OnlyTheDibIsWrittenFromALargerBlock) {
  std::vector<std::uint8_t> dib(40 + 16 + 100, 0xEE);
  BITMAPINFOHEADER header;
  header.biWidth = 4;
  header.biHeight = 4;
  header.biBitCount = 8;
  header.biClrUsed = 0;
  StoreInfoHeader(header, dib);
  // Grown to hold the 256-entry table that 8 bits with no colour count implies, the 4 rows of 4
  // bytes, and 100 surplus bytes that must not reach the file.
  dib.resize(40 + 1024 + 16 + 100, 0xEE);
  CGlobalBlockOwner block(BlockOf(dib));
  CChart chart;
  CMemFile file;
  ASSERT_TRUE(chart.WriteBmpFile(block.Get(), file));
  EXPECT_EQ(file.Data().size(), 14u + 40 + 1024 + 16);
}

TEST(WriteBmpFile, RunLengthPicturesTakeTheirImageSizeFromTheHeader) {
  BITMAPINFOHEADER header;
  header.biWidth = 300;
  header.biHeight = 200;
  header.biBitCount = 8;
  header.biCompression = BI_RLE8;
  // Run-length data has no fixed row size, so the length must come from this field. Computed from
  // the dimensions it would be 300 x 200 = 60000 bytes, far beyond the block.
  header.biSizeImage = 6;
  std::vector<std::uint8_t> dib(40 + 1024 + 6, 0);
  StoreInfoHeader(header, dib);
  CGlobalBlockOwner block(BlockOf(dib));
  CChart chart;
  CMemFile file;
  ASSERT_TRUE(chart.WriteBmpFile(block.Get(), file));
  EXPECT_EQ(file.Data().size(), 14u + 40 + 1024 + 6);
  EXPECT_EQ(U32(file.Data(), 2), 14u + 40 + 1024 + 6);
  EXPECT_EQ(U32(file.Data(), 14 + 20), 6u);
}

// A valid 24-bit 4 x 3 DIB: header and 3 rows of 12 bytes.
std::vector<std::uint8_t> SmallDib() {
  std::vector<std::uint8_t> b(40 + 36, 0x11);
  BITMAPINFOHEADER header;
  header.biWidth = 4;
  header.biHeight = 3;
  header.biBitCount = 24;
  StoreInfoHeader(header, b);
  return b;
}

TEST(WriteBmpFile, HostileBlocksWriteNothing) {
  auto field = [](DibField f, std::uint32_t v) {
    // Captured by value, since the returned edit runs after the call that made it has ended.
    return [f, v](std::vector<std::uint8_t>& b) { WriteField(b, f, v); };
  };
  const struct {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> edit;
  } cases[] = {
      {"empty block", [](std::vector<std::uint8_t>& b) { b.clear(); }},
      {"cut inside the header", [](std::vector<std::uint8_t>& b) { b.resize(39); }},
      {"cut inside the rows", [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 1); }},
      {"core header", field(kBiSize, 12)},
      {"header size 41", field(kBiSize, 41)},
      {"too many rows", field(kBiHeight, 4)},
      {"negative height", field(kBiHeight, static_cast<std::uint32_t>(-3))},
      {"negative width", field(kBiWidth, static_cast<std::uint32_t>(-4))},
      {"wider rows", field(kBiWidth, 5)},
      {"huge picture", [](std::vector<std::uint8_t>& b) {
         // The product of the three fields is near 2^78 bits, so a size worked out in 64 bits
         // without earlier limits would wrap and could look small.
         WriteField(b, kBiWidth, 0x7FFFFFFF);
         WriteField(b, kBiHeight, 0x7FFFFFFF);
         WriteField(b, kBiBitCount, 0xFFFF);
       }},
      {"a colour table that is not there", field(kBiBitCount, 8)},
      {"colours used beyond the block", field(kBiClrUsed, 0xFFFFFFFFu)},
      {"run-length image beyond the block", [](std::vector<std::uint8_t>& b) {
         WriteField(b, kBiCompression, BI_RLE4);
         // One byte more than the 36 that follow the header in SmallDib.
         WriteField(b, kBiSizeImage, 37);
       }},
      {"run-length image of 4 GiB", [](std::vector<std::uint8_t>& b) {
         WriteField(b, kBiCompression, BI_RLE8);
         // Adding the 54 header bytes to this in 32 bits would wrap to 53, which would seem to fit
         // the block.
         WriteField(b, kBiSizeImage, 0xFFFFFFFFu);
       }},
  };
  for (const auto& c : cases) {
    // A fresh valid DIB for each case, so that the edit alone accounts for the refusal.
    std::vector<std::uint8_t> bytes = SmallDib();
    c.edit(bytes);
    CGlobalBlockOwner block(BlockOf(bytes));
    CChart chart;
    CMemFile file;
    EXPECT_FALSE(chart.WriteBmpFile(block.Get(), file)) << c.name;
    EXPECT_TRUE(file.Data().empty()) << c.name;
    // The low byte of GlobalFlags is the lock count, so 0 shows that the refusal left no lock
    // behind.
    EXPECT_EQ(GlobalFlags(block.Get()), 0u) << c.name;
  }
  CChart chart;
  CMemFile file;
  EXPECT_FALSE(chart.WriteBmpFile(nullptr, file));
}

TEST(WriteBmpFile, ValidSmallDibIsWritten) {
  // The starting point of the hostile cases must itself be good.
  CGlobalBlockOwner block(BlockOf(SmallDib()));
  CChart chart;
  CMemFile file;
  EXPECT_TRUE(chart.WriteBmpFile(block.Get(), file));
  EXPECT_EQ(file.Data().size(), 14u + 40 + 36);
}

TEST(WriteBmpFile, FailedWriteRaisesAndUnlocksTheBlock) {
  // The whole file would be 90 bytes. The limits fall before the first byte, inside the file
  // header, right after it, and inside the pixel rows.
  for (const std::uint64_t allowed : {0u, 10u, 14u, 60u}) {
    CGlobalBlockOwner block(BlockOf(SmallDib()));
    CChart chart;
    CMemFile file;
    ScriptedWriteFailure script(allowed);
    EXPECT_THROW(chart.WriteBmpFile(block.Get(), file), CFileException) << allowed;
    EXPECT_EQ(GlobalFlags(block.Get()), 0u) << allowed;
    // Bytes accepted before the failure stay in the file; the writer does not take them back.
    EXPECT_EQ(file.Data().size(), allowed);
  }
}

TEST(BmpFileSize, PicturesThatFitAndThatDoNot) {
  const struct {
    // Wider than the header's 32-bit signed fields, so that the last case can ask for a width of
    // 2^31. At 1 bit its row is just 2^28 bytes, so it is the width that does not fit, not the
    // file size.
    std::int64_t width, height;
    unsigned bitCount;
    std::optional<std::uint32_t> size;
  } cases[] = {
      {200, 100, 24, 54 + 60000},
      {201, 100, 8, 1078 + 20400},
      {0, 100, 24, std::nullopt},
      {200, -1, 24, std::nullopt},
      // The widest 24-bit picture of height 1: 54 + its 4294967240-byte row is the
      // last size below 2^32; one pixel more needs another 4-byte word.
      {1431655746, 1, 24, 54u + 4294967240u},
      {1431655747, 1, 24, std::nullopt},
      {65536, 65536, 24, std::nullopt},
      {std::int64_t{1} << 31, 1, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BmpFileSize(c.width, c.height, c.bitCount), c.size) << c.width << " x " << c.height;
  }
}

TEST(FileHeader, EncodesEachFieldAtItsOffset) {
  BITMAPFILEHEADER header;
  // The byte values count upwards through the fields in little-endian order, so a swapped byte or
  // a misplaced field breaks the sequence.
  header.bfSize = 0x04030201;
  header.bfReserved1 = 0x0605;
  header.bfReserved2 = 0x0807;
  header.bfOffBits = 0x0C0B0A09;
  const auto bytes = EncodeFileHeader(header);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
            (std::vector<std::uint8_t>{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  BITMAPFILEHEADER back;
  ASSERT_TRUE(DecodeFileHeader(bytes, &back));
  EXPECT_EQ(back.bfSize, header.bfSize);
  EXPECT_EQ(back.bfOffBits, header.bfOffBits);
  // One byte short of the 14-byte header.
  EXPECT_FALSE(DecodeFileHeader(std::span<const std::uint8_t>(bytes.data(), 13), &back));
}

}  // namespace
}  // namespace plotvane
