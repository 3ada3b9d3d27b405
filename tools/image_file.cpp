#include "image_file.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>

namespace plotvane::cli {
namespace {

constexpr std::size_t kFileHeaderSize = 14;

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

bool DecodeBmp(std::span<const std::uint8_t> file, RgbImage& image, std::string& error) {
  if (file.size() < kFileHeaderSize + 40 || file[0] != 'B' || file[1] != 'M') {
    error = "not a BMP file";
    return false;
  }
  const std::uint64_t pixelOffset = U32(file, 10);
  const std::uint32_t headerSize = U32(file, 14);
  if (headerSize < 40 || kFileHeaderSize + headerSize > file.size()) {
    error = "unsupported BMP header of " + std::to_string(headerSize) + " bytes";
    return false;
  }
  const std::int32_t width = I32(file, 18);
  const std::int32_t rawHeight = I32(file, 22);
  const std::uint32_t bitCount = U16(file, 28);
  const std::uint32_t compression = U32(file, 30);
  const std::uint32_t colorsUsed = U32(file, 46);
  if (compression != 0) {
    error = "compressed BMP files are not supported";
    return false;
  }
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
    error = "unsupported BMP depth of " + std::to_string(bitCount) + " bits";
    return false;
  }
  const bool topDown = rawHeight < 0;
  const std::int64_t height = topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
  if (width <= 0 || height <= 0 || height > std::numeric_limits<std::int32_t>::max() ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPngPixels) {
    error = "unsupported BMP size";
    return false;
  }

  // Colour table: blue, green, red, reserved per entry, right after the header.
  std::vector<std::uint8_t> table;
  if (bitCount <= 8) {
    const std::uint64_t entries = colorsUsed != 0 ? colorsUsed : (std::uint64_t{1} << bitCount);
    const std::uint64_t tableStart = kFileHeaderSize + headerSize;
    if (entries > 256 || tableStart + entries * 4 > file.size()) {
      error = "the BMP colour table is cut short";
      return false;
    }
    table.assign(file.begin() + static_cast<std::ptrdiff_t>(tableStart),
                 file.begin() + static_cast<std::ptrdiff_t>(tableStart + entries * 4));
  }

  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
  if (pixelOffset > file.size() || (file.size() - pixelOffset) / stride < static_cast<std::uint64_t>(height)) {
    error = "the BMP pixel rows are cut short";
    return false;
  }

  image.width = width;
  image.height = static_cast<std::int32_t>(height);
  const std::size_t w = static_cast<std::size_t>(width);
  image.pixels.resize(w * static_cast<std::size_t>(height) * 3);
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint64_t stored = topDown ? static_cast<std::uint64_t>(y) : static_cast<std::uint64_t>(height - 1 - y);
    const std::uint8_t* src = file.data() + pixelOffset + stored * stride;
    std::uint8_t* dst = image.pixels.data() + static_cast<std::size_t>(y) * w * 3;
    for (std::size_t x = 0; x < w; ++x, dst += 3) {
      if (bitCount >= 24) {
        const std::uint8_t* p = src + x * (bitCount / 8);
        dst[0] = p[2];
        dst[1] = p[1];
        dst[2] = p[0];
        continue;
      }
      const std::size_t bit = x * bitCount;
      const unsigned shift = static_cast<unsigned>(8 - bitCount - bit % 8);
      const std::size_t index = static_cast<std::size_t>((src[bit / 8] >> shift) & ((1u << bitCount) - 1));
      if (index * 4 + 3 > table.size()) {
        error = "a BMP pixel names colour " + std::to_string(index) + ", past the colour table";
        return false;
      }
      dst[0] = table[index * 4 + 2];
      dst[1] = table[index * 4 + 1];
      dst[2] = table[index * 4];
    }
  }
  return true;
}

bool FitsPng(std::int32_t width, std::int32_t height) {
  return width > 0 && height > 0 && width <= kMaxPngSide && height <= kMaxPngSide &&
         static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxPngPixels;
}

namespace {

// libpng reports an error by calling this and never returning: it keeps the message
// and jumps back to the setjmp in WriteChunks.
struct PngOutput {
  std::vector<std::uint8_t>* bytes = nullptr;
  char message[256] = "";
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  if (auto* output = static_cast<PngOutput*>(png_get_error_ptr(png))) {
    std::snprintf(output->message, sizeof output->message, "%s", message);
  }
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// No exception may cross libpng's C frames: a failed allocation becomes a libpng error.
void OnPngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
  bool ok = true;
  try {
    output->bytes->insert(output->bytes->end(), data, data + length);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) png_error(png, "out of memory");
}

void OnPngFlush(png_structp) {}

// Charts are flat areas and straight edges: most rows repeat the row above, so every
// row is stored with the "up" filter (its difference from the row above) and the whole
// image compressed at once with libdeflate at level 6. Measured on rendered charts this
// gives files no larger than libpng's defaults (adaptive filters, zlib level 6) in a
// quarter of the time.
constexpr int kDeflateLevel = 6;
constexpr std::uint8_t kFilterUp = 2;
// IDAT chunks of at most this many bytes: a chunk's length must fit 31 bits.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

// The rows as PNG stores them: a filter byte, then the differences from the row above
// (the row above the first is zero).
std::vector<std::uint8_t> FilterRows(const RgbImage& image) {
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  const std::size_t rows = static_cast<std::size_t>(image.height);
  std::vector<std::uint8_t> filtered((stride + 1) * rows);
  for (std::size_t y = 0; y < rows; ++y) {
    std::uint8_t* out = filtered.data() + y * (stride + 1);
    const std::uint8_t* row = image.pixels.data() + y * stride;
    out[0] = kFilterUp;
    if (y == 0) {
      std::memcpy(out + 1, row, stride);
      continue;
    }
    const std::uint8_t* above = row - stride;
    for (std::size_t x = 0; x < stride; ++x) out[1 + x] = static_cast<std::uint8_t>(row[x] - above[x]);
  }
  return filtered;
}

// The zlib stream of the filtered rows; empty when memory runs out.
std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& filtered) {
  struct Compressor {
    libdeflate_compressor* c = libdeflate_alloc_compressor(kDeflateLevel);
    ~Compressor() { libdeflate_free_compressor(c); }
  } compressor;
  if (compressor.c == nullptr) return {};
  // Charts shrink twenty times and more: a buffer of a quarter is tried first, the
  // bound of any input only when that is too small.
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.c, filtered.size());
  std::vector<std::uint8_t> compressed;
  for (std::size_t size : {std::min(bound, filtered.size() / 4 + 4096), bound}) {
    compressed.resize(size);
    const std::size_t n =
        libdeflate_zlib_compress(compressor.c, filtered.data(), filtered.size(), compressed.data(), size);
    if (n != 0) {
      compressed.resize(n);
      return compressed;
    }
  }
  return {};
}

// libpng writes the signature, the header and the chunks with their checksums; only
// plain data lives in this frame, so that the jump back from an error skips no
// destructor.
bool WriteChunks(png_structp png, png_infop info, const RgbImage& image, const std::vector<std::uint8_t>& data,
                 PngOutput* output) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, output, OnPngWrite, OnPngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  static constexpr png_byte kIdat[5] = "IDAT";
  static constexpr png_byte kIend[5] = "IEND";
  for (std::size_t at = 0; at < data.size(); at += kMaxChunk) {
    png_write_chunk(png, kIdat, data.data() + at, std::min(kMaxChunk, data.size() - at));
  }
  png_write_chunk(png, kIend, nullptr, 0);
  return true;
}

}  // namespace

bool EncodePng(const RgbImage& image, std::vector<std::uint8_t>& png, std::string& error) {
  if (!FitsPng(image.width, image.height) ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3) {
    error = "the picture has no pixels or too many for a PNG file";
    return false;
  }
  png.clear();
  const std::vector<std::uint8_t> compressed = Compress(FilterRows(image));
  if (compressed.empty()) {
    error = "out of memory";
    return false;
  }
  PngOutput output;
  output.bytes = &png;
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, OnPngError, OnPngWarning);
  png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
  const bool ok = info != nullptr && WriteChunks(writer, info, image, compressed, &output);
  png_destroy_write_struct(&writer, &info);
  if (!ok) {
    error = output.message[0] != '\0' ? output.message : "libpng could not start";
    return false;
  }
  return true;
}

}  // namespace plotvane::cli
