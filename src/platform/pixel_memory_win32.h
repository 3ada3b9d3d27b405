// On Windows a bitmap's pixels lie in a memory section of their own, so that a DIB
// section made over the same section lets GDI draw straight into them.
#pragma once

#include <cstdint>

namespace plotvane {

// The section holding pixels from AllocatePixels, and the offset of the first pixel
// in it; false for null.
bool GetPixelSection(const std::uint8_t* pixels, void** section, std::uint32_t* offset);

}  // namespace plotvane
