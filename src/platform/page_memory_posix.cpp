#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/page_memory.h"

namespace plotvane {

void* AllocateImageMemory(std::size_t bytes, bool zeroed) {
  if (bytes < kImageMemoryThreshold) {
    // The heap may answer a request for 0 bytes with null.
    const std::size_t storage = bytes == 0 ? 1 : bytes;
    return zeroed ? std::calloc(storage, 1) : std::malloc(storage);
  }
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (bytes > std::numeric_limits<std::size_t>::max() - kHugePage) return nullptr;
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* memory = std::aligned_alloc(kHugePage, rounded);
  if (memory == nullptr) return nullptr;
  // Only advice: without huge pages the memory is used as it is.
  ::madvise(memory, rounded, MADV_HUGEPAGE);
  // The heap may hand back memory it had before: only fresh pages come zeroed.
  if (zeroed) std::memset(memory, 0, bytes);
  return memory;
}

}  // namespace plotvane
