// SPDX-License-Identifier: MIT
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "os/pixel_memory.h"
#include "os/pixel_memory_win32.h"
#include "os/win32.h"

namespace plotvane {

namespace {

// The view starts with a header; the pixels follow at an offset that keeps them
// aligned as the heap would, and is a multiple of 4 as a DIB section over the same
// memory requires.
constexpr std::size_t kHeaderBytes = 64;

struct SectionHeader {
  HANDLE section = nullptr;
  // The DIB section over the pixels, once text was drawn into them, and the bitmap it
  // was made for.
  HBITMAP bitmap = nullptr;
  int width = 0;
  int height = 0;
  int bitsPixel = 0;
};
static_assert(sizeof(SectionHeader) <= kHeaderBytes);

SectionHeader* HeaderOf(std::uint8_t* pixels) {
  return reinterpret_cast<SectionHeader*>(pixels - kHeaderBytes);
}

}  // namespace

std::uint8_t* AllocatePixels(std::size_t bytes) {
  if (bytes > std::numeric_limits<std::size_t>::max() - kHeaderBytes) return nullptr;
  const std::uint64_t total = std::uint64_t{bytes + kHeaderBytes};
  // Pages of a new section come zeroed from the system.
  HANDLE section = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(total >> 32),
                                        static_cast<DWORD>(total & 0xFFFFFFFFu), nullptr);
  if (section == nullptr) return nullptr;
  void* view = ::MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, bytes + kHeaderBytes);
  if (view == nullptr) {
    ::CloseHandle(section);
    return nullptr;
  }
  SectionHeader* header = new (view) SectionHeader;
  header->section = section;
  return static_cast<std::uint8_t*>(view) + kHeaderBytes;
}

void FreePixels(std::uint8_t* pixels, std::size_t /*bytes*/) {
  if (pixels == nullptr) return;
  SectionHeader* header = HeaderOf(pixels);
  const HANDLE section = header->section;
  if (header->bitmap != nullptr) ::DeleteObject(header->bitmap);
  ::UnmapViewOfFile(header);
  ::CloseHandle(section);
}

void* GetPixelBitmap(std::uint8_t* pixels, int width, int height, int bitsPixel) {
  if (pixels == nullptr) return nullptr;
  SectionHeader* header = HeaderOf(pixels);
  if (header->bitmap != nullptr) {
    const bool same =
        header->width == width && header->height == height && header->bitsPixel == bitsPixel;
    return same ? header->bitmap : nullptr;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first, as the raster's rows are
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bitsPixel);
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  header->bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, header->section,
                                      static_cast<DWORD>(kHeaderBytes));
  header->width = width;
  header->height = height;
  header->bitsPixel = bitsPixel;
  return header->bitmap;
}

}  // namespace plotvane
