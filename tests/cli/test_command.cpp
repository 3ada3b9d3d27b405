// The command run in this process: messages, exit statuses and the files it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "command.h"
#include "options.h"
#include "plotvane/plotvane.h"

namespace plotvane::cli {
namespace {

using testing_support::Exists;
using testing_support::Picture;
using testing_support::ReadBmp24;
using testing_support::ReadFile;
using testing_support::ReadPng;
using testing_support::TempDir;
using testing_support::WriteFile;

using testing_support::Outcome;

// Drives the command through RunInProcess and compares exit status, printed text and the files
// left behind with exact expectations. SetUp puts a table of one header and two rows of three
// columns into the test's directory before the body runs, and the parameterised suites derive from
// the same fixture. Expected texts that contain a path are completed at run time, by joining or by
// Substitute, as the directory is not known earlier. Pictures are decoded again and judged by size
// and pixels.
class Command : public testing::Test {
 protected:
  void SetUp() override { WriteFile(dir / "data.csv", "a,b,c\n10,5,3\n20,8,-4\n"); }

  Outcome Run(const std::vector<std::string>& args, bool terminal = false) {
    return testing_support::RunInProcess(args, terminal);
  }

  std::string Data() const { return dir / "data.csv"; }

  // GoogleTest builds a new fixture object for every test, so names such as out.bmp can recur and
  // the directory listings hold only what that test made.
  TempDir dir;
};

// Ends errors about how the command was called. A missing input file or a bad table exits with the
// same status but without this line.
const std::string kTryHelp = "Try 'plotvane --help' for more information.\n";

TEST_F(Command, HelpAndVersionGoToStandardOutput) {
  Outcome help = Run({"--help"});
  EXPECT_EQ(help.status, kExitWritten);
  EXPECT_EQ(help.out, HelpText());
  EXPECT_EQ(help.err, "");
  Outcome version = Run({"-V"});
  EXPECT_EQ(version.status, kExitWritten);
  // Version and description are spelled out here, so a change to either fails this test until the
  // text follows.
  EXPECT_EQ(version.out, "plotvane 1.0.0.1\nInput Dataset Build Chart Save Bitmap File\n");
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the data file
  std::string err;                // "@" stands for the data file
  // Reaches RunInProcess as inputIsTerminal. Naming no input is an error only then; otherwise the
  // table is read from standard input.
  bool terminal = false;
  // GoogleTest finds this by argument-dependent lookup and shows the name for a case in place of
  // the raw bytes of the struct.
  friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class CommandUsage : public Command, public testing::WithParamInterface<UsageCase> {};

// Replaces each '@' in the text with the given path. The search resumes after the inserted path,
// so an '@' inside the path itself is not expanded again and the loop ends. With "/t/data.csv",
// "@.none" becomes "/t/data.csv.none" and the search goes on at index 11.
std::string Substitute(std::string text, const std::string& data) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + data.size())) {
    text.replace(at, 1, data);
  }
  return text;
}

TEST_P(CommandUsage, ExitsWithTwoAndWritesNothing) {
  const UsageCase& c = GetParam();
  // The default output comes first so that a case can add its own -o after it: UnsupportedFormat
  // does, and the error it expects names the later chart.jpg.
  std::vector<std::string> args = {"-o", dir / "out.bmp"};
  for (const std::string& a : c.args) args.push_back(Substitute(a, Data()));
  Outcome outcome = Run(args, c.terminal);
  EXPECT_EQ(outcome.status, kExitUsage);
  EXPECT_EQ(outcome.err, Substitute(c.err, Data()));
  EXPECT_EQ(outcome.out, "");
  EXPECT_FALSE(Exists(dir / "out.bmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Command, CommandUsage,
    testing::Values(
        UsageCase{"UnknownOption", {"--bogus", "@"}, "plotvane: error: unknown option '--bogus'\n" + kTryHelp},
        UsageCase{"BadValue", {"--grid", "x", "@"},
                  "plotvane: error: option '--grid' expects a whole number from 0 to 100, not 'x'\n" + kTryHelp},
        UsageCase{"NoInputFromATerminal", {},
                  "plotvane: error: no input: name a CSV file, or pipe one into standard input\n" + kTryHelp, true},
        UsageCase{"MissingInput", {"@.none"}, "plotvane: error: cannot open '@.none': No such file or directory\n"},
        UsageCase{"UnsupportedFormat", {"@", "-o", "chart.jpg"},
                  "plotvane: error: cannot write 'chart.jpg': only .bmp and .png pictures are written\n" + kTryHelp}),
    testing_support::CaseName());

struct CsvFailureCase {
  const char* name;
  std::string csv;
  std::string err;  // after "plotvane: error: <file>"
  friend void PrintTo(const CsvFailureCase& c, std::ostream* os) { *os << c.name; }
};

class CommandCsv : public Command, public testing::WithParamInterface<CsvFailureCase> {};

// Feeds one bad table to a run that asks for a PNG. The full listing at the end shows that neither
// the picture nor a temporary file remains.
TEST_P(CommandCsv, NamesFileLineAndColumn) {
  WriteFile(dir / "bad.csv", GetParam().csv);
  Outcome outcome = Run({dir / "bad.csv", "-o", dir / "out.png"});
  EXPECT_EQ(outcome.status, kExitUsage);
  EXPECT_EQ(outcome.err, "plotvane: error: " + (dir / "bad.csv") + GetParam().err + "\n");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bad.csv", "data.csv"}));
}

INSTANTIATE_TEST_SUITE_P(
    Command, CommandCsv,
    testing::Values(
        CsvFailureCase{"NotANumber", "a,b\n1,2\n3,x4\n", ", line 3, column 2: 'x4' is not a number"},
        CsvFailureCase{"LabelColumnGetsAHint", "month,sales\nJan,4\n",
                       ", line 2, column 1: 'Jan' is not a number (categories are numbered from --label-base; "
                       "leave the column of names out with --columns)"},
        CsvFailureCase{"NoRows", "a,b\n", ": no data rows after the header"}),
    testing_support::CaseName());

// ---- Runs that reach the library. ----

TEST_F(Command, WritesABmpAndSaysSo) {
  // Without -s the picture is 640x480, and the header is not counted among the 2 rows.
  Outcome outcome = Run({Data(), "-o", dir / "out.bmp"});
  ASSERT_EQ(outcome.status, kExitWritten) << outcome.err;
  EXPECT_EQ(outcome.out, "wrote " + (dir / "out.bmp") + ": 640x480 overlap chart of 2 rows x 3 columns\n");
  EXPECT_EQ(outcome.err, "");
  Picture picture;
  ASSERT_TRUE(ReadBmp24(dir / "out.bmp", picture));
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 480);
}

TEST_F(Command, QuietSaysNothing) {
  Outcome outcome = Run({"-q", Data(), "-o", dir / "out.bmp"});
  ASSERT_EQ(outcome.status, kExitWritten) << outcome.err;
  EXPECT_EQ(outcome.out, "");
}

TEST_F(Command, SmallSizesAreRaisedAndReportedAsWritten) {
  // Both sides lie below the minimum, so 150x80 becomes 200x100. The summary must give the raised
  // size, which the decoded file confirms.
  Outcome outcome = Run({Data(), "-s", "150x80", "-t", "side", "-o", dir / "out.bmp"});
  ASSERT_EQ(outcome.status, kExitWritten) << outcome.err;
  EXPECT_EQ(outcome.out, "wrote " + (dir / "out.bmp") + ": 200x100 side-by-side chart of 2 rows x 3 columns\n");
  Picture picture;
  ASSERT_TRUE(ReadBmp24(dir / "out.bmp", picture));
  EXPECT_EQ(picture.width, 200);
  EXPECT_EQ(picture.height, 100);
}

TEST_F(Command, PngHasTheBmpPixelsAndNoTemporariesRemain) {
  ASSERT_EQ(Run({Data(), "--title", "T", "-o", dir / "out.bmp"}).status, kExitWritten);
  // The upper-case extension must still select PNG. The title is drawn in both runs, so its text
  // is part of the pixel comparison.
  Outcome outcome = Run({Data(), "--title", "T", "-o", dir / "out.PNG"});
  ASSERT_EQ(outcome.status, kExitWritten) << outcome.err;
  Picture bmp, png;
  ASSERT_TRUE(ReadBmp24(dir / "out.bmp", bmp));
  ASSERT_TRUE(ReadPng(dir / "out.PNG", png));
  EXPECT_EQ(png.width, bmp.width);
  EXPECT_EQ(png.height, bmp.height);
  EXPECT_TRUE(png.rgb == bmp.rgb);
  // The names are listed in byte order, where 'P' sorts before 'b'.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"data.csv", "out.PNG", "out.bmp"}));
}

TEST_F(Command, WarningsDoNotStopTheChart) {
  // The second row lacks three of four cells and the table is one column too wide for an overlap
  // chart, so one run gives both warnings, padding first. -q does not silence them.
  WriteFile(dir / "wide.csv", "1,2,3,4\n5\n");
  Outcome outcome = Run({dir / "wide.csv", "-q", "-o", dir / "out.bmp"});
  EXPECT_EQ(outcome.status, kExitWritten);
  EXPECT_EQ(outcome.err,
            "plotvane: warning: 1 row is shorter than the longest (4 cells) and is padded with missing values\n"
            "plotvane: warning: the table has 4 columns; an overlap chart draws only the first 3\n");
}

TEST_F(Command, PaddedRowsAreCounted) {
  // The rows have 3, 1, 2 and 3 cells. Two are short, which also takes the plural wording.
  WriteFile(dir / "ragged.csv", "1,2,3\n4\n5,6\n7,8,9\n");
  Outcome outcome = Run({dir / "ragged.csv", "-q", "-o", dir / "out.bmp"});
  EXPECT_EQ(outcome.status, kExitWritten);
  EXPECT_EQ(outcome.err,
            "plotvane: warning: 2 rows are shorter than the longest (3 cells) and are padded with missing values\n");
}

// The numbers 0 to 5 are written out beside the constants, so renumbering a code shows up here. 42
// stands outside them and takes the fallback text.
TEST(CommandResults, EveryResultCodeInWords) {
  EXPECT_EQ(DescribeResult(PLOTVANE_OK), "written (result 0)");
  EXPECT_EQ(DescribeResult(PLOTVANE_E_ARGUMENT), "the library refused the data or settings (result 1, invalid argument)");
  EXPECT_EQ(DescribeResult(PLOTVANE_E_IMAGE_SIZE), "the picture is too large for a BMP file (result 2, image size)");
  EXPECT_EQ(DescribeResult(PLOTVANE_E_NO_MEMORY),
            "there is not enough memory for the picture (result 3, out of memory)");
  EXPECT_EQ(DescribeResult(PLOTVANE_E_CREATE_FILE), "the file could not be created (result 4, create file)");
  EXPECT_EQ(DescribeResult(PLOTVANE_E_WRITE_FILE), "writing the file failed (result 5, write file)");
  EXPECT_EQ(DescribeResult(42), "the library gave the unknown result 42");
}

TEST_F(Command, StackedWarnsAboutColumnsPastTheTenth) {
  // A first line made of numbers is data, not a header, so this is a table of one row. Its 12
  // columns pass the stacked chart's limit of ten.
  WriteFile(dir / "wide.csv", "1,1,1,1,1,1,1,1,1,1,1,1\n");
  Outcome outcome = Run({dir / "wide.csv", "-q", "-t", "stacked", "-o", dir / "out.bmp"});
  EXPECT_EQ(outcome.status, kExitWritten);
  EXPECT_EQ(outcome.err, "plotvane: warning: the table has 12 columns; columns past the tenth are not drawn\n");
}

struct WriteFailureCase {
  const char* name;
  std::string output;  // relative to the test directory
  std::string why;     // after "cannot write '<output>': "; "@" stands for the test directory
  friend void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.name; }
};

class CommandWriteFailure : public Command, public testing::WithParamInterface<WriteFailureCase> {};

TEST_P(CommandWriteFailure, ExitsWithOneAndLeavesNothing) {
  const WriteFailureCase& c = GetParam();
  // Directories hold the names two of the cases write to. That stops the write even for root, whom
  // permission bits would not stop.
  ASSERT_EQ(::mkdir((dir / "taken.png").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "taken.bmp").c_str(), 0755), 0);
  // Taken after the directories are made, so the later comparison detects only what the run itself
  // adds or removes.
  std::vector<std::string> before = dir.Entries();
  Outcome outcome = Run({Data(), "-o", dir / c.output});
  EXPECT_EQ(outcome.status, kExitNotWritten);
  EXPECT_EQ(outcome.err, "plotvane: error: cannot write '" + (dir / c.output) + "': " + Substitute(c.why, dir.path()) + "\n");
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(dir.Entries(), before);
}

// The two formats fail with different texts: a BMP reports result 4 in the words of
// DescribeResult, a PNG gives the reason without a result number.
INSTANTIATE_TEST_SUITE_P(
    Command, CommandWriteFailure,
    testing::Values(
        WriteFailureCase{"BmpInAMissingDirectory", "none/out.bmp",
                         "the file could not be created (result 4, create file): directory '@/none' does not exist"},
        WriteFailureCase{"BmpOntoADirectory", "taken.bmp",
                         "the file could not be created (result 4, create file): '@/taken.bmp' is a directory"},
        WriteFailureCase{"PngInAMissingDirectory", "none/out.png",
                         "cannot create a file in '@/none': No such file or directory"},
        WriteFailureCase{"PngOntoADirectory", "taken.png", "'@/taken.png' is a directory"}),
    testing_support::CaseName());

TEST_F(Command, TooLargeAPictureKeepsTheOldFile) {
  WriteFile(dir / "out.bmp", "old");
  WriteFile(dir / "out.png", "old");
  for (const char* name : {"out.bmp", "out.png"}) {
    // At 3 bytes a pixel this needs 30,000,000,000 bytes, far more than the 32-bit size field of a
    // BMP header can hold. The PNG run is refused with the same message.
    Outcome outcome = Run({Data(), "-s", "100000x100000", "-o", dir / name});
    EXPECT_EQ(outcome.status, kExitNotWritten) << name;
    EXPECT_EQ(outcome.err, "plotvane: error: cannot write '" + (dir / name) +
                               "': the picture is too large for a BMP file (result 2, image size)\n");
    // The size must be refused before the output is truncated or replaced, or the old contents
    // would be lost.
    EXPECT_EQ(ReadFile(dir / name), "old");
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"data.csv", "out.bmp", "out.png"}));
}

}  // namespace
}  // namespace plotvane::cli
