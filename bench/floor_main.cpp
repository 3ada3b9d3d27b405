// SPDX-License-Identifier: MIT
// plotvane_floor WIDTH HEIGHT FILE: the floor as a program of its own, to time whole
// processes against the plotvane command.
#include <cstdio>
#include <cstdlib>

#include "floor.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: plotvane_floor WIDTH HEIGHT FILE\n", stderr);
    return 2;
  }
  const long width = std::strtol(argv[1], nullptr, 10);
  const long height = std::strtol(argv[2], nullptr, 10);
  if (width <= 0 || height <= 0 || width > 100000 || height > 100000) {
    std::fputs("plotvane_floor: the size must be 1 to 100000 pixels a side\n", stderr);
    return 2;
  }
  return plotvane::bench::WriteFloorBmp(argv[3], static_cast<int>(width), static_cast<int>(height)) ? 0 : 1;
}
