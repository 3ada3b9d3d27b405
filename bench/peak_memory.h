// SPDX-License-Identifier: MIT
// Peak memory of one ChartToBmp call, measured in a process of its own.
//
// The benchmark binary runs itself again with kChildFlag; that child builds the
// dataset, makes the one call and reports the high-water mark of its resident memory
// (VmHWM), so nothing the benchmarks did before can be counted.
#pragma once

#include <cstdint>
#include <optional>

namespace plotvane::bench {

inline constexpr const char* kChildFlag = "--plotvane-peak-memory-child";

struct PeakMemory {
  std::uint64_t startBytes = 0;  // resident when the child starts, before the data
  std::uint64_t peakBytes = 0;   // highest resident size, the data and the call included
};

// Runs the child for one configuration; nothing when it fails.
std::optional<PeakMemory> MeasurePeakMemory(int type, int width, int height, std::int64_t rows);

// The child's side: argv after kChildFlag is type, width, height, rows. Returns the
// process's exit status.
int RunPeakMemoryChild(int argc, char** argv);

}  // namespace plotvane::bench
