// SPDX-License-Identifier: MIT
// The hooks of the shipped library: nothing is ever scripted.
#include "os/hooks.h"

#include <cstdint>

namespace plotvane::hooks {

std::size_t WriteAllowance(std::size_t count, int* osError) {
  *osError = 0;
  return count;
}

std::size_t WriteProgress(std::size_t /*written*/) { return SIZE_MAX; }

int FinishFile() { return 0; }

bool AllocationAllowed() { return true; }

bool ScreenFormat(DeviceFormat* /*format*/) { return false; }

bool ColorAnswer(int* /*result*/, std::uint32_t* /*color*/) { return false; }

}  // namespace plotvane::hooks
