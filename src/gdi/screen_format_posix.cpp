// SPDX-License-Identifier: MIT
#include "gdi/screen.h"

namespace plotvane {

// No display is used here: pictures are drawn at 24 bits.
DeviceFormat GetDisplayFormat() { return DeviceFormat{}; }

}  // namespace plotvane
