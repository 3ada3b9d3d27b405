// SPDX-License-Identifier: MIT
// The core's internal entry: a chart drawn from ChartToBmp's arguments and handed to a
// target in memory, the same picture ChartToBmp writes, with the same order of steps
// and the same results.
#include <filesystem>
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "entry/draw_chart.h"
#include "hooks/scripted_hooks.h"
#include "framework/file.h"
#include "framework/global_memory.h"
#include "gdi/screen.h"
#include "plotvane/plotvane.h"
#include "support/test_files.h"

namespace plotvane {
namespace {

using test_support::ReadBytes;
using test_support::ScratchDir;

// Records what the entry asks of it, keeps the BMP file the picture makes, and fails
// where it is told to.
class RecordingTarget : public CPictureTarget {
 public:
  enum class Fault { kNone, kRefuseOpen, kRefuseTake, kThrowFile, kThrowMemory };
  explicit RecordingTarget(Fault fault = Fault::kNone) : m_fault(fault) {}

  bool Open() override {
    ++opened;
    return m_fault != Fault::kRefuseOpen;
  }
  bool Take(CChart& chart, HGLOBAL dib) override {
    ++taken;
    if (m_fault == Fault::kThrowFile) throw CFileException(CFileException::diskFull, 28, "");
    if (m_fault == Fault::kThrowMemory) throw std::bad_alloc();
    if (m_fault == Fault::kRefuseTake) return false;
    const CGlobalLock lock(dib);
    const std::optional<BmpLayout> layout = chart.LayOutBmpFile(std::span(lock.Data(), lock.Size()));
    if (!layout) return false;
    file.assign(layout->fileHeader.begin(), layout->fileHeader.end());
    file.insert(file.end(), lock.Data(), lock.Data() + layout->dibBytes);
    return true;
  }

  int opened = 0;
  int taken = 0;
  std::vector<std::uint8_t> file;

 private:
  Fault m_fault;
};

struct Call {
  std::vector<double> data = {12, 9.5, 3, 15, 11, -4, 9, 10.5, 6, 14, PLOTVANE_MISSING_VALUE, 5, 2};
  std::vector<std::uint32_t> colors = {0x00FFFFFF, 0x00B07848, 0x0030A0F0, 0x003030C0};
  OutputArgs output{nullptr, 480, 320};
  GridSize grid{4, 3};
  ChartArgs args{PLOTVANE_TYPE_OVERLAP, "Température °C", 1, 5, "Month", "k$", 1, 5, PLOTVANE_MARKER_DIAMOND};

  std::int32_t Draw(CPictureTarget& target) const {
    return DrawChart(data.data(), colors.data(), output, grid, args, target);
  }
  std::int32_t Save(const std::string& path) {
    output.path = path.c_str();
    const std::int32_t result = ChartToBmp(data.data(), colors.data(), &output, &grid, &args);
    output.path = nullptr;
    return result;
  }
};

// Byte for byte what ChartToBmp writes, for every type and for the screens that change
// the packed bitmap's layout (32 bits a pixel; a palette and its colour table).
TEST(DrawChart, HandsBackThePictureChartToBmpWrites) {
  const DeviceFormat screens[] = {DeviceFormat{}, DeviceFormat{1, 32, false}, DeviceFormat{1, 8, true}};
  for (const DeviceFormat& format : screens) {
    ScriptedScreen screen(format);
    for (const int type : {PLOTVANE_TYPE_OVERLAP, PLOTVANE_TYPE_SIDE_BY_SIDE, PLOTVANE_TYPE_STACKED}) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", " << format.bitsPixel << " bits");
      ScratchDir dir;
      Call call;
      call.args.type = type;
      RecordingTarget target;
      // A palette screen is drawn where the system's own drawing can (Windows) and
      // refused elsewhere: either way both entries agree.
      const std::int32_t drawn = call.Draw(target);
      ASSERT_EQ(call.Save(dir.File("chart.bmp")), drawn);
      if (!format.palette) {
        ASSERT_EQ(drawn, PLOTVANE_OK);
      }
      if (drawn != PLOTVANE_OK) {
        EXPECT_EQ(drawn, PLOTVANE_E_SCREEN_DEPTH);
        EXPECT_EQ(target.taken, 0);
        EXPECT_FALSE(std::filesystem::exists(dir.File("chart.bmp")));
        continue;
      }
      EXPECT_EQ(target.opened, 1);
      EXPECT_EQ(target.taken, 1);
      EXPECT_EQ(target.file, ReadBytes(dir.File("chart.bmp")));
    }
  }
}

// The target is opened once the surface is had and before anything is drawn, and is
// handed the picture only when it is whole; each failure is ChartToBmp's result.
TEST(DrawChart, TheTargetsStepsAndEveryResult) {
  using Fault = RecordingTarget::Fault;
  const struct {
    const char* name;
    Fault fault;
    std::int32_t width;
    int rows;
    int cols;
    std::optional<unsigned> allocations;  // GlobalAlloc calls that succeed
    std::int32_t result;
    int opened;
    int taken;
  } cases[] = {
      {"written", Fault::kNone, 480, 4, 3, std::nullopt, PLOTVANE_OK, 1, 1},
      {"bad shape", Fault::kNone, 480, 4, 0, std::nullopt, PLOTVANE_E_ARGUMENT, 0, 0},
      {"too wide for a BMP", Fault::kNone, 0x7FFFFFFF, 4, 3, std::nullopt, PLOTVANE_E_IMAGE_SIZE, 0, 0},
      {"target refuses to open", Fault::kRefuseOpen, 480, 4, 3, std::nullopt, PLOTVANE_E_CREATE_FILE, 1, 0},
      {"no packed bitmap", Fault::kNone, 480, 4, 3, 0u, PLOTVANE_E_NO_MEMORY, 1, 0},
      {"target refuses the picture", Fault::kRefuseTake, 480, 4, 3, std::nullopt, PLOTVANE_E_WRITE_FILE, 1, 1},
      {"target's write fails", Fault::kThrowFile, 480, 4, 3, std::nullopt, PLOTVANE_E_WRITE_FILE, 1, 1},
      {"target runs out of memory", Fault::kThrowMemory, 480, 4, 3, std::nullopt, PLOTVANE_E_NO_MEMORY, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call call;
    call.output.width = c.width;
    call.grid = GridSize{c.rows, c.cols};
    RecordingTarget target(c.fault);
    std::optional<ScriptedAllocationFailure> script;
    if (c.allocations) script.emplace(*c.allocations);
    EXPECT_EQ(call.Draw(target), c.result);
    EXPECT_EQ(target.opened, c.opened);
    EXPECT_EQ(target.taken, c.taken);
  }
}

}  // namespace
}  // namespace plotvane
