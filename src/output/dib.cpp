// SPDX-License-Identifier: MIT
// The packed DIB: one memory block holding the 40-byte information header, the colour
// table (4 bytes an entry) and the pixel rows, bottom row first.
//
// 1. CaptureDib copies a device bitmap into a new block, at the bitmap's own depth.
// 2. DibColorCount and DibColorTableSize size the colour table from a header.
// 3. CreateBitmapFromDib makes a device bitmap of the screen's format from a block.
//
// Blocks may come from anywhere, so every read is checked against the block's size
// (GlobalSize): a header whose fields claim more than the block holds is refused.
#include <cstdint>
#include <limits>
#include <vector>

#include "chart/chart.h"
#include "gdi/dib_bits.h"
#include "framework/global_memory.h"
#include "gdi/screen.h"

namespace plotvane {

namespace {

// Colour-table entries of a freshly captured header: 2^bitCount up to 8 bits.
std::uint64_t CapturedTableEntries(unsigned bitCount) {
  return bitCount <= 8 ? std::uint64_t{1} << bitCount : 0;
}

}  // namespace

HGLOBAL CChart::CaptureDib(CBitmap* bitmap, std::uint32_t compression, CPalette* palette) {
  // Bit-field masks would need three more table entries this capture never writes.
  if (compression == BI_BITFIELDS) return nullptr;
  if (bitmap == nullptr) return nullptr;

  CPalette stock;
  CPalette* use = palette;
  if (use == nullptr || !use->IsCreated()) {
    GetStockObject(DEFAULT_PALETTE, &stock);
    use = &stock;
  }

  BITMAP info;
  if (bitmap->GetBitmap(&info) == 0) return nullptr;
  BITMAPINFOHEADER header;
  header.biWidth = info.bmWidth;
  header.biHeight = info.bmHeight;
  header.biPlanes = 1;
  header.biBitCount = static_cast<std::uint16_t>(info.bmPlanes * info.bmBitsPixel);
  header.biCompression = compression;
  const std::uint64_t entries = CapturedTableEntries(header.biBitCount);
  const std::uint64_t tableBytes = 4 * entries;

  CClientDC screen(nullptr);
  CPaletteSelection selection(screen, use, false);
  screen.RealizePalette();

  CGlobalBlockOwner block(
      GlobalAlloc(GMEM_FIXED, static_cast<std::size_t>(kInfoHeaderSize + tableBytes)));
  if (block.Get() == nullptr) return nullptr;
  {
    CGlobalLock lock(block.Get());
    if (lock.Data() == nullptr) return nullptr;
    const std::span<std::uint8_t> bytes(lock.Data(), lock.Size());
    StoreInfoHeader(header, bytes);
    // Without a pixel buffer the platform completes the header; its result is not
    // needed, the sizes are recomputed below when it left them empty.
    GetDIBits(&screen, *bitmap, 0, static_cast<unsigned>(header.biHeight), {}, &header,
              bytes.subspan(kInfoHeaderSize), DIB_RGB_COLORS);
    StoreInfoHeader(header, bytes);
  }

  std::uint64_t imageBytes = header.biSizeImage;
  if (imageBytes == 0) {
    imageBytes = DibStride(static_cast<std::uint32_t>(header.biWidth), header.biBitCount) *
                 static_cast<std::uint32_t>(header.biHeight);
    // Room for a compressed picture that comes out larger than the plain one.
    if (compression != BI_RGB) imageBytes = imageBytes * 3 / 2;
  }
  const std::uint64_t total = kInfoHeaderSize + tableBytes + imageBytes;
  if (total > std::numeric_limits<std::uint32_t>::max()) return nullptr;

  HGLOBAL grown = GlobalReAlloc(block.Get(), static_cast<std::size_t>(total), GMEM_MOVEABLE);
  if (grown == nullptr) return nullptr;
  block.Release();
  block.Reset(grown);

  CGlobalLock lock(block.Get());
  if (lock.Data() == nullptr) return nullptr;
  const std::span<std::uint8_t> bytes(lock.Data(), lock.Size());
  const std::size_t pixelOffset = header.biSize + static_cast<std::size_t>(tableBytes);
  const int rows = GetDIBits(&screen, *bitmap, 0, static_cast<unsigned>(header.biHeight),
                             bytes.subspan(pixelOffset), &header,
                             bytes.subspan(kInfoHeaderSize, static_cast<std::size_t>(tableBytes)),
                             DIB_RGB_COLORS);
  if (rows == 0) return nullptr;
  StoreInfoHeader(header, bytes);
  return block.Release();
}

int CChart::DibColorCount(std::span<const std::uint8_t> header) const {
  std::uint32_t bitCount = 0;
  if (ReadField(header, kBiSize) == kInfoHeaderSize) {
    if (header.size() < kInfoHeaderSize) return 0;
    // The count is a 16-bit quantity: larger claims keep their low 16 bits.
    const std::uint32_t used = ReadField(header, kBiClrUsed);
    if (used != 0) return static_cast<int>(used & 0xFFFFu);
    bitCount = ReadField(header, kBiBitCount);
  } else {
    if (header.size() < kCoreHeaderSize) return 0;
    bitCount = ReadField(header, kBcBitCount);
  }
  switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

int CChart::DibColorTableSize(std::span<const std::uint8_t> header) const {
  // The core header's entries are 3 bytes (blue, green, red), the others 4.
  const int entryBytes = ReadField(header, kBiSize) == kInfoHeaderSize ? 4 : 3;
  return DibColorCount(header) * entryBytes;
}

std::unique_ptr<CBitmap> CChart::CreateBitmapFromDib(HGLOBAL block) {
  if (block == nullptr) return nullptr;
  CGlobalLock lock(block);
  if (lock.Data() == nullptr) return nullptr;
  const std::span<const std::uint8_t> bytes(lock.Data(), lock.Size());
  BITMAPINFOHEADER header;
  if (!LoadInfoHeader(bytes, &header) || header.biSize != kInfoHeaderSize) return nullptr;

  const unsigned bitCount = header.biBitCount;
  const std::uint64_t entries = header.biClrUsed != 0 ? header.biClrUsed
                                : bitCount < 32      ? std::uint64_t{1} << bitCount
                                                     : std::uint64_t{1} << 32;
  const std::uint64_t tableEntries =
      bitCount <= 8 ? entries
                    : std::uint64_t{header.biClrUsed} + (header.biCompression == BI_BITFIELDS ? 3 : 0);
  const std::uint64_t pixelOffset = kInfoHeaderSize + 4 * tableEntries;
  if (pixelOffset > bytes.size()) return nullptr;
  const auto offset = static_cast<std::size_t>(pixelOffset);
  const std::span<const std::uint8_t> table = bytes.subspan(kInfoHeaderSize, offset - kInfoHeaderSize);

  CPalette palette;
  CClientDC screen(nullptr);
  if (entries <= 256 && (screen.GetDeviceCaps(RASTERCAPS) & RC_PALETTE) != 0) {
    std::vector<PALETTEENTRY> colors(static_cast<std::size_t>(entries));
    for (std::size_t i = 0; i < colors.size(); ++i) {
      colors[i] = PALETTEENTRY{table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
    }
    palette.CreatePalette(0x300, colors);
  }
  CPaletteSelection selection(screen, palette.IsCreated() ? &palette : nullptr, false);
  if (palette.IsCreated()) screen.RealizePalette();
  return CreateDIBitmap(&screen, header, CBM_INIT, bytes.subspan(offset), table, DIB_RGB_COLORS);
}

}  // namespace plotvane
