// SPDX-License-Identifier: MIT
// Memory for the image-sized buffers of a call: a bitmap's pixels and the packed
// bitmap's block. Each is new memory, touched once, so what it costs is the
// system's work of handing out its pages, not the copying.
#pragma once

#include <cstddef>

namespace plotvane {

// Buffers from this size up are mapped from the system, in huge pages where it
// offers them: a 640 x 480 picture then takes one page fault instead of 225, a
// 1920 x 1080 one 3 instead of 1500 (measured: 0.1 instead of 0.4 ms, 0.16 instead
// of 2.4 ms), and fresh pages come zeroed, so nothing zeroes them a second time.
inline constexpr std::size_t kImageMemoryThreshold = std::size_t{512} << 10;

// `bytes` bytes, zeroed when `zeroed`; null when they cannot be had. Released with
// FreeImageMemory and the same size.
void* AllocateImageMemory(std::size_t bytes, bool zeroed);
void FreeImageMemory(void* memory, std::size_t bytes);
// The memory moved to a buffer of `newBytes`, contents kept up to the smaller size;
// null on failure, when `memory` stays as it was.
void* ResizeImageMemory(void* memory, std::size_t oldBytes, std::size_t newBytes);

// The most bytes a thread keeps mapped between pictures (the mappings it released
// last, for its next picture): 16 MiB, and under a limit of the process's address
// space no more than a 64th of it, so that threads drawing at once leave room for
// the pictures themselves.
std::size_t KeptImageMemoryLimit();

// The system's part: zeroed pages for `bytes` (at least kImageMemoryThreshold), in
// huge pages where offered; null when they cannot be had. Returned with
// UnmapImagePages and the same size.
void* MapImagePages(std::size_t bytes);
void UnmapImagePages(void* memory, std::size_t bytes);

}  // namespace plotvane
