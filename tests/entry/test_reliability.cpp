// SPDX-License-Identifier: MIT
// What a call leaves behind in its host: no descriptor, no temporary file, whatever
// way it ended. (Memory is LeakSanitizer's, in the sanitizer build.)
#include <gtest/gtest.h>
#include <limits.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "hooks/scripted_hooks.h"
#include "framework/file.h"
#include "framework/global_memory.h"
#include "support/test_files.h"
#include "entry/test_reliability_support.h"

namespace plotvane {
namespace {

using reliability::ChartCall;
using reliability::FullChart;
using test_support::IsCompleteBmp;
using reliability::OpenDescriptors;
using reliability::PreviousPicture;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::TreeEntries;
using test_support::WriteBytes;

// One way a call can end.
struct Ending {
  // Serves as both the trace label and the stem of the picture's file name, so it must be unique
  // and valid in a file name. Two endings sharing a name would share one file, and a success would
  // replace the picture that a failure expects to find intact.
  const char* name;
  std::int32_t code;
  // Makes the call, writing to `path` or near it in `dir`.
  std::function<std::int32_t(const ScratchDir& dir, const std::string& path)> run;
  // Defaults to false, so the failing entries in the table can leave it out.
  bool writes = false;  // a successful call leaves its picture at `path`
};

// Builds the table afresh on each call. The helper lambdas return closures that outlive this
// function, so they capture their parameters by value; a reference would dangle once the table is
// returned.
std::vector<Ending> Endings() {
  const auto plain = [](std::int32_t type) {
    return [type](const ScratchDir&, const std::string& path) { return FullChart(type).Run(path); };
  };
  // A call with one record or pointer taken away.
  const auto without = [](int which) {
    // Fills the argument records by hand so that exactly one pointer is null per call: 0 to 4
    // select a parameter of ChartToBmp, while 5 keeps the output record but nulls the path inside
    // it.
    return [which](const ScratchDir&, const std::string& path) {
      const ChartCall call = FullChart();
      const OutputArgs output{which == 5 ? nullptr : path.c_str(), call.width, call.height};
      const GridSize grid{call.rows, call.cols};
      const ChartArgs args{call.type, nullptr, 1, 5, nullptr, nullptr, 0, 10, 0};
      return ChartToBmp(which == 0 ? nullptr : call.data.data(),
                        which == 1 ? nullptr : call.colors.data(), which == 2 ? nullptr : &output,
                        which == 3 ? nullptr : &grid, which == 4 ? nullptr : &args);
    };
  };
  // Changes only the claimed shape; the data and colours keep the size FullChart gave them. The
  // call therefore has to refuse the shape before it reads values by it.
  const auto shaped = [](std::int32_t rows, std::int32_t cols) {
    return [rows, cols](const ScratchDir&, const std::string& path) {
      ChartCall call = FullChart();
      call.rows = rows;
      call.cols = cols;
      return call.Run(path);
    };
  };
  const auto diskFull = [](std::uint64_t bytes, bool failFinish) {
    return [bytes, failFinish](const ScratchDir&, const std::string& path) {
      // Must be a named local: it stays alive until Run has returned, whereas an unnamed temporary
      // would be destroyed before the call began.
      ScriptedWriteFailure script(bytes, ENOSPC, failFinish);
      return FullChart().Run(path);
    };
  };
  const auto noMemory = [](unsigned successes) {
    return [successes](const ScratchDir&, const std::string& path) {
      ScriptedAllocationFailure script(successes);
      return FullChart().Run(path);
    };
  };
  // Two columns of this many rows make 4294967294 values, which no longer fits in a signed 32-bit
  // integer.
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  return {
      {"overlap", PLOTVANE_OK, plain(PLOTVANE_TYPE_OVERLAP), true},
      {"side_by_side", PLOTVANE_OK, plain(PLOTVANE_TYPE_SIDE_BY_SIDE), true},
      {"stacked", PLOTVANE_OK, plain(PLOTVANE_TYPE_STACKED), true},
      {"unknown_type", PLOTVANE_OK, plain(9), true},
      {"no_data", PLOTVANE_E_ARGUMENT, without(0)},
      {"no_colours", PLOTVANE_E_ARGUMENT, without(1)},
      {"no_output", PLOTVANE_E_ARGUMENT, without(2)},
      {"no_shape", PLOTVANE_E_ARGUMENT, without(3)},
      {"no_options", PLOTVANE_E_ARGUMENT, without(4)},
      {"no_path", PLOTVANE_E_ARGUMENT, without(5)},
      {"no_columns", PLOTVANE_E_ARGUMENT, shaped(3, 0)},
      {"negative_columns", PLOTVANE_E_ARGUMENT, shaped(3, -2)},
      {"too_many_values", PLOTVANE_E_ARGUMENT, shaped(kMax, 2)},
      {"picture_beyond_32_bits", PLOTVANE_E_IMAGE_SIZE,
       [](const ScratchDir&, const std::string& path) {
         ChartCall call = FullChart();
         call.width = kMax;
         call.height = kMax;
         return call.Run(path);
       }},
      {"no_memory_for_the_block", PLOTVANE_E_NO_MEMORY, noMemory(0)},
      {"no_memory_to_grow_the_block", PLOTVANE_E_NO_MEMORY, noMemory(1)},
      {"missing_directory", PLOTVANE_E_CREATE_FILE,
       [](const ScratchDir& dir, const std::string&) {
         return FullChart().Run(dir.File("missing/chart.bmp"));
       }},
      {"a_directory", PLOTVANE_E_CREATE_FILE,
       [](const ScratchDir& dir, const std::string&) {
         return FullChart().Run(dir.Path().string());
       }},
      {"name_too_long", PLOTVANE_E_CREATE_FILE,
       [](const ScratchDir& dir, const std::string&) {
         // One character past the longest file name the platform's header allows, so creating the
         // file fails although its directory exists.
         return FullChart().Run(dir.File(std::string(NAME_MAX + 1, 'n')));
       }},
      {"disk_full_at_once", PLOTVANE_E_WRITE_FILE, diskFull(0, false)},
      {"disk_full_in_the_rows", PLOTVANE_E_WRITE_FILE, diskFull(40000, false)},
      {"sync_fails", PLOTVANE_E_WRITE_FILE, diskFull(~std::uint64_t{0}, true)},
  };
}

TEST(Resources, NoDescriptorOrTemporaryFileOutlivesAnyCall) {
  ScratchDir dir;
  // The first call may set up what a process keeps for good (font configuration and
  // faces); that is not a leak of a call.
  ASSERT_EQ(FullChart().Run(dir.File("warm-up.bmp")), PLOTVANE_OK);
  // Removed because the tree is later compared with exactly the endings' own files.
  ASSERT_EQ(::unlink(dir.File("warm-up.bmp").c_str()), 0);
  // Taken after the warm-up and kept as the baseline for all rounds, so a descriptor left in any
  // round still shows.
  const auto descriptors = OpenDescriptors();

  std::set<std::string> expected;
  // Later rounds repeat the calls over what earlier ones left: successes overwrite their own
  // picture, failures must still find the one written in round 0.
  for (int round = 0; round < 3; ++round) {
    for (const Ending& ending : Endings()) {
      SCOPED_TRACE(ending.name);
      // Each call writes over an earlier picture of its own, which only a success may
      // replace.
      const std::string name = std::string(ending.name) + ".bmp";
      const std::string path = dir.File(name);
      if (round == 0) WriteBytes(path, PreviousPicture());
      // Expected for failures too, since their earlier picture stays. Rounds after the first
      // insert the same names, which leaves the set unchanged.
      expected.insert(name);
      EXPECT_EQ(ending.run(dir, path), ending.code);
      if (ending.writes) {
        EXPECT_TRUE(IsCompleteBmp(ReadBytes(path), 320, 240));
      } else {
        EXPECT_EQ(ReadBytes(path), PreviousPicture());
      }
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << "after round " << round;
    // Compares the whole directory, so a stray file under any name fails the test, as does a
    // missing picture.
    EXPECT_EQ(TreeEntries(dir.Path()), expected) << "after round " << round;
  }
}

}  // namespace
}  // namespace plotvane
