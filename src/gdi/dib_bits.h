// SPDX-License-Identifier: MIT
// Device-independent bitmaps at the platform level: the information header's byte
// layout, and the copies between a device bitmap and DIB pixels.
//
// A DIB row holds ((width x bitCount + 31) & ~31) / 8 bytes; a positive height stores
// the bottom row first. Pixels of 1, 4 and 8 bits are colour-table indices (the
// leftmost pixel in the high bits of a byte); 16 bits are x-5-5-5 (blue in the low
// bits), 24 bits blue, green, red, 32 bits blue, green, red, 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gdi/gdi.h"
#include "framework/types.h"

namespace plotvane {

inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t BI_RLE8 = 1;
inline constexpr std::uint32_t BI_RLE4 = 2;
inline constexpr std::uint32_t BI_BITFIELDS = 3;

inline constexpr unsigned DIB_RGB_COLORS = 0;
inline constexpr unsigned DIB_PAL_COLORS = 1;

inline constexpr std::uint32_t CBM_INIT = 4;

// A little-endian field of a header: byte offset and width (2 or 4 bytes).
struct DibField {
  std::size_t offset;
  std::size_t width;
};

// The 40-byte information header.
inline constexpr std::size_t kInfoHeaderSize = 40;
inline constexpr DibField kBiSize{0, 4};
inline constexpr DibField kBiWidth{4, 4};
inline constexpr DibField kBiHeight{8, 4};
inline constexpr DibField kBiPlanes{12, 2};
inline constexpr DibField kBiBitCount{14, 2};
inline constexpr DibField kBiCompression{16, 4};
inline constexpr DibField kBiSizeImage{20, 4};
inline constexpr DibField kBiXPelsPerMeter{24, 4};
inline constexpr DibField kBiYPelsPerMeter{28, 4};
inline constexpr DibField kBiClrUsed{32, 4};
inline constexpr DibField kBiClrImportant{36, 4};

// The 12-byte core header, of which only the bit count matters here.
inline constexpr std::size_t kCoreHeaderSize = 12;
inline constexpr DibField kBcBitCount{10, 2};

// A field's value; 0 when the field does not lie within `bytes`.
std::uint32_t ReadField(std::span<const std::uint8_t> bytes, DibField field);
// Stores the low bytes of `value`; nothing when the field does not lie within `bytes`.
void WriteField(std::span<std::uint8_t> bytes, DibField field, std::uint32_t value);

struct BITMAPINFOHEADER {
  std::uint32_t biSize = kInfoHeaderSize;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = BI_RGB;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};

// Encode into / decode from the first 40 bytes; false when there are fewer.
bool StoreInfoHeader(const BITMAPINFOHEADER& header, std::span<std::uint8_t> bytes);
bool LoadInfoHeader(std::span<const std::uint8_t> bytes, BITMAPINFOHEADER* header);

// Bytes of one row, in 64 bits so that no header can overflow it.
constexpr std::uint64_t DibStride(std::uint64_t width, std::uint64_t bitCount) {
  return ((width * bitCount + 31) & ~std::uint64_t{31}) / 8;
}

// The bit counts a DIB pixel can have without bit-field masks.
constexpr bool IsDibBitCount(unsigned bitCount) {
  return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
         bitCount == 32;
}

// The colours a device of `bitCount` bits shows for its pixel values, as GetDIBits
// writes them into a colour table: for 1 bit black and white; for 4 and 8 bits the
// palette selected into `dc` (the default palette when none is), in order, the rest
// black. Empty above 8 bits.
std::vector<COLORREF> DeviceColorTable(const CDC* dc, unsigned bitCount);

// Copies rows [start, start + count) of `bitmap`, counted in DIB order, into `bits`
// in the format `header` asks for, and completes the header (biSizeImage) and the
// colour table (`colorTable`, 4 bytes an entry: blue, green, red, 0). With no pixel
// buffer (a null `bits`) only the header and table are completed. Returns the rows
// copied, or, without a pixel buffer, the bitmap's height; 0 on failure.
//
// The copy is made at the bitmap's own bit count, uncompressed and with RGB colours:
// other requests fail. A buffer too small for the rows, or a table too small for its
// entries, fails too, before anything is written.
int GetDIBits(const CDC* dc, const CBitmap& bitmap, unsigned start, unsigned count,
              std::span<std::uint8_t> bits, BITMAPINFOHEADER* header,
              std::span<std::uint8_t> colorTable, unsigned usage);

// A device bitmap in the format of `dc` (of the screen when null), initialised, with
// CBM_INIT, from the DIB pixels `bits` described by `header` and `colorTable`. A DIB
// of the device's own bit count is copied as it is (a palette-based device is taken
// to show the DIB's colour table, as the palette built from it makes it); any other
// goes through its colours, a palette-based device taking the nearest colour of its
// table. Null when the header is not an uncompressed RGB one of a valid bit count
// and positive width, when `bits` is too short, or when the bitmap cannot be
// allocated. Pixel indices beyond the colour table are black.
std::unique_ptr<CBitmap> CreateDIBitmap(const CDC* dc, const BITMAPINFOHEADER& header,
                                        std::uint32_t init, std::span<const std::uint8_t> bits,
                                        std::span<const std::uint8_t> colorTable,
                                        unsigned usage);

}  // namespace plotvane
