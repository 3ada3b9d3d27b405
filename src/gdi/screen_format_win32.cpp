// SPDX-License-Identifier: MIT
#include "gdi/screen.h"
#include "os/win32.h"

namespace plotvane {

// The screen's context is asked on every call: the display mode may change while the
// process runs. A process without a display (a service) draws at 24 bits.
DeviceFormat GetDisplayFormat() {
  HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return DeviceFormat{};
  DeviceFormat format;
  format.planes = static_cast<std::uint16_t>(::GetDeviceCaps(screen, PLANES));
  format.bitsPixel = static_cast<std::uint16_t>(::GetDeviceCaps(screen, BITSPIXEL));
  format.palette = (::GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0;
  ::ReleaseDC(nullptr, screen);
  if (format.planes == 0 || format.bitsPixel == 0) return DeviceFormat{};
  return format;
}

}  // namespace plotvane
