#include "platform/page_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace plotvane {

namespace {

// The heap may answer a request for 0 bytes with null; a buffer always owns storage, so
// that a block of 0 bytes still locks to a pointer.
std::size_t StorageBytes(std::size_t bytes) { return bytes == 0 ? 1 : bytes; }

}  // namespace

void* AllocateImageMemory(std::size_t bytes, bool zeroed) {
  if (bytes >= kImageMemoryThreshold) return MapImagePages(bytes);
  return zeroed ? std::calloc(StorageBytes(bytes), 1) : std::malloc(StorageBytes(bytes));
}

void FreeImageMemory(void* memory, std::size_t bytes) {
  if (memory == nullptr) return;
  if (bytes >= kImageMemoryThreshold) {
    UnmapImagePages(memory, bytes);
  } else {
    std::free(memory);
  }
}

void* ResizeImageMemory(void* memory, std::size_t oldBytes, std::size_t newBytes) {
  // realloc may grow in place, which keeps a picture from being held twice.
  if (oldBytes < kImageMemoryThreshold && newBytes < kImageMemoryThreshold) {
    return std::realloc(memory, StorageBytes(newBytes));
  }
  void* moved = AllocateImageMemory(newBytes, false);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, memory, std::min(oldBytes, newBytes));
  FreeImageMemory(memory, oldBytes);
  return moved;
}

}  // namespace plotvane
