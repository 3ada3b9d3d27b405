// SPDX-License-Identifier: MIT
#include "image_file.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>

#include "os/page_memory.h"

namespace plotvane::cli {
namespace {

constexpr std::size_t kInfoHeaderSize = 40;

std::uint32_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::int32_t I32(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint32_t u = U32(b, at);
  std::int32_t value = 0;
  std::memcpy(&value, &u, sizeof value);
  return value;
}

}  // namespace

bool ReadDib(std::span<const std::uint8_t> dib, DibRows& rows, std::string& error) {
  if (dib.size() < kInfoHeaderSize) {
    error = "not a packed DIB";
    return false;
  }
  const std::uint32_t headerSize = U32(dib, 0);
  if (headerSize < kInfoHeaderSize || headerSize > dib.size()) {
    error = "unsupported DIB header of " + std::to_string(headerSize) + " bytes";
    return false;
  }
  const std::int32_t width = I32(dib, 4);
  const std::int32_t rawHeight = I32(dib, 8);
  const std::uint32_t bitCount = U16(dib, 14);
  const std::uint32_t compression = U32(dib, 16);
  const std::uint32_t colorsUsed = U32(dib, 32);
  if (compression != 0) {
    error = "compressed DIBs are not supported";
    return false;
  }
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
    error = "unsupported DIB depth of " + std::to_string(bitCount) + " bits";
    return false;
  }
  const bool topDown = rawHeight < 0;
  const std::int64_t height = topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
  if (width <= 0 || height <= 0 || height > std::numeric_limits<std::int32_t>::max() ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPngPixels) {
    error = "unsupported DIB size";
    return false;
  }

  // The colour table (blue, green, red, reserved an entry) follows the header: as many
  // entries as it says it uses, else every colour of up to 8 bits.
  const std::uint64_t entries = colorsUsed != 0 ? colorsUsed : bitCount <= 8 ? (std::uint64_t{1} << bitCount) : 0;
  if (entries > 256 || headerSize + entries * 4 > dib.size()) {
    error = "the DIB colour table is cut short";
    return false;
  }
  const std::size_t pixelOffset = headerSize + static_cast<std::size_t>(entries) * 4;

  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
  if ((dib.size() - pixelOffset) / stride < static_cast<std::uint64_t>(height)) {
    error = "the DIB pixel rows are cut short";
    return false;
  }
  rows.width = width;
  rows.height = static_cast<std::int32_t>(height);
  rows.topDown = topDown;
  rows.bitCount = bitCount;
  rows.table = bitCount <= 8 ? dib.subspan(headerSize, static_cast<std::size_t>(entries) * 4)
                             : std::span<const std::uint8_t>();
  rows.stride = static_cast<std::size_t>(stride);
  rows.pixels = dib.subspan(pixelOffset, rows.stride * static_cast<std::size_t>(height));
  return true;
}

namespace {

// The stored bytes of picture row y (0 the top).
const std::uint8_t* StoredRow(const DibRows& rows, std::size_t y) {
  const std::size_t height = static_cast<std::size_t>(rows.height);
  const std::size_t stored = rows.topDown ? y : height - 1 - y;
  return rows.pixels.data() + stored * rows.stride;
}

}  // namespace

bool ReadRgbRow(const DibRows& rows, std::size_t y, std::uint8_t* rgb) {
  const std::uint8_t* src = StoredRow(rows, y);
  const std::size_t w = static_cast<std::size_t>(rows.width);
  if (rows.bitCount >= 24) {
    const std::size_t step = rows.bitCount / 8;
    for (std::size_t x = 0; x < w; ++x, src += step, rgb += 3) {
      rgb[0] = src[2];
      rgb[1] = src[1];
      rgb[2] = src[0];
    }
    return true;
  }
  const unsigned bits = rows.bitCount;
  for (std::size_t x = 0; x < w; ++x, rgb += 3) {
    const std::size_t bit = x * bits;
    const unsigned shift = static_cast<unsigned>(8 - bits - bit % 8);
    const std::size_t index = static_cast<std::size_t>((src[bit / 8] >> shift) & ((1u << bits) - 1));
    if (index * 4 + 3 > rows.table.size()) return false;
    rgb[0] = rows.table[index * 4 + 2];
    rgb[1] = rows.table[index * 4 + 1];
    rgb[2] = rows.table[index * 4];
  }
  return true;
}

bool FitsPng(std::int32_t width, std::int32_t height) {
  return width > 0 && height > 0 && width <= kMaxPngSide && height <= kMaxPngSide &&
         static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxPngPixels;
}

namespace {

// Charts are flat areas and straight edges: most rows repeat the row above, so every
// row is stored with the "up" filter (its difference from the row above) and the whole
// image compressed at once with libdeflate at level 6. Measured on rendered charts this
// gives files no larger than libpng's defaults (adaptive filters, zlib level 6) in a
// quarter of the time.
constexpr int kDeflateLevel = 6;
constexpr std::uint8_t kFilterUp = 2;
// IDAT chunks of at most this many bytes: a chunk's length must fit 31 bits.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;
constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A picture-sized buffer of the library's image memory: mapped in huge pages where
// the system offers them, and kept by the thread for its next picture.
class ImageBuffer {
 public:
  explicit ImageBuffer(std::size_t bytes)
      : data_(static_cast<std::uint8_t*>(AllocateImageMemory(bytes, false))), size_(bytes) {
    if (data_ == nullptr) throw std::bad_alloc();
  }
  ~ImageBuffer() { FreeImageMemory(data_, size_); }
  ImageBuffer(const ImageBuffer&) = delete;
  ImageBuffer& operator=(const ImageBuffer&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::uint8_t* data_;
  std::size_t size_;
};

// The rows as PNG stores them: a filter byte, then the differences from the row above
// (the row above the first is zero). False when a pixel names a colour past the table.
bool FilterRows(const DibRows& picture, const ImageBuffer& filtered) {
  const std::size_t stride = static_cast<std::size_t>(picture.width) * 3;
  const std::size_t rows = static_cast<std::size_t>(picture.height);
  std::vector<std::uint8_t> current(stride);
  std::vector<std::uint8_t> above(stride);
  for (std::size_t y = 0; y < rows; ++y) {
    std::uint8_t* out = filtered.data() + y * (stride + 1);
    if (!ReadRgbRow(picture, y, current.data())) return false;
    out[0] = kFilterUp;
    if (y == 0) {
      std::memcpy(out + 1, current.data(), stride);
    } else {
      for (std::size_t x = 0; x < stride; ++x) out[1 + x] = static_cast<std::uint8_t>(current[x] - above[x]);
    }
    current.swap(above);
  }
  return true;
}

// The colours of a picture with at most 256 of them, each with its index, in the order
// they first appear.
class Palette {
 public:
  // The index of the colour 0xRRGGBB, or -1 once it would be the 257th.
  int IndexOf(std::uint32_t rgb) {
    std::size_t slot = (rgb * 2654435761u) >> 22;  // 10 bits: kSlots
    for (;;) {
      Slot& entry = slots_[slot];
      if (entry.key == rgb + 1) return entry.index;
      if (entry.key == 0) {
        if (count_ == kMaxColors) return -1;
        entry = {rgb + 1, count_};
        colors_[static_cast<std::size_t>(count_)] = rgb;
        return count_++;
      }
      slot = (slot + 1) % kSlots;
    }
  }

  // The PLTE chunk's data: red, green, blue of each colour.
  std::vector<std::uint8_t> Entries() const {
    std::vector<std::uint8_t> entries;
    entries.reserve(static_cast<std::size_t>(count_) * 3);
    for (int i = 0; i < count_; ++i) {
      const std::uint32_t rgb = colors_[static_cast<std::size_t>(i)];
      entries.insert(entries.end(), {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                     static_cast<std::uint8_t>(rgb)});
    }
    return entries;
  }

 private:
  static constexpr int kMaxColors = 256;
  static constexpr std::size_t kSlots = 1024;
  struct Slot {
    std::uint32_t key = 0;  // the colour + 1; 0 for an empty slot
    int index = 0;
  };
  std::array<Slot, kSlots> slots_{};
  std::array<std::uint32_t, kMaxColors> colors_{};
  int count_ = 0;
};

enum class Indexed { kYes, kTooManyColors, kBadPixel };

// The rows as palette indices under the up filter, as FilterRows stores colours: a
// chart is drawn in a few solid colours, and an index is a third of the bytes to
// deflate. A row the same as the row above is all zeros and is not looked up again.
Indexed FilterIndices(const DibRows& picture, const ImageBuffer& filtered, Palette& palette) {
  const std::size_t width = static_cast<std::size_t>(picture.width);
  const std::size_t rows = static_cast<std::size_t>(picture.height);
  // Pixels of 24 and 32 bits are read where they lie, blue first: a stored row the
  // same as the one above holds the same colours, and is compared as it is stored.
  const bool direct = picture.bitCount >= 24;
  const std::size_t step = picture.bitCount == 32 ? 4 : 3;
  std::vector<std::uint8_t> current(direct ? 0 : width * 3);
  std::vector<std::uint8_t> above(direct ? 0 : width * 3);
  std::vector<std::uint8_t> indices(width);
  std::vector<std::uint8_t> indicesAbove(width);
  const std::size_t used = width * step;
  const std::uint8_t* storedAbove = nullptr;
  for (std::size_t y = 0; y < rows; ++y) {
    std::uint8_t* out = filtered.data() + y * (width + 1);
    out[0] = kFilterUp;
    const std::uint8_t* row = nullptr;
    if (direct) {
      row = StoredRow(picture, y);
      const bool same = storedAbove != nullptr && std::memcmp(row, storedAbove, used) == 0;
      storedAbove = row;
      if (same) {
        std::memset(out + 1, 0, width);
        continue;
      }
    } else {
      if (!ReadRgbRow(picture, y, current.data())) return Indexed::kBadPixel;
      if (y > 0 && std::memcmp(current.data(), above.data(), current.size()) == 0) {
        std::memset(out + 1, 0, width);
        continue;
      }
      row = current.data();
    }
    std::uint32_t last = 0xFFFFFFFFu;
    std::uint8_t lastIndex = 0;
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t* p = row + step * x;
      const std::uint32_t rgb = direct ? (std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0])
                                       : (std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
      if (rgb != last) {
        const int index = palette.IndexOf(rgb);
        if (index < 0) return Indexed::kTooManyColors;
        last = rgb;
        lastIndex = static_cast<std::uint8_t>(index);
      }
      indices[x] = lastIndex;
    }
    if (y == 0) {
      std::memcpy(out + 1, indices.data(), width);
    } else {
      for (std::size_t x = 0; x < width; ++x) out[1 + x] = static_cast<std::uint8_t>(indices[x] - indicesAbove[x]);
    }
    current.swap(above);
    indices.swap(indicesAbove);
  }
  return Indexed::kYes;
}

// The zlib stream of the first `bytes` filtered bytes.
std::vector<std::uint8_t> Compress(const ImageBuffer& filtered, std::size_t bytes) {
  struct Compressor {
    libdeflate_compressor* c = libdeflate_alloc_compressor(kDeflateLevel);
    ~Compressor() { libdeflate_free_compressor(c); }
  } compressor;
  if (compressor.c == nullptr) throw std::bad_alloc();
  // Charts shrink twenty times and more: a buffer of a quarter is tried first, the
  // bound of any input only when that is too small.
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.c, bytes);
  std::vector<std::uint8_t> compressed;
  for (std::size_t size : {std::min(bound, bytes / 4 + 4096), bound}) {
    compressed.resize(size);
    const std::size_t n = libdeflate_zlib_compress(compressor.c, filtered.data(), bytes, compressed.data(), size);
    if (n != 0) {
      compressed.resize(n);
      return compressed;
    }
  }
  // Not even the bound of any input sufficed: only a compressor that failed does that.
  throw std::bad_alloc();
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk: its length, its type and data, and the CRC-32 of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian(out, libdeflate_crc32(0, out.data() + typeAt, out.size() - typeAt));
}

}  // namespace

bool EncodePng(const DibRows& picture, std::vector<std::uint8_t>& png, std::string& error) {
  png.clear();
  if (!FitsPng(picture.width, picture.height)) {
    error = "the picture has no pixels or too many for a PNG file";
    return false;
  }
  const std::size_t width = static_cast<std::size_t>(picture.width);
  const std::size_t height = static_cast<std::size_t>(picture.height);
  // A picture of up to 256 colours is stored as indices into its palette, any other
  // as its colours; the buffer has room for either (the colours' size, so that a
  // thread drawing charts of one size finds it kept from the last).
  Palette palette;
  std::vector<std::uint8_t> compressed;
  bool indexed = false;
  {
    const ImageBuffer filtered((width * 3 + 1) * height);
    const Indexed found = FilterIndices(picture, filtered, palette);
    indexed = found == Indexed::kYes;
    if (found == Indexed::kBadPixel || (!indexed && !FilterRows(picture, filtered))) {
      error = "a pixel names a colour past the picture's colour table";
      return false;
    }
    compressed = Compress(filtered, ((indexed ? width : width * 3) + 1) * height);
  }
  // The header: width, height, 8 bits a sample, palette or RGB, deflate, adaptive
  // filtering (the up filter on every row), no interlacing.
  std::vector<std::uint8_t> header;
  header.reserve(13);
  PutBigEndian(header, static_cast<std::uint32_t>(picture.width));
  PutBigEndian(header, static_cast<std::uint32_t>(picture.height));
  header.insert(header.end(), {8, static_cast<std::uint8_t>(indexed ? 3 : 2), 0, 0, 0});
  const std::vector<std::uint8_t> entries = indexed ? palette.Entries() : std::vector<std::uint8_t>();
  const std::size_t chunks = compressed.size() / kMaxChunk + 1;
  png.reserve(kSignature.size() + 12 * (chunks + 3) + header.size() + entries.size() + compressed.size());
  png.assign(kSignature.begin(), kSignature.end());
  PutChunk(png, "IHDR", header);
  if (indexed) PutChunk(png, "PLTE", entries);
  const std::span<const std::uint8_t> data(compressed);
  for (std::size_t at = 0; at < data.size(); at += kMaxChunk) {
    PutChunk(png, "IDAT", data.subspan(at, std::min(kMaxChunk, data.size() - at)));
  }
  PutChunk(png, "IEND", {});
  return true;
}

}  // namespace plotvane::cli
