// SPDX-License-Identifier: MIT
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "os/page_memory.h"

namespace plotvane {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t RoundedToHugePages(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

std::size_t KeptImageMemoryLimit() {
  constexpr std::size_t kMostKept = std::size_t{16} << 20;
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMostKept;
  return static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur / 64, kMostKept));
}

// Huge pages need a range aligned to their size: the mapping is made one huge page
// longer and trimmed to the aligned range inside it. Where the address space has no
// room for that huge page more (under a limit), the pages are mapped where they fall.
void* MapImagePages(std::size_t bytes) {
  if (bytes > std::numeric_limits<std::size_t>::max() - 2 * kHugePage) return nullptr;
  const std::size_t rounded = RoundedToHugePages(bytes);
  void* mapped = ::mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    mapped = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mapped == MAP_FAILED ? nullptr : mapped;
  }
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  const std::uintptr_t end = start + rounded + kHugePage;
  if (aligned > start) ::munmap(mapped, aligned - start);
  if (end > aligned + rounded) {
    ::munmap(reinterpret_cast<void*>(aligned + rounded), end - (aligned + rounded));
  }
  void* memory = reinterpret_cast<void*>(aligned);
  // Only advice: without huge pages the memory is used as it is.
  ::madvise(memory, rounded, MADV_HUGEPAGE);
  return memory;
}

void UnmapImagePages(void* memory, std::size_t bytes) {
  ::munmap(memory, RoundedToHugePages(bytes));
}

}  // namespace plotvane
