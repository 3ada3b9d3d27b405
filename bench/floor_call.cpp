// SPDX-License-Identifier: MIT
// The floor as a plain C function, for callers through a foreign function interface
// (the Python benchmark calls it through ctypes, as the package calls its core).
#include "floor.h"

extern "C" __attribute__((visibility("default"))) int PlotvaneFloorBmp(const char* path, int width, int height,
                                                                       int how) {
  return plotvane::bench::WriteFloorBmp(path, width, height, static_cast<plotvane::bench::FloorWrite>(how)) ? 0 : 1;
}
