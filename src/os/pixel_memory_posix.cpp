// SPDX-License-Identifier: MIT
#include "os/pixel_memory.h"
#include "os/page_memory.h"

namespace plotvane {

// Here a bitmap's pixels are image memory like the packed bitmap's block: mapped from
// the system, zeroed, for a picture-sized bitmap.
std::uint8_t* AllocatePixels(std::size_t bytes) {
  return static_cast<std::uint8_t*>(AllocateImageMemory(bytes, true));
}

void FreePixels(std::uint8_t* pixels, std::size_t bytes) { FreeImageMemory(pixels, bytes); }

}  // namespace plotvane
