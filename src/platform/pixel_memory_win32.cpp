#include <cstddef>
#include <cstring>
#include <limits>

#include "platform/pixel_memory.h"
#include "platform/pixel_memory_win32.h"
#include "platform/win32.h"

namespace plotvane {

namespace {

// The view starts with the section's handle; the pixels follow at an offset that
// keeps them aligned as the heap would, and is a multiple of 4 as a DIB section over
// the same memory requires.
constexpr std::size_t kHeaderBytes = 64;

struct SectionHeader {
  HANDLE section;
};

std::uint8_t* ViewOf(const std::uint8_t* pixels) {
  return const_cast<std::uint8_t*>(pixels) - kHeaderBytes;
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
  const SectionHeader header{section};
  std::memcpy(view, &header, sizeof header);
  return static_cast<std::uint8_t*>(view) + kHeaderBytes;
}

void FreePixels(std::uint8_t* pixels) {
  if (pixels == nullptr) return;
  std::uint8_t* view = ViewOf(pixels);
  SectionHeader header{};
  std::memcpy(&header, view, sizeof header);
  ::UnmapViewOfFile(view);
  ::CloseHandle(header.section);
}

bool GetPixelSection(const std::uint8_t* pixels, void** section, std::uint32_t* offset) {
  if (pixels == nullptr) return false;
  SectionHeader header{};
  std::memcpy(&header, ViewOf(pixels), sizeof header);
  *section = header.section;
  *offset = kHeaderBytes;
  return true;
}

}  // namespace plotvane
