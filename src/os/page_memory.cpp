// SPDX-License-Identifier: MIT
#include "os/page_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace plotvane {

namespace {

// The heap may answer a request for 0 bytes with null; a buffer always owns storage, so
// that a block of 0 bytes still locks to a pointer.
std::size_t StorageBytes(std::size_t bytes) { return bytes == 0 ? 1 : bytes; }

// The mappings a thread released last, kept for its next picture. Mapping and unmapping
// change the process's address space under one lock and unmapping makes every processor
// running the process drop its translations, so threads drawing at once waited on each
// other (eight threads drew fewer charts than one); a thread drawing charts of one size
// now maps its two buffers once. Each thread keeps its own, nothing is shared, and a
// thread's mappings go when it ends.
class ThreadImageCache {
 public:
  ThreadImageCache() = default;
  ThreadImageCache(const ThreadImageCache&) = delete;
  ThreadImageCache& operator=(const ThreadImageCache&) = delete;
  ~ThreadImageCache() {
    for (Entry& entry : m_aEntries) {
      if (entry.memory != nullptr) UnmapImagePages(entry.memory, entry.bytes);
    }
  }

  // A kept mapping of exactly `bytes`, or null.
  void* Take(std::size_t bytes) noexcept {
    for (Entry& entry : m_aEntries) {
      if (entry.memory != nullptr && entry.bytes == bytes) {
        void* memory = entry.memory;
        entry.memory = nullptr;
        return memory;
      }
    }
    return nullptr;
  }

  // Keeps `memory` (a mapping of `bytes`), or answers false when there is no room:
  // two mappings, each of at most 8 MiB, and together no more than the address space's
  // limit allows a thread to keep.
  bool Keep(void* memory, std::size_t bytes) noexcept {
    if (bytes > kMaxKeptBytes) return false;
    std::size_t kept = bytes;
    Entry* free = nullptr;
    for (Entry& entry : m_aEntries) {
      if (entry.memory == nullptr) {
        free = &entry;
      } else {
        kept += entry.bytes;
      }
    }
    if (free == nullptr || kept > KeptImageMemoryLimit()) return false;
    *free = {memory, bytes};
    return true;
  }

  // Unmaps everything kept: what a mapping that failed may need.
  bool Release() noexcept {
    bool released = false;
    for (Entry& entry : m_aEntries) {
      if (entry.memory != nullptr) {
        UnmapImagePages(entry.memory, entry.bytes);
        entry.memory = nullptr;
        released = true;
      }
    }
    return released;
  }

 private:
  // A chart's buffers: its raster and its packed bitmap, and the command's filtered
  // rows of a PNG.
  static constexpr std::size_t kKept = 3;
  // Up to a 1920 x 1080 picture; larger ones are rare enough to map anew and not worth
  // holding on to.
  static constexpr std::size_t kMaxKeptBytes = std::size_t{8} << 20;
  struct Entry {
    void* memory = nullptr;
    std::size_t bytes = 0;
  };
  Entry m_aEntries[kKept];
};

thread_local ThreadImageCache t_imageCache;

}  // namespace

void* AllocateImageMemory(std::size_t bytes, bool zeroed) {
  if (bytes >= kImageMemoryThreshold) {
    void* kept = t_imageCache.Take(bytes);
    if (kept == nullptr) {
      void* mapped = MapImagePages(bytes);
      // Under a limit of the address space the mappings this thread keeps (of other
      // sizes) may be what stands in the way.
      if (mapped == nullptr && t_imageCache.Release()) mapped = MapImagePages(bytes);
      return mapped;
    }
    if (zeroed) std::memset(kept, 0, bytes);
    return kept;
  }
  return zeroed ? std::calloc(StorageBytes(bytes), 1) : std::malloc(StorageBytes(bytes));
}

void FreeImageMemory(void* memory, std::size_t bytes) {
  if (memory == nullptr) return;
  if (bytes >= kImageMemoryThreshold) {
    if (!t_imageCache.Keep(memory, bytes)) UnmapImagePages(memory, bytes);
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
