// --columns through the whole command: what is drawn, warned about and reported.
#include <gtest/gtest.h>

#include <string>

#include "cli_test_support.h"
#include "command.h"

namespace plotvane::cli {
namespace {

using testing_support::Outcome;
using testing_support::ReadFile;
using testing_support::RunInProcess;
using testing_support::TempDir;
using testing_support::WriteFile;

// Runs the command in this process on small tables and checks what --columns changes: the picture,
// the column count in warnings and the column named in errors. Each test writes its CSV before the
// run that reads it, then compares exit status and messages exactly.
TEST(Columns, ChosenColumnsDrawWhatATableOfThemAloneDraws) {
  TempDir dir;
  WriteFile(dir / "report.csv", "day,north,date,south\nMon,4,2024-01-01,7\nTue,5,2024-01-02,3\n");
  WriteFile(dir / "plain.csv", "7,4\n3,5\n");
  // Cells are taken in the order typed: 4,2 turns the data rows into 7,4 and 3,5, the contents of
  // plain.csv.
  const Outcome chosen = RunInProcess({"-q", "--columns", "4,2", dir / "report.csv", "-o", dir / "chosen.bmp"});
  ASSERT_EQ(chosen.status, kExitWritten) << chosen.err;
  EXPECT_EQ(chosen.err, "");
  ASSERT_EQ(RunInProcess({"-q", dir / "plain.csv", "-o", dir / "plain.bmp"}).status, kExitWritten);
  EXPECT_EQ(ReadFile(dir / "chosen.bmp"), ReadFile(dir / "plain.bmp"));
}

TEST(Columns, WarningsCountTheChosenColumns) {
  TempDir dir;
  WriteFile(dir / "wide.csv", "1,2,3,4,5,6\n");
  const Outcome four = RunInProcess({"-q", "--columns", "1-4", dir / "wide.csv", "-o", dir / "a.bmp"});
  EXPECT_EQ(four.status, kExitWritten);
  EXPECT_EQ(four.err, "plotvane: warning: the table has 4 columns; an overlap chart draws only the first 3\n");
  // The open range 4- picks columns 4, 5 and 6, just the three an overlap chart draws.
  const Outcome three = RunInProcess({"-q", "--columns", "4-", dir / "wide.csv", "-o", dir / "b.bmp"});
  EXPECT_EQ(three.status, kExitWritten);
  EXPECT_EQ(three.err, "");
}

TEST(Columns, ErrorsNameTheFilesColumnAndAColumnNoRowHas) {
  TempDir dir;
  WriteFile(dir / "t.csv", "a,b,c\n1,x,y\n");
  // 'y' is the second chosen cell but is reported by its place in the file, column 3.
  const Outcome text = RunInProcess({"--columns", "1,3", dir / "t.csv", "-o", dir / "a.bmp"});
  EXPECT_EQ(text.status, kExitUsage);
  EXPECT_EQ(text.err, "plotvane: error: " + (dir / "t.csv") + ", line 2, column 3: 'y' is not a number\n");
  WriteFile(dir / "t.csv", "a,b,c\n1,2,3\n");
  // The message names the range's end, 9, not 4, the first column missing.
  const Outcome far = RunInProcess({"--columns", "2-9", dir / "t.csv", "-o", dir / "a.bmp"});
  EXPECT_EQ(far.status, kExitUsage);
  EXPECT_EQ(far.err, "plotvane: error: " + (dir / "t.csv") + ": no column 9 (--columns): the widest row has 3 cells\n");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"t.csv"}));
}

}  // namespace
}  // namespace plotvane::cli
