// SPDX-License-Identifier: MIT
#include "floor.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

namespace plotvane::bench {

namespace {

// Builds a single-colour 24-bit BMP in memory and writes it to disk in one of three ways, as a
// baseline for timing. WriteFloorBmp fills the raster, lays out a 54-byte header through the
// little-endian Put helpers, then sends both through WriteAll. The file goes either straight to
// the path or to a temporary file that is renamed over it.
void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Low half first: 54 becomes the bytes 36 00 00 00 in hexadecimal.
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// A write may accept fewer bytes than asked, so the rest is offered again; an error or a count of
// zero ends it with false.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n <= 0) return false;
    data += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteFloorBmp(const char* path, int width, int height, FloorWrite how) {
  if (width <= 0 || height <= 0) return false;
  // Rounds the row up to a multiple of four bytes, as BMP requires.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  const std::unique_ptr<std::uint8_t[]> raster(new (std::nothrow) std::uint8_t[bytes]);
  if (!raster) return false;
  // The chart's default background, blue-green-red, and zero padding.
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = raster.get() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      row[3 * x] = 0xFF;
      row[3 * x + 1] = 0xFF;
      row[3 * x + 2] = 0xC8;
    }
    for (std::size_t pad = static_cast<std::size_t>(width) * 3; pad < stride; ++pad) row[pad] = 0;
  }

  std::array<std::uint8_t, 54> header{};
  header[0] = 'B';
  header[1] = 'M';
  // The size field counts header and raster: 640x480 gives 54 + 1920 * 480 = 921654.
  Put32(&header[2], static_cast<std::uint32_t>(54 + bytes));
  Put32(&header[10], 54);
  Put32(&header[14], 40);
  Put32(&header[18], static_cast<std::uint32_t>(width));
  Put32(&header[22], static_cast<std::uint32_t>(height));
  Put16(&header[26], 1);
  Put16(&header[28], 24);
  Put32(&header[34], static_cast<std::uint32_t>(bytes));

  if (how == FloorWrite::kPlain) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, header.data(), header.size()) && WriteAll(fd, raster.get(), bytes);
    // close comes first in the condition so that the descriptor is released even after a failed
    // write.
    return ::close(fd) == 0 && written;
  }
  // The temporary file sits in the target's directory, so the rename stays within one file system.
  std::string temporary = std::string(path) + ".floor-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool written = WriteAll(fd, header.data(), header.size()) && WriteAll(fd, raster.get(), bytes);
  // Syncing before the rename puts the data on disk before the name points at it.
  if (how == FloorWrite::kSyncRename) written = written && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (written && std::rename(temporary.c_str(), path) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace plotvane::bench
