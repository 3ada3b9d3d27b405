// SPDX-License-Identifier: MIT
// On Windows a bitmap's pixels lie in a memory section of their own, so that a DIB
// section made over the same memory lets GDI draw straight into them.
#pragma once

#include <cstdint>

namespace plotvane {

// The DIB section (an HBITMAP) over pixels from AllocatePixels, for a bitmap of
// width x height pixels of bitsPixel bits stored top row first. It is made on first
// use and lives as long as the pixels; null when GDI refuses it, or when an earlier
// request for the same pixels described another bitmap.
void* GetPixelBitmap(std::uint8_t* pixels, int width, int height, int bitsPixel);

}  // namespace plotvane
