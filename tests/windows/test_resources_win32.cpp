// SPDX-License-Identifier: MIT
// No call leaves a Windows handle or GDI object behind, whichever way it ends: the
// pixel sections, the DIB sections over them, the fonts, the memory contexts and the
// files are all released.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "hooks/scripted_hooks.h"
#include "framework/file.h"
#include "plotvane/plotvane.h"
#include "support/test_files.h"
#include "os/win32.h"

namespace plotvane {
namespace {

std::int32_t Draw(const std::string& path) {
  const double data[] = {3, 5, -2, 4, 8, 1, 6, 2, 7, 4};
  const std::uint32_t colors[] = {0x00FFFFFF, 0x000000FF, 0x00FF0000, 0x0000FF00};
  const OutputArgs output{path.c_str(), 640, 480};
  const GridSize grid{3, 3};
  const ChartArgs chart{PLOTVANE_TYPE_OVERLAP, "Resources", 1, 4, "x", "y", 1, 5,
                        PLOTVANE_MARKER_CIRCLE};
  return ChartToBmp(data, colors, &output, &grid, &chart);
}

struct Counts {
  DWORD handles = 0;
  DWORD gdiObjects = 0;
  // The value a new handle gets: the lowest free entry of the handle table, which a
  // handle left open would hold. Wine reports no counts (0); this still tells.
  std::uintptr_t nextHandle = 0;
};

Counts Now() {
  Counts counts;
  ::GetProcessHandleCount(::GetCurrentProcess(), &counts.handles);
  counts.gdiObjects = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
  HANDLE probe = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  counts.nextHandle = reinterpret_cast<std::uintptr_t>(probe);
  ::CloseHandle(probe);
  return counts;
}

TEST(ResourcesWin32, NoHandleOrGdiObjectOutlivesAnyCall) {
  test_support::ScratchDir dir;
  const std::string path = dir.File("chart.bmp");
  // The first call may load what a process keeps for good (fonts of the system).
  ASSERT_EQ(Draw(path), PLOTVANE_OK);
  const Counts before = Now();
  for (int round = 0; round < 10; ++round) {
    EXPECT_EQ(Draw(path), PLOTVANE_OK);
    EXPECT_EQ(Draw(dir.File("missing\\chart.bmp")), PLOTVANE_E_CREATE_FILE);
    ScriptedWriteFailure full(1000, ENOSPC);
    EXPECT_EQ(Draw(path), PLOTVANE_E_WRITE_FILE);
  }
  const Counts after = Now();
  EXPECT_EQ(after.handles, before.handles);
  EXPECT_EQ(after.gdiObjects, before.gdiObjects);
  EXPECT_EQ(after.nextHandle, before.nextHandle);
}

}  // namespace
}  // namespace plotvane
