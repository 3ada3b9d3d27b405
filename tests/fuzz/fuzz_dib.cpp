// SPDX-License-Identifier: MIT
// Fuzz target: the packed-DIB code on blocks whose headers lie about their sizes.
//
// Input, in order:
//   screen       1 byte   the screen's format while the block is converted:
//                         24, 32, 16 bits, 8 or 4 bits with a palette, 1 or 8 bits without
//   headerBytes  1 byte   how much of the block the colour-table helpers see (255: all)
//   failAt       4 bytes  below 2^31: the file fails after failAt % (size + 64) bytes
//                         in a second write; otherwise it never fails
//   compression  1 byte   asked of the capture of the converted bitmap
//   block        the rest: the DIB block itself, header, colour table and pixels
//
// Each helper gets a buffer of exactly the bytes it is given, so that a read past
// them is caught. Checks: the colour-table sizes are in range; a written file is a
// file header followed by the block's own bytes and never more than the block holds;
// a failed write still unlocks the block; a converted bitmap has the header's size
// and, captured again, gives back a complete BMP file with the same pixels when the
// depths agree.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "fuzz_support.h"
#include "hooks/scripted_hooks.h"
#include "gdi/dib_bits.h"
#include "framework/file.h"
#include "gdi/gdi.h"
#include "framework/global_memory.h"
#include "gdi/screen.h"

namespace plotvane::fuzz {
namespace {

DeviceFormat ScreenFormat(std::uint8_t k) {
  constexpr DeviceFormat kFormats[] = {{1, 24, false}, {1, 32, false}, {1, 16, false},
                                       {1, 8, true},   {1, 4, true},   {1, 1, false},
                                       {1, 8, false}};
  return kFormats[k % std::size(kFormats)];
}

std::uint32_t CompressionOf(std::uint8_t k) {
  switch (k % 8) {
    case 4: return BI_RLE8;
    case 5: return BI_RLE4;
    case 6: return BI_BITFIELDS;
    case 7: return k;
    default: return BI_RGB;
  }
}

// A movable block holding `bytes`, freed when it goes out of scope.
class Block {
 public:
  explicit Block(std::span<const std::uint8_t> bytes)
      : m_owner(GlobalAlloc(GMEM_MOVEABLE, bytes.size())) {
    Require(m_owner.Get() != nullptr, "a block of the input's size");
    CGlobalLock lock(m_owner.Get());
    if (!bytes.empty()) std::memcpy(lock.Data(), bytes.data(), bytes.size());
  }
  HGLOBAL Get() const { return m_owner.Get(); }

 private:
  CGlobalBlockOwner m_owner;
};

// The colour-table helpers on the first `count` bytes, in a buffer of exactly that size.
void CheckColorTable(CChart& chart, std::span<const std::uint8_t> block, std::size_t count) {
  const std::vector<std::uint8_t> header(block.begin(),
                                         block.begin() + static_cast<std::ptrdiff_t>(count));
  const int entries = chart.DibColorCount(header);
  Require(entries >= 0 && entries <= 0xFFFF, "a 16-bit colour count",
          std::to_string(entries));
  const bool info = header.size() >= 4 && LittleEndian(header, 0, 4) == 40;
  Require(chart.DibColorTableSize(header) == entries * (info ? 4 : 3),
          "a table of 4-byte entries for the information header, 3-byte ones otherwise");
}

// Writes the block; when it says it wrote, the file must be a file header and a prefix
// of the block (the image size field aside, which the writer fills in).
void CheckWrite(CChart& chart, std::span<const std::uint8_t> bytes) {
  Block block(bytes);
  CMemFile file;
  file.Open("memory", CFile::modeCreate | CFile::modeWrite);
  const bool written = chart.WriteBmpFile(block.Get(), file);
  Require(GlobalFlags(block.Get()) == 0, "the block is unlocked after a write");
  const auto& out = file.Data();
  if (!written) {
    Require(out.empty(), "a refused block writes nothing");
    return;
  }
  Require(out.size() >= 14 + 40 && out.size() <= 14 + bytes.size(),
          "no more is written than the block holds", std::to_string(out.size()));
  const std::span<const std::uint8_t> file14(out.data(), 14);
  Require(LittleEndian(file14, 0, 2) == 0x4D42, "the signature");
  Require(LittleEndian(file14, 2, 4) == out.size(), "bfSize is the file's size");
  const std::uint32_t table = static_cast<std::uint32_t>(chart.DibColorTableSize(bytes));
  Require(LittleEndian(file14, 10, 4) == 14 + 40 + table, "bfOffBits follows the table");
  for (std::size_t i = 14; i < out.size(); ++i) {
    const std::size_t at = i - 14;
    if (at >= 20 && at < 24) continue;
    Require(out[i] == bytes[at], "the file holds the block's bytes");
  }
}

// A write that fails part-way raises the file exception and still unlocks the block.
void CheckFailingWrite(CChart& chart, std::span<const std::uint8_t> bytes,
                       std::uint64_t allowed) {
  Block block(bytes);
  CMemFile file;
  file.Open("memory", CFile::modeCreate | CFile::modeWrite);
  ScriptedWriteFailure disk(allowed);
  try {
    chart.WriteBmpFile(block.Get(), file);
  } catch (const CFileException& error) {
    Require(error.m_cause == CFileException::diskFull, "a full disk says so");
  }
  Require(GlobalFlags(block.Get()) == 0, "the block is unlocked after a failed write");
  Require(file.Data().size() <= allowed, "nothing is written past the failure");
}

// Pixel bits of one row that belong to pixels (not padding) are equal.
bool SameRowPixels(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t bits) {
  const auto whole = static_cast<std::size_t>(bits / 8);
  if (std::memcmp(a, b, whole) != 0) return false;
  const unsigned rest = static_cast<unsigned>(bits % 8);
  if (rest == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xFF00u >> rest);
  return (a[whole] & mask) == (b[whole] & mask);
}

// The reverse conversion, and the capture of what it made.
void CheckConversion(CChart& chart, std::span<const std::uint8_t> bytes,
                     std::uint32_t compression) {
  Block block(bytes);
  const std::unique_ptr<CBitmap> bitmap = chart.CreateBitmapFromDib(block.Get());
  Require(GlobalFlags(block.Get()) == 0, "the block is unlocked after a conversion");
  if (bitmap == nullptr) return;
  BITMAPINFOHEADER header;
  Require(LoadInfoHeader(bytes, &header), "a converted block has a header");
  const std::int64_t height = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
  Require(bitmap->Width() == header.biWidth && bitmap->Height() == height,
          "the bitmap has the header's size");
  const DeviceFormat screen = GetScreenFormat();
  Require(static_cast<unsigned>(bitmap->BitsPixel()) == screen.bitsPixel,
          "the bitmap has the screen's depth");

  CGlobalBlockOwner captured(chart.CaptureDib(bitmap.get(), compression, nullptr));
  if (compression != BI_RGB) {
    Require(captured.Get() == nullptr, "only uncompressed captures are made");
    return;
  }
  Require(captured.Get() != nullptr, "a converted bitmap can be captured");
  CMemFile file;
  file.Open("memory", CFile::modeCreate | CFile::modeWrite);
  Require(chart.WriteBmpFile(captured.Get(), file), "a captured bitmap can be written");
  const std::string problem = BmpProblem(file.Data(), bitmap->Width(), bitmap->Height());
  Require(problem.empty(), "a captured bitmap makes a complete file", problem);

  if (header.biBitCount != screen.bitsPixel) return;
  // Same depth: the pixels come back as they went in.
  const std::uint64_t rowBits = std::uint64_t{header.biBitCount} * static_cast<std::uint64_t>(header.biWidth);
  const std::uint64_t stride = DibStride(static_cast<std::uint64_t>(header.biWidth), header.biBitCount);
  const std::uint64_t entries = header.biClrUsed != 0 ? header.biClrUsed : std::uint64_t{1} << header.biBitCount;
  const std::size_t inOffset = static_cast<std::size_t>(40 + 4 * (header.biBitCount <= 8 ? entries : header.biClrUsed));
  const auto& out = file.Data();
  const std::size_t outOffset = LittleEndian(out, 10, 4);
  for (std::int64_t r = 0; r < height; ++r) {
    // The capture is bottom-up whatever order the block had.
    const std::int64_t inRow = header.biHeight > 0 ? r : height - 1 - r;
    const std::uint8_t* in = bytes.data() + inOffset + static_cast<std::size_t>(inRow) * stride;
    const std::uint8_t* back = out.data() + outOffset + static_cast<std::size_t>(r) * stride;
    Require(SameRowPixels(in, back, rowBits), "the pixels survive a round trip",
            "row " + std::to_string(r));
  }
}

}  // namespace
}  // namespace plotvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plotvane;
  using namespace plotvane::fuzz;
  FuzzInput in(data, size);
  const ScriptedScreen screen(ScreenFormat(in.Byte()));
  const std::uint8_t headerBytes = in.Byte();
  const std::uint32_t failAt = in.U32();
  const std::uint32_t compression = CompressionOf(in.Byte());
  const std::span<const std::uint8_t> block = in.Rest();

  CChart chart;
  CheckColorTable(chart, block, headerBytes == 0xFF ? block.size() : std::min<std::size_t>(headerBytes, block.size()));
  CheckWrite(chart, block);
  if (failAt < 0x80000000u) CheckFailingWrite(chart, block, failAt % (block.size() + 64));
  CheckConversion(chart, block, compression);
  return 0;
}
