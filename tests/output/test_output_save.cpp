// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "hooks/scripted_hooks.h"
#include "framework/file.h"
#include "gdi/gdi.h"
#include "gdi/system_bitmap.h"
#include "framework/global_memory.h"
#include "gdi/screen.h"
#include "support/test_files.h"

namespace plotvane {
namespace {

using test_support::ReadBmp;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

// Contents planted at the target path before a save that should fail. Reading the same three bytes
// back afterwards shows that the failed save neither truncated nor replaced the file that was
// there.
const std::vector<std::uint8_t> kOld = {'o', 'l', 'd'};

// Records the steps SaveBitmap runs, with the surface each one is given.
class RecordingChart : public CChart {
 public:
  struct Step {
    std::string name;
    CDC* dc;
    int width;
    int height;
    int bitCount;
  };
  // Steps in call order. Nothing clears the list, so a chart used for two saves would hold both
  // sequences.
  std::vector<Step> steps;

  // Layout takes no surface, so its entry carries a null dc and zero sizes. It still runs the real
  // layout and passes on its result, unlike the drawing overrides, which only record.
  bool Layout() override {
    steps.push_back({"Layout", nullptr, 0, 0, 0});
    return CChart::Layout();
  }
  bool DrawBackground(CDC* dc) override { return Record("DrawBackground", dc); }
  bool DrawTitle(CDC* dc) override { return Record("DrawTitle", dc); }
  bool DrawGrid(CDC* dc) override { return Record("DrawGrid", dc); }
  bool DrawZeroLine(CDC* dc) override { return Record("DrawZeroLine", dc); }
  bool DrawAllSeries(CDC* dc) override { return Record("DrawAllSeries", dc); }
  bool DrawAxes(CDC* dc) override { return Record("DrawAxes", dc); }
  bool DrawYLabels(CDC* dc) override { return Record("DrawYLabels", dc); }
  bool DrawXLabels(CDC* dc) override { return Record("DrawXLabels", dc); }
  // The base DrawGrid and DrawAllSeries never run here, because their overrides only record. An
  // entry from this method, DrawVGrid or DrawSeries would therefore mean that SaveBitmap had
  // called it directly, and it would show up as an extra name in the expected sequence.
  bool DrawHGrid(CDC* dc) override { return Record("DrawHGrid", dc); }
  bool DrawVGrid(CDC* dc) override { return Record("DrawVGrid", dc); }
  bool DrawSeries(CDC* dc, CChartSeries*, int) override { return Record("DrawSeries", dc); }

 private:
  bool Record(const char* name, CDC* dc) {
    // The size and depth are read while the step runs, since the surface need not outlive
    // SaveBitmap. A null dc, or one without a bitmap, is recorded as zeros instead of being
    // dereferenced.
    const CBitmap* bitmap = dc != nullptr ? dc->GetCurrentBitmap() : nullptr;
    steps.push_back({name, dc, bitmap ? bitmap->Width() : 0, bitmap ? bitmap->Height() : 0,
                     bitmap ? bitmap->BitsPixel() : 0});
    // Every recorded drawing step reports false, yet the sequence test expects the save to succeed
    // with all the steps present. That pins down that a step's false result neither stops the
    // sequence nor fails the save.
    return false;
  }
};

// Gives each test a scripted screen, a scratch directory and a chart ready to save. Member order
// matters: m_target is built from m_dir, so m_dir has to be declared first.
class SaveBitmapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // At 24 bits a row is 200 * 3 = 600 bytes, so this chart's file has 54 + 600 * 100 = 60054
    // bytes. The replacement and failed-write tests rely on that total, so changing these bounds
    // means changing their numbers.
    m_chart.SetBounds(0, 0, 200, 100);
    m_chart.AddSeriesValue(0, 3.0);
  }

  // The 24-bit screen a system without a display has, whatever this system's is.
  ScriptedScreen m_screen{DeviceFormat{}};
  ScratchDir m_dir;
  std::string m_target = m_dir.File("chart.bmp");
  CChart m_chart;
};

TEST_F(SaveBitmapTest, WritesATrueColourPictureOfTheImageSize) {
  const struct {
    int right, bottom;
    // Bytes per row after padding to a multiple of four: 321 pixels need 963 bytes and take 964,
    // while 200 pixels need exactly 600.
    std::uint32_t stride;
  } cases[] = {{200, 100, 600}, {321, 123, 964}, {150, 80, 600}};
  for (const auto& c : cases) {
    CChart chart;
    chart.SetBounds(0, 0, c.right, c.bottom);
    ASSERT_TRUE(chart.SaveBitmap(m_target.c_str())) << c.right;
    EXPECT_EQ(chart.GetSaveFailure(), SaveFailure::kNone);
    const auto file = ReadBmp(m_target);
    ASSERT_TRUE(file) << c.right;
    // Pictures have a minimum of 200 by 100. The 150 by 80 case comes out at that size, which is
    // why its stride is 600 and not 452.
    const int width = std::max(c.right, 200);
    const int height = std::max(c.bottom, 100);
    EXPECT_EQ(file->width, width);
    EXPECT_EQ(file->height, height);
    EXPECT_EQ(file->bitCount, 24u);
    EXPECT_EQ(file->offBits, 54u);
    EXPECT_EQ(file->Stride(), c.stride);
    EXPECT_EQ(file->fileSize, 54 + c.stride * static_cast<std::uint32_t>(height));
    EXPECT_EQ(file->bytes.size(), file->fileSize);
  }
}

TEST_F(SaveBitmapTest, AnImageAwayFromTheOriginIsSizedByItsEdges) {
  CChart chart;
  // The arguments run top, left, right, bottom. The width is 250 - 30 = 220 and the height 140 -
  // 20 = 120, both above the minimum, so the differences show unchanged.
  chart.SetBounds(20, 30, 250, 140);  // top 20, left 30
  ASSERT_TRUE(chart.SaveBitmap(m_target.c_str()));
  const auto file = ReadBmp(m_target);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->width, 220);
  EXPECT_EQ(file->height, 120);
}

TEST_F(SaveBitmapTest, RunsTheRenderSequenceInOrderOnOneSurface) {
  RecordingChart chart;
  chart.SetBounds(0, 0, 300, 150);
  ASSERT_TRUE(chart.SaveBitmap(m_target.c_str()));
  const std::vector<std::string> expected = {
      "Layout",        "DrawBackground", "DrawTitle",   "DrawGrid",   "DrawZeroLine",
      "DrawAllSeries", "DrawAxes",       "DrawYLabels", "DrawXLabels"};
  std::vector<std::string> names;
  for (const auto& step : chart.steps) names.push_back(step.name);
  EXPECT_EQ(names, expected);
  // With only Layout recorded, the loop below would run zero times and check nothing.
  ASSERT_GT(chart.steps.size(), 1u);
  // Starts at 1 because step 0 is Layout, which has no surface. Each later step is compared with
  // the first drawing step's dc, so switching surfaces midway would be caught.
  for (std::size_t i = 1; i < chart.steps.size(); ++i) {
    const auto& step = chart.steps[i];
    EXPECT_EQ(step.dc, chart.steps[1].dc) << step.name;
    EXPECT_EQ(step.width, 300) << step.name;
    EXPECT_EQ(step.height, 150) << step.name;
    EXPECT_EQ(step.bitCount, 24) << step.name;
  }
}

TEST_F(SaveBitmapTest, ThirtyTwoBitScreenGivesRowsOf800Bytes) {
  // Takes the place of the fixture's 24-bit screen for this test. The saved depth follows the
  // screen: 200 * 4 = 800 bytes a row, with no padding needed and no colour table.
  ScriptedScreen screen(DeviceFormat{1, 32, false});
  ASSERT_TRUE(m_chart.SaveBitmap(m_target.c_str()));
  const auto file = ReadBmp(m_target);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->bitCount, 32u);
  EXPECT_EQ(file->offBits, 54u);
  EXPECT_EQ(file->Stride(), 800u);
  EXPECT_EQ(file->fileSize, 54u + 800 * 100);
  EXPECT_TRUE(file->table.empty());
}

// A screen the raster does not draw and no system draws either: refused before
// anything is drawn, and an existing file keeps its bytes; drawing into it would give
// a picture of text alone. Where the format is the Windows display's own (the suites
// run on 16- and 8-bit screens too), GDI draws it and the picture is written.
TEST_F(SaveBitmapTest, ScreenFormatsTheLibraryCannotDrawAreRefused) {
  const struct {
    const char* name;
    DeviceFormat format;
  } cases[] = {
      {"16 bits", DeviceFormat{1, 16, false}}, {"15 bits", DeviceFormat{1, 15, false}},
      {"8-bit palette", DeviceFormat{1, 8, true}}, {"8 bits", DeviceFormat{1, 8, false}},
      {"4-bit palette", DeviceFormat{1, 4, true}}, {"4 planes", DeviceFormat{4, 1, true}},
      {"1 bit", DeviceFormat{1, 1, true}},         {"24-bit palette", DeviceFormat{1, 24, true}},
  };
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  for (const auto& c : cases) {
    // Rewritten on every pass, because a format the system does draw replaces the file with a
    // picture.
    WriteBytes(m_target, old);
    ScriptedScreen screen(c.format);
    CChart chart;
    chart.SetBounds(0, 0, 201, 100);
    chart.AddSeriesValue(0, 3.0);
    if (SystemDraws(c.format)) {
      EXPECT_TRUE(chart.SaveBitmap(m_target.c_str())) << c.name;
      const auto file = ReadBmp(m_target);
      ASSERT_TRUE(file) << c.name;
      // The file's depth is planes times bits per plane, so the format with 4 planes of 1 bit
      // gives 4.
      EXPECT_EQ(file->bitCount, c.format.planes * c.format.bitsPixel) << c.name;
      continue;
    }
    EXPECT_FALSE(chart.SaveBitmap(m_target.c_str())) << c.name;
    EXPECT_EQ(chart.GetSaveFailure(), SaveFailure::kScreenDepth) << c.name;
    EXPECT_EQ(ReadBytes(m_target), old) << c.name;
    // One entry means that only the target is there, with no temporary file left beside it.
    EXPECT_EQ(m_dir.Entries().size(), 1u) << c.name;
  }
}

TEST_F(SaveBitmapTest, PictureTooLargeForTheFormatIsRefusedBeforeAllocating) {
  const struct {
    // The last case has edges that are harmless by themselves, but 40000 * 3 * 40000 is
    // 4,800,000,000 bytes, more than a 32-bit size field can hold.
    int right, bottom;
  } cases[] = {{INT_MAX, INT_MAX}, {INT_MAX, 101}, {40000, 40000}};
  for (const auto& c : cases) {
    CChart chart;
    chart.SetBounds(0, 0, c.right, c.bottom);
    // Lets 100 allocations succeed, so a failure here cannot come from running out of memory. The
    // script serves as a counter, and zero calls shows that the size check comes first.
    ScriptedAllocationFailure script(100);
    EXPECT_FALSE(chart.SaveBitmap(m_target.c_str())) << c.right << " x " << c.bottom;
    EXPECT_EQ(chart.GetSaveFailure(), SaveFailure::kImageSize);
    EXPECT_EQ(script.Calls(), 0u);
  }
  EXPECT_TRUE(m_dir.Entries().empty());
}

TEST_F(SaveBitmapTest, AnImageWithItsEdgesCrossedIsRefused) {
  CChart chart;
  // The width would be 300 - 500 = -200. It is refused and not raised to the 200-pixel minimum, as
  // a merely small image would be.
  chart.SetBounds(0, 500, 300, 100);  // left 500 beyond right 300
  EXPECT_FALSE(chart.SaveBitmap(m_target.c_str()));
  EXPECT_EQ(chart.GetSaveFailure(), SaveFailure::kImageSize);
  EXPECT_TRUE(m_dir.Entries().empty());
}

TEST_F(SaveBitmapTest, NoMemoryForThePackedBitmap) {
  WriteBytes(m_target, kOld);
  // The number of allocations that succeed before one fails: 0 fails the first and 1 fails the
  // second, so both failure points have to clean up and report the same reason.
  for (unsigned successes : {0u, 1u}) {
    ScriptedAllocationFailure script(successes);
    EXPECT_FALSE(m_chart.SaveBitmap(m_target.c_str()));
    EXPECT_EQ(m_chart.GetSaveFailure(), SaveFailure::kNoMemory);
  }
  EXPECT_EQ(ReadBytes(m_target), kOld);
  EXPECT_EQ(m_dir.Entries(), std::set<std::string>{"chart.bmp"});
}

TEST_F(SaveBitmapTest, ReplacesAnExistingFile) {
  WriteBytes(m_target, kOld);
  ASSERT_TRUE(m_chart.SaveBitmap(m_target.c_str()));
  const auto file = ReadBmp(m_target);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->fileSize, 60054u);
  EXPECT_EQ(m_dir.Entries(), std::set<std::string>{"chart.bmp"});
}

TEST_F(SaveBitmapTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  const struct {
    const char* name;
    // How many bytes are accepted before writing fails. The headers take 14 and 40 bytes, so 5
    // stops in the first and 30 in the second; 60053 is one short of the whole file. UINT64_MAX is
    // never reached, leaving the finishing step as the only failure.
    std::uint64_t bytes;
    bool finish;
  } cases[] = {
      {"in the file header", 5, false},
      {"in the info header", 30, false},
      {"in the rows", 30000, false},
      {"at the last byte", 60053, false},
      {"while finishing", UINT64_MAX, true},
  };
  for (const auto& c : cases) {
    WriteBytes(m_target, kOld);
    ScriptedWriteFailure script(c.bytes, 28, c.finish);
    // A write error leaves SaveBitmap as an exception, not as a false result, and the failure
    // reason must already be set by then. The same chart is saved again on each pass, so a failed
    // save must also leave it usable.
    EXPECT_THROW(m_chart.SaveBitmap(m_target.c_str()), CFileException) << c.name;
    EXPECT_EQ(m_chart.GetSaveFailure(), SaveFailure::kWriteFile) << c.name;
    EXPECT_EQ(ReadBytes(m_target), kOld) << c.name;
    EXPECT_EQ(m_dir.Entries(), std::set<std::string>{"chart.bmp"}) << c.name;
  }
}

TEST_F(SaveBitmapTest, PathsThatCannotBeCreatedLeaveNoFile) {
  std::filesystem::create_directory(m_dir.Path() / "sub");
  // Two paths lack a parent directory, which SaveBitmap must not create, and one names an existing
  // directory. All three return false without throwing.
  for (const std::string& path : {m_dir.File("missing/chart.bmp"), m_dir.File("sub"),
                                  m_dir.File("missing/deeper/chart.bmp")}) {
    EXPECT_FALSE(m_chart.SaveBitmap(path.c_str())) << path;
    EXPECT_EQ(m_chart.GetSaveFailure(), SaveFailure::kCreateFile) << path;
  }
  EXPECT_EQ(m_dir.Entries(), std::set<std::string>{"sub"});
  EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path() / "sub"));
}

// A path that cannot be written costs no drawing: it is refused before the first step.
TEST_F(SaveBitmapTest, APathThatCannotBeWrittenIsRefusedBeforeAnythingIsDrawn) {
  RecordingChart chart;
  chart.SetBounds(0, 0, 200, 100);
  EXPECT_FALSE(chart.SaveBitmap(m_dir.File("missing/chart.bmp").c_str()));
  EXPECT_EQ(chart.GetSaveFailure(), SaveFailure::kCreateFile);
  // Not even Layout may have run, so the path is tried before the whole sequence.
  EXPECT_TRUE(chart.steps.empty());
  EXPECT_TRUE(m_dir.Entries().empty());
}

TEST_F(SaveBitmapTest, PathLongerThan264Characters) {
  // Each name stays below the usual 255-character limit for a single component; only the full path
  // is long, with 200 + 200 + 104 characters before the scratch directory and separators are
  // added.
  std::filesystem::path deep = m_dir.Path() / std::string(200, 'd') / std::string(200, 'e');
  std::filesystem::create_directories(deep);
  const std::string path = (deep / (std::string(100, 'f') + ".bmp")).string();
  ASSERT_GT(path.size(), 500u);
  ASSERT_TRUE(m_chart.SaveBitmap(path.c_str()));
  EXPECT_TRUE(ReadBmp(path));
}

TEST_F(SaveBitmapTest, SuccessClearsAnEarlierFailure) {
  EXPECT_FALSE(m_chart.SaveBitmap(m_dir.File("missing/chart.bmp").c_str()));
  EXPECT_EQ(m_chart.GetSaveFailure(), SaveFailure::kCreateFile);
  // The same chart is used for both saves, since the failure reason is kept in the chart and has
  // to be reset by the second one.
  EXPECT_TRUE(m_chart.SaveBitmap(m_target.c_str()));
  EXPECT_EQ(m_chart.GetSaveFailure(), SaveFailure::kNone);
}

// The capture and the writer are reached through the table of operations.
class RefusingChart : public CChart {
 public:
  bool refuseCapture = false;
  bool refuseWrite = false;
  HGLOBAL CaptureDib(CBitmap* bitmap, std::uint32_t compression, CPalette* palette) override {
    // A null block stands for a failed capture, which SaveBitmap reports as kNoMemory before any
    // file appears.
    return refuseCapture ? nullptr : CChart::CaptureDib(bitmap, compression, palette);
  }
  bool WriteBmpFile(HGLOBAL block, CFile& file) override {
    // When refusing, the short circuit skips the base writer, so nothing reaches the file and no
    // exception is thrown.
    return !refuseWrite && CChart::WriteBmpFile(block, file);
  }
};

TEST_F(SaveBitmapTest, NoCaptureMeansNoFile) {
  RefusingChart chart;
  chart.SetBounds(0, 0, 200, 100);
  chart.refuseCapture = true;
  EXPECT_FALSE(chart.SaveBitmap(m_target.c_str()));
  EXPECT_EQ(chart.GetSaveFailure(), SaveFailure::kNoMemory);
  EXPECT_TRUE(m_dir.Entries().empty());
}

TEST_F(SaveBitmapTest, AWriterThatRefusesItsBlockLeavesTheOldFile) {
  // A writer's refusal is a failure: an empty file must never replace a picture.
  WriteBytes(m_target, kOld);
  RefusingChart chart;
  chart.SetBounds(0, 0, 200, 100);
  chart.refuseWrite = true;
  // A refusal comes back as false, whereas a failing file throws CFileException; both leave
  // kWriteFile as the reason.
  EXPECT_FALSE(chart.SaveBitmap(m_target.c_str()));
  EXPECT_EQ(chart.GetSaveFailure(), SaveFailure::kWriteFile);
  EXPECT_EQ(ReadBytes(m_target), kOld);
  EXPECT_EQ(m_dir.Entries(), std::set<std::string>{"chart.bmp"});
}

}  // namespace
}  // namespace plotvane
