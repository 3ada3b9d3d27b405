// SPDX-License-Identifier: MIT
// The memory of a bitmap's pixels, which each system provides its own way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plotvane {

// `bytes` bytes of pixels, all zero; null when they cannot be had.
std::uint8_t* AllocatePixels(std::size_t bytes);
// Releases what AllocatePixels returned for `bytes`; null is ignored.
void FreePixels(std::uint8_t* pixels, std::size_t bytes);

}  // namespace plotvane
