// Memory for the image-sized buffers of a call: a bitmap's pixels and the packed
// bitmap's block. Each is new memory, touched once, so what it costs is the
// system's work of handing out its pages, not the copying.
#pragma once

#include <cstddef>

namespace plotvane {

// Buffers from this size up come in huge pages where the system offers them: a
// 640 x 480 picture then takes one page fault instead of 225, a 1920 x 1080 one 3
// instead of 1500 (measured: 0.1 instead of 0.4 ms, 0.16 instead of 2.4 ms).
inline constexpr std::size_t kImageMemoryThreshold = std::size_t{512} << 10;

// `bytes` bytes, zeroed when `zeroed`, released with std::free; null when they cannot
// be had.
void* AllocateImageMemory(std::size_t bytes, bool zeroed);

}  // namespace plotvane
