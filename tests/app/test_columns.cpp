// SPDX-License-Identifier: MIT
// --columns through the whole command: what is drawn, warned about and reported.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cli_test_support.h"
#include "command.h"

namespace plotvane::cli {
namespace {

using testing_support::Outcome;
using testing_support::ReadFile;
using testing_support::RunInProcess;
using test_support::ScratchDir;
using testing_support::WriteFile;

// Runs the whole command with --columns and checks the three places where a selection shows: the
// bytes of the picture, the column count in warnings and the column numbers in errors. Each test
// writes its tables into its own ScratchDir, so the tests do not depend on one another's files.
TEST(Columns, ChosenColumnsDrawWhatATableOfThemAloneDraws) {
  ScratchDir dir;
  WriteFile(dir.File("report.csv"), "day,north,date,south\nMon,4,2024-01-01,7\nTue,5,2024-01-02,3\n");
  WriteFile(dir.File("plain.csv"), "7,4\n3,5\n");
  // 4,2 takes south before north, so the rows become 7,4 and 3,5 as in plain.csv. The text in day
  // and date must not be read as numbers, or the run would fail.
  const Outcome chosen = RunInProcess({"-q", "--columns", "4,2", dir.File("report.csv"), "-o", dir.File("chosen.bmp")});
  ASSERT_EQ(chosen.status, kExitWritten) << chosen.err;
  EXPECT_EQ(chosen.err, "");
  ASSERT_EQ(RunInProcess({"-q", dir.File("plain.csv"), "-o", dir.File("plain.bmp")}).status, kExitWritten);
  EXPECT_EQ(ReadFile(dir.File("chosen.bmp")), ReadFile(dir.File("plain.bmp")));
}

TEST(Columns, WarningsCountTheChosenColumns) {
  ScratchDir dir;
  WriteFile(dir.File("wide.csv"), "1,2,3,4,5,6\n");
  const Outcome four = RunInProcess({"-q", "--columns", "1-4", dir.File("wide.csv"), "-o", dir.File("a.bmp")});
  EXPECT_EQ(four.status, kExitWritten);
  EXPECT_EQ(four.err, "plotvane: warning: the table has 4 columns; an overlap chart draws only the first 3\n");
  // 4- leaves columns 4, 5 and 6, which an overlap chart can all draw, so there is no warning
  // although the file has six columns.
  const Outcome three = RunInProcess({"-q", "--columns", "4-", dir.File("wide.csv"), "-o", dir.File("b.bmp")});
  EXPECT_EQ(three.status, kExitWritten);
  EXPECT_EQ(three.err, "");
}

TEST(Columns, ErrorsNameTheFilesColumnAndAColumnNoRowHas) {
  ScratchDir dir;
  WriteFile(dir.File("t.csv"), "a,b,c\n1,x,y\n");
  // The bad cell is the second one chosen but the third in the file, and the message must say 3.
  const Outcome text = RunInProcess({"--columns", "1,3", dir.File("t.csv"), "-o", dir.File("a.bmp")});
  EXPECT_EQ(text.status, kExitUsage);
  EXPECT_EQ(text.err, "plotvane: error: " + (dir.File("t.csv")) + ", line 2, column 3: 'y' is not a number\n");
  WriteFile(dir.File("t.csv"), "a,b,c\n1,2,3\n");
  const Outcome far = RunInProcess({"--columns", "2-9", dir.File("t.csv"), "-o", dir.File("a.bmp")});
  EXPECT_EQ(far.status, kExitUsage);
  EXPECT_EQ(far.err, "plotvane: error: " + (dir.File("t.csv")) + ": no column 9 (--columns): the widest row has 3 cells\n");
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"t.csv"}));
}

}  // namespace
}  // namespace plotvane::cli
