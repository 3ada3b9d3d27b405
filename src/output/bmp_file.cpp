// SPDX-License-Identifier: MIT
// Writing the packed DIB as a BMP file.
//
// Header fields are written one by one with their byte widths, little-endian, from
// the field tables of bmp_file.h and dib_bits.h; no structure is ever written as it
// lies in memory.
#include "output/bmp_file.h"

#include <limits>

#include "chart/chart.h"
#include "framework/file.h"
#include "framework/global_memory.h"

namespace plotvane {

namespace {

constexpr std::uint64_t kMaxFileBytes = std::numeric_limits<std::uint32_t>::max();

// a * b, or nothing when the product exceeds the largest file size.
std::optional<std::uint64_t> MultiplyWithinFile(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product) || product > kMaxFileBytes) return std::nullopt;
  return product;
}

}  // namespace

std::array<std::uint8_t, kFileHeaderSize> EncodeFileHeader(const BITMAPFILEHEADER& header) {
  std::array<std::uint8_t, kFileHeaderSize> bytes{};
  WriteField(bytes, kBfType, header.bfType);
  WriteField(bytes, kBfSize, header.bfSize);
  WriteField(bytes, kBfReserved1, header.bfReserved1);
  WriteField(bytes, kBfReserved2, header.bfReserved2);
  WriteField(bytes, kBfOffBits, header.bfOffBits);
  return bytes;
}

bool DecodeFileHeader(std::span<const std::uint8_t> bytes, BITMAPFILEHEADER* header) {
  if (bytes.size() < kFileHeaderSize || header == nullptr) return false;
  header->bfType = static_cast<std::uint16_t>(ReadField(bytes, kBfType));
  header->bfSize = ReadField(bytes, kBfSize);
  header->bfReserved1 = static_cast<std::uint16_t>(ReadField(bytes, kBfReserved1));
  header->bfReserved2 = static_cast<std::uint16_t>(ReadField(bytes, kBfReserved2));
  header->bfOffBits = ReadField(bytes, kBfOffBits);
  return true;
}

std::optional<std::uint32_t> BmpFileSize(std::int64_t width, std::int64_t height,
                                         unsigned bitCount) {
  if (width <= 0 || height <= 0 || width > std::numeric_limits<std::int32_t>::max() ||
      height > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  const std::uint64_t table = bitCount <= 8 ? 4 * (std::uint64_t{1} << bitCount) : 0;
  const auto image =
      MultiplyWithinFile(DibStride(static_cast<std::uint64_t>(width), bitCount),
                         static_cast<std::uint64_t>(height));
  if (!image) return std::nullopt;
  const std::uint64_t total = kFileHeaderSize + kInfoHeaderSize + table + *image;
  if (total > kMaxFileBytes) return std::nullopt;
  return static_cast<std::uint32_t>(total);
}

std::optional<BmpLayout> CChart::LayOutBmpFile(std::span<std::uint8_t> dib) const {
  if (dib.size() < kInfoHeaderSize || ReadField(dib, kBiSize) != kInfoHeaderSize) return std::nullopt;

  const auto tableBytes = static_cast<std::uint64_t>(DibColorTableSize(dib));
  const std::uint32_t compression = ReadField(dib, kBiCompression);
  const bool runLength = compression == BI_RLE8 || compression == BI_RLE4;
  std::uint64_t imageBytes = ReadField(dib, kBiSizeImage);
  if (!runLength) {
    // ((bitCount x width + 31) >> 5) x height x 4, the fields read as unsigned: a
    // negative width or height asks for more than any block holds.
    const std::uint64_t words =
        (std::uint64_t{ReadField(dib, kBiBitCount)} * ReadField(dib, kBiWidth) + 31) >> 5;
    const auto rows = MultiplyWithinFile(words, ReadField(dib, kBiHeight));
    const auto bytes = rows ? MultiplyWithinFile(*rows, 4) : std::nullopt;
    if (!bytes) return std::nullopt;
    imageBytes = *bytes;
  }
  const std::uint64_t dibBytes = kInfoHeaderSize + tableBytes + imageBytes;
  if (dibBytes > dib.size() || kFileHeaderSize + dibBytes > kMaxFileBytes) return std::nullopt;
  if (!runLength) WriteField(dib, kBiSizeImage, static_cast<std::uint32_t>(imageBytes));

  BITMAPFILEHEADER header;
  header.bfSize = static_cast<std::uint32_t>(kFileHeaderSize + dibBytes);
  header.bfOffBits = static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize + tableBytes);
  return BmpLayout{EncodeFileHeader(header), static_cast<std::size_t>(dibBytes)};
}

bool CChart::WriteBmpFile(HGLOBAL block, CFile& file) {
  if (block == nullptr) return false;
  // Unlocked on every way out, the file exception of a failed write included.
  CGlobalLock lock(block);
  if (lock.Data() == nullptr) return false;
  const std::span<std::uint8_t> dib(lock.Data(), lock.Size());
  const std::optional<BmpLayout> layout = LayOutBmpFile(dib);
  if (!layout) return false;
  file.Write(layout->fileHeader.data(), layout->fileHeader.size());
  file.Write(dib.data(), layout->dibBytes);
  return true;
}

}  // namespace plotvane
