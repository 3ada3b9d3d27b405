// SPDX-License-Identifier: MIT
#include "gdi/dib_bits.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "gdi/system_bitmap.h"
#include "gdi/screen.h"

namespace plotvane {

namespace {

// Checking the offset first keeps size - field.offset from wrapping, and subtracting avoids an
// overflowing offset + width. With 40 bytes, a field of width 4 fits at offset 36 but not at 38.
bool FieldFits(std::size_t size, DibField field) {
  return field.offset <= size && field.width <= size - field.offset;
}

std::int32_t AsSigned(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// ---- Pixels ------------------------------------------------------------------------

// The value of pixel x of a row at 1, 4 or 8 bits: the leftmost pixel sits in the
// high bits of its byte.
unsigned ReadIndex(const std::uint8_t* row, std::size_t x, unsigned bitCount) {
  const std::size_t bit = x * bitCount;
  // At 4 bits, pixel 0 gets shift 4 and pixel 1 gets shift 0. At 1 bit, pixel 10 is bit 10 of the
  // row: byte 1, shift 8 - 1 - 2 = 5.
  const unsigned shift = 8 - bitCount - static_cast<unsigned>(bit % 8);
  const unsigned mask = (1u << bitCount) - 1;
  return (static_cast<unsigned>(row[bit / 8]) >> shift) & mask;
}

void WriteIndex(std::uint8_t* row, std::size_t x, unsigned bitCount, unsigned index) {
  const std::size_t bit = x * bitCount;
  const unsigned shift = 8 - bitCount - static_cast<unsigned>(bit % 8);
  const unsigned mask = ((1u << bitCount) - 1) << shift;
  // Only this pixel's bits are replaced. The other pixels packed into the same byte keep their
  // values, so a row can be written one pixel at a time.
  const unsigned value = (static_cast<unsigned>(row[bit / 8]) & ~mask) | ((index << shift) & mask);
  row[bit / 8] = static_cast<std::uint8_t>(value);
}

// A 5-bit channel widened to 8 bits, so that 31 becomes 255.
std::uint8_t Widen5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

COLORREF DecodePixel(const std::uint8_t* row, std::size_t x, unsigned bitCount,
                     const std::vector<COLORREF>& table) {
  switch (bitCount) {
    case 16: {
      // The two bytes are joined low byte first. Red then sits in bits 10 to 14, green in 5 to 9
      // and blue in 0 to 4; the top bit is ignored.
      const unsigned v = row[2 * x] | (static_cast<unsigned>(row[2 * x + 1]) << 8);
      return RGB(Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31));
    }
    case 24: return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case 32: return RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    default: {
      const unsigned index = ReadIndex(row, x, bitCount);
      // The table comes from the caller and may be shorter than the bit depth allows, so an index
      // beyond its end reads as black instead of running off the vector.
      return index < table.size() ? table[index] : RGB(0, 0, 0);
    }
  }
}

// The first entry of `table` nearest to `color` (squared distance over the channels).
unsigned NearestIndex(const std::vector<COLORREF>& table, COLORREF color) {
  unsigned best = 0;
  // The largest possible distance is 3 * 255 * 255 = 195075, which fits even a 32-bit long, so any
  // entry beats this start value. An empty table leaves the answer at index 0.
  long bestDistance = std::numeric_limits<long>::max();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const long dr = long{GetRValue(table[i])} - GetRValue(color);
    const long dg = long{GetGValue(table[i])} - GetGValue(color);
    const long db = long{GetBValue(table[i])} - GetBValue(color);
    const long distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<unsigned>(i);
    }
  }
  return best;
}

void EncodePixel(std::uint8_t* row, std::size_t x, unsigned bitCount, COLORREF color,
                 const std::vector<COLORREF>& table) {
  switch (bitCount) {
    case 16: {
      const unsigned r = GetRValue(color);
      const unsigned g = GetGValue(color);
      const unsigned b = GetBValue(color);
      // Each channel loses its low three bits. A value of 200 is stored as 25 and Widen5 reads it
      // back as 206, while 0 and 255 survive the round trip exactly.
      const unsigned v = ((r >> 3u) << 10u) | ((g >> 3u) << 5u) | (b >> 3u);
      row[2 * x] = static_cast<std::uint8_t>(v & 0xFF);
      row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      return;
    }
    case 24:
    case 32: {
      const std::size_t bytes = bitCount / 8;
      row[bytes * x] = GetBValue(color);
      row[bytes * x + 1] = GetGValue(color);
      row[bytes * x + 2] = GetRValue(color);
      if (bytes == 4) row[bytes * x + 3] = 0;
      return;
    }
    // At 8 bits or fewer the whole table is searched for every pixel, so the cost grows with the
    // picture's area times the table's length.
    default: WriteIndex(row, x, bitCount, NearestIndex(table, color));
  }
}

}  // namespace

// ---- Header fields -----------------------------------------------------------------

std::uint32_t ReadField(std::span<const std::uint8_t> bytes, DibField field) {
  // A field outside the buffer reads as 0, which the caller cannot tell from a stored 0. Check the
  // buffer's size first where that matters, as LoadInfoHeader does.
  if (!FieldFits(bytes.size(), field)) return 0;
  std::uint32_t value = 0;
  // Bytes are taken from the highest down, so the lowest address ends up in the low bits: 0x28, 0,
  // 0, 0 gives 40 whatever the host's byte order. Testing before decrementing lets the unsigned
  // index stop at 0.
  for (std::size_t i = field.width; i-- > 0;) {
    value = (value << 8) | bytes[field.offset + i];
  }
  return value;
}

void WriteField(std::span<std::uint8_t> bytes, DibField field, std::uint32_t value) {
  if (!FieldFits(bytes.size(), field)) return;
  for (std::size_t i = 0; i < field.width; ++i) {
    bytes[field.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

bool StoreInfoHeader(const BITMAPINFOHEADER& h, std::span<std::uint8_t> bytes) {
  // WriteField skips a field that does not fit without reporting it, so the size is checked once
  // here, before any byte is written.
  if (bytes.size() < kInfoHeaderSize) return false;
  WriteField(bytes, kBiSize, h.biSize);
  WriteField(bytes, kBiWidth, static_cast<std::uint32_t>(h.biWidth));
  WriteField(bytes, kBiHeight, static_cast<std::uint32_t>(h.biHeight));
  WriteField(bytes, kBiPlanes, h.biPlanes);
  WriteField(bytes, kBiBitCount, h.biBitCount);
  WriteField(bytes, kBiCompression, h.biCompression);
  WriteField(bytes, kBiSizeImage, h.biSizeImage);
  WriteField(bytes, kBiXPelsPerMeter, static_cast<std::uint32_t>(h.biXPelsPerMeter));
  WriteField(bytes, kBiYPelsPerMeter, static_cast<std::uint32_t>(h.biYPelsPerMeter));
  WriteField(bytes, kBiClrUsed, h.biClrUsed);
  WriteField(bytes, kBiClrImportant, h.biClrImportant);
  return true;
}

bool LoadInfoHeader(std::span<const std::uint8_t> bytes, BITMAPINFOHEADER* h) {
  if (bytes.size() < kInfoHeaderSize || h == nullptr) return false;
  h->biSize = ReadField(bytes, kBiSize);
  // Width, height and resolution are signed. A stored 0xFFFFFFFF must come back as -1, because a
  // negative height marks a top-down picture.
  h->biWidth = AsSigned(ReadField(bytes, kBiWidth));
  h->biHeight = AsSigned(ReadField(bytes, kBiHeight));
  h->biPlanes = static_cast<std::uint16_t>(ReadField(bytes, kBiPlanes));
  h->biBitCount = static_cast<std::uint16_t>(ReadField(bytes, kBiBitCount));
  h->biCompression = ReadField(bytes, kBiCompression);
  h->biSizeImage = ReadField(bytes, kBiSizeImage);
  h->biXPelsPerMeter = AsSigned(ReadField(bytes, kBiXPelsPerMeter));
  h->biYPelsPerMeter = AsSigned(ReadField(bytes, kBiYPelsPerMeter));
  h->biClrUsed = ReadField(bytes, kBiClrUsed);
  h->biClrImportant = ReadField(bytes, kBiClrImportant);
  return true;
}

// ---- Colour tables -----------------------------------------------------------------

std::vector<COLORREF> DeviceColorTable(const CDC* dc, unsigned bitCount) {
  // Deeper pixels carry their colours themselves. The empty table also lets GetDIBits accept an
  // empty colour table span at those depths.
  if (bitCount > 8 || bitCount == 0) return {};
  const std::size_t size = std::size_t{1} << bitCount;
  if (bitCount == 1) return {RGB(0, 0, 0), RGB(255, 255, 255)};
  // Entries the palette does not supply stay black. A 20-entry palette fills 20 of the 256 places
  // at 8 bits, and only its first 16 entries are used at 4 bits.
  std::vector<COLORREF> table(size, RGB(0, 0, 0));
  // Declared outside the branch because palette may point to it until the entries have been
  // copied.
  CPalette stock;
  const CPalette* palette = dc != nullptr ? dc->GetCurrentPalette() : nullptr;
  if (palette == nullptr) {
    GetStockObject(DEFAULT_PALETTE, &stock);
    palette = &stock;
  }
  const std::vector<PALETTEENTRY>& entries = palette->GetEntries();
  for (std::size_t i = 0; i < size && i < entries.size(); ++i) {
    table[i] = RGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
  }
  return table;
}

// ---- Device bitmap to DIB ----------------------------------------------------------

int GetDIBits(const CDC* dc, const CBitmap& bitmap, unsigned start, unsigned count,
              std::span<std::uint8_t> bits, BITMAPINFOHEADER* header,
              std::span<std::uint8_t> colorTable, unsigned usage) {
  if (header == nullptr || header->biSize != kInfoHeaderSize || usage != DIB_RGB_COLORS) return 0;
  if (!bitmap.IsCreated()) return 0;
  const unsigned bitCount = header->biBitCount;
  // No depth conversion is done here: the request must match the bitmap's own depth, which is what
  // allows the rows to be copied byte for byte below.
  if (bitCount != static_cast<unsigned>(bitmap.BitsPixel()) || !IsDibBitCount(bitCount)) return 0;
  if (header->biCompression != BI_RGB) return 0;
  if (header->biWidth != bitmap.Width()) return 0;
  // Held in 64 bits so that it can be compared with the negated bitmap height as well. Either sign
  // is accepted, and the sign selects the row order.
  const std::int64_t height = header->biHeight;
  if (height != bitmap.Height() && height != -std::int64_t{bitmap.Height()}) return 0;
  if (const SystemBitmap* system = bitmap.System()) {
    // The system reads its own bitmap, through the palette selected into `dc`.
    const CPalette* palette = dc != nullptr ? dc->GetCurrentPalette() : nullptr;
    const std::span<const PALETTEENTRY> entries =
        palette != nullptr ? std::span<const PALETTEENTRY>(palette->GetEntries())
                           : std::span<const PALETTEENTRY>();
    return system->GetDIBits(entries, start, count, bits, header, colorTable);
  }

  const std::uint64_t stride = DibStride(static_cast<std::uint64_t>(bitmap.Width()), bitCount);
  const std::uint64_t imageBytes = stride * static_cast<std::uint64_t>(bitmap.Height());
  // The total has to fit the 32-bit biSizeImage field.
  if (imageBytes > std::numeric_limits<std::uint32_t>::max()) return 0;

  const std::vector<COLORREF> table = DeviceColorTable(dc, bitCount);
  if (colorTable.size() < 4 * table.size()) return 0;

  const auto rows = static_cast<unsigned>(bitmap.Height());
  // Clamping start first keeps rows - first from wrapping. With 10 rows, start 8 and count 5 copy
  // 2 rows; start 12 becomes 10 and copies none.
  const unsigned first = std::min(start, rows);
  const unsigned copied = std::min(count, rows - first);
  // This is the last check, so a refused call on this path leaves the header and the colour table
  // as they were.
  if (bits.data() != nullptr && bits.size() < stride * copied) return 0;

  header->biSizeImage = static_cast<std::uint32_t>(imageBytes);
  for (std::size_t i = 0; i < table.size(); ++i) {
    colorTable[4 * i] = GetBValue(table[i]);
    colorTable[4 * i + 1] = GetGValue(table[i]);
    colorTable[4 * i + 2] = GetRValue(table[i]);
    colorTable[4 * i + 3] = 0;
  }
  // Without a destination the call is a query: the size and colour table are already filled in,
  // and the answer is the full height rather than the clamped count.
  if (bits.data() == nullptr) return bitmap.Height();

  // Rounded up to whole bytes: 10 pixels at 1 bit take (10 + 7) / 8 = 2 bytes.
  const std::size_t pixelBytes =
      static_cast<std::size_t>((static_cast<std::uint64_t>(bitmap.Width()) * bitCount + 7) / 8);
  for (unsigned r = 0; r < copied; ++r) {
    const unsigned dibRow = first + r;
    // Bottom-up DIBs store the picture's last row first.
    const int y = height > 0 ? bitmap.Height() - 1 - static_cast<int>(dibRow)
                             : static_cast<int>(dibRow);
    // The output is indexed by r, not dibRow, so the buffer begins with the first row asked for
    // and needs room only for the copied rows.
    std::uint8_t* out = bits.data() + static_cast<std::size_t>(r) * stride;
    std::memcpy(out, bitmap.Row(y), pixelBytes);
    // The padding is cleared so that the buffer's earlier contents do not remain between the rows.
    std::memset(out + pixelBytes, 0, static_cast<std::size_t>(stride) - pixelBytes);
  }
  return static_cast<int>(copied);
}

// ---- DIB to device bitmap ----------------------------------------------------------

std::unique_ptr<CBitmap> CreateDIBitmap(const CDC* dc, const BITMAPINFOHEADER& header,
                                        std::uint32_t init, std::span<const std::uint8_t> bits,
                                        std::span<const std::uint8_t> colorTable,
                                        unsigned usage) {
  if (header.biSize != kInfoHeaderSize || usage != DIB_RGB_COLORS) return nullptr;
  const unsigned bitCount = header.biBitCount;
  if (!IsDibBitCount(bitCount) || header.biCompression != BI_RGB) return nullptr;
  // The smallest int32 is refused because its negation, taken below for a top-down height, does
  // not fit an int.
  if (header.biWidth <= 0 || header.biHeight == 0 ||
      header.biHeight == std::numeric_limits<std::int32_t>::min()) {
    return nullptr;
  }
  const int width = header.biWidth;
  const int height = header.biHeight > 0 ? header.biHeight : -header.biHeight;
  const std::uint64_t stride = DibStride(static_cast<std::uint64_t>(width), bitCount);
  const bool initialise = (init & CBM_INIT) != 0;
  // Counts the whole rows the buffer holds: 1000 bytes at a stride of 300 make 3 rows, so a height
  // of 4 is refused. The copy loop relies on this and makes no further checks.
  if (initialise && bits.size() / stride < static_cast<std::uint64_t>(height)) return nullptr;

  const DeviceFormat format = dc != nullptr ? dc->GetFormat() : GetScreenFormat();
  // Planes and bits per pixel are folded into one packed depth, so a device with 4 planes of 1 bit
  // gets a single-plane bitmap of 4 bits.
  const unsigned depth = static_cast<unsigned>(format.planes) * format.bitsPixel;
  auto bitmap = std::make_unique<CBitmap>();
  if (!bitmap->CreateBitmap(width, height, 1, depth, nullptr)) return nullptr;
  if (!initialise) return bitmap;

  // Entries are four bytes in the order blue, green, red, unused. Leftover bytes are dropped, so
  // 10 bytes give 2 entries.
  std::vector<COLORREF> table(colorTable.size() / 4);
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = RGB(colorTable[4 * i + 2], colorTable[4 * i + 1], colorTable[4 * i]);
  }
  const std::vector<COLORREF> deviceTable = DeviceColorTable(dc, depth);
  // The source and the bitmap may pad their rows differently; the smaller stride keeps the copy
  // inside both.
  const std::size_t copyBytes = std::min(static_cast<std::size_t>(stride), bitmap->Stride());

  for (int r = 0; r < height; ++r) {
    const std::uint8_t* in = bits.data() + static_cast<std::size_t>(r) * stride;
    const int y = header.biHeight > 0 ? height - 1 - r : r;
    std::uint8_t* out = bitmap->Row(y);
    // Equal depths need no conversion, so pixel values, including palette indices, are carried
    // over unchanged.
    if (depth == bitCount) {
      std::memcpy(out, in, copyBytes);
      continue;
    }
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      // Each pixel passes through a COLORREF. A 4-bit index whose table entry is pure red becomes
      // the bytes 0, 0, 255 at 24 bits; on an indexed device it becomes the nearest entry of
      // deviceTable.
      EncodePixel(out, x, depth, DecodePixel(in, x, bitCount, table), deviceTable);
    }
  }
  return bitmap;
}

}  // namespace plotvane
