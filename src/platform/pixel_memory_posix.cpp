#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/pixel_memory.h"

namespace plotvane {

// A picture is drawn once and its memory is new each time, so the cost is mostly the
// kernel's: one fault per page touched. Rasters of 2 MiB or more are therefore asked
// for in huge pages where the system offers them (a 1920 x 1080 picture takes 3
// faults instead of 1500); smaller ones come zeroed from calloc, not zeroed a second
// time.
std::uint8_t* AllocatePixels(std::size_t bytes) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (bytes < kHugePage) return static_cast<std::uint8_t*>(std::calloc(bytes, 1));
  if (bytes > std::numeric_limits<std::size_t>::max() - kHugePage) return nullptr;
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  auto* pixels = static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, rounded));
  if (pixels == nullptr) return nullptr;
  // Only advice: without huge pages the memory is used as it is.
  ::madvise(pixels, rounded, MADV_HUGEPAGE);
  std::memset(pixels, 0, bytes);
  return pixels;
}

void FreePixels(std::uint8_t* pixels) { std::free(pixels); }

}  // namespace plotvane
