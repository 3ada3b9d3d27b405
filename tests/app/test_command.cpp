// SPDX-License-Identifier: MIT
// The command run in this process: messages, exit statuses and the files it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "command.h"
#include "options.h"
#include "text/text_encoding.h"
#include "plotvane/plotvane.h"
#include "plotvane_version.h"

namespace plotvane::cli {
namespace {

using testing_support::Exists;
using testing_support::Picture;
using testing_support::ReadBmp24;
using testing_support::ReadFile;
using testing_support::ReadPng;
using test_support::ScratchDir;
using testing_support::WriteFile;

using testing_support::Outcome;

// Runs the command in-process and compares its exit status, both output streams and the files it
// leaves with exact expectations. Fixture tests start from a scratch directory holding data.csv, a
// header and two rows of three numbers, which SetUp writes before the test body runs. Tables of
// cases feed parameterised suites derived from the fixture; their texts use '@' as a placeholder,
// which Substitute fills in once the scratch directory's path is known. Refused runs are checked
// for leaving nothing behind, and successful ones against the picture's size, pixels or bytes.
class Command : public testing::Test {
 protected:
  void SetUp() override { WriteFile(dir.File("data.csv"), "a,b,c\n10,5,3\n20,8,-4\n"); }

  // The terminal flag is passed on as it is. It stays false except in the NoInputFromATerminal
  // case, where an absent input has to be an error and not a wait for standard input.
  Outcome Run(const std::vector<std::string>& args, bool terminal = false) {
    return testing_support::RunInProcess(args, terminal);
  }

  std::string Data() const { return dir.File("data.csv"); }

  // GoogleTest builds a new fixture object for each test and each parameter, so every run gets its
  // own directory and a picture left by one test cannot satisfy another.
  ScratchDir dir;
};

// Ends the messages about a wrong call. A table that cannot be opened or parsed is reported
// without it, so the cases for those leave it out.
const std::string kTryHelp = "Try 'plotvane --help' for more information.\n";

TEST_F(Command, HelpAndVersionGoToStandardOutput) {
  Outcome help = Run({"--help"});
  EXPECT_EQ(help.status, kExitWritten);
  EXPECT_EQ(help.out, HelpText());
  EXPECT_EQ(help.err, "");
  Outcome version = Run({"-V"});
  EXPECT_EQ(version.status, kExitWritten);
  EXPECT_EQ(version.out, "plotvane " + std::string(kVersion) + "\n" + std::string(kFileDescription) + "\n");
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the data file
  std::string err;                // "@" stands for the data file
  // Last and defaulted, so that a case which does not need a terminal can stop after err.
  bool terminal = false;
  // GoogleTest finds PrintTo by argument-dependent lookup and uses it to show the parameter in its
  // output; without it the struct would be printed as raw bytes.
  friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class CommandUsage : public Command, public testing::WithParamInterface<UsageCase> {};

std::string Substitute(std::string text, const std::string& data) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + data.size())) {
    text.replace(at, 1, data);
  }
  return text;
}

TEST_P(CommandUsage, ExitsWithTwoAndWritesNothing) {
  const UsageCase& c = GetParam();
  // The case's own arguments follow this -o. In UnsupportedFormat they bring a second one,
  // chart.jpg, and the expected message shows that the later one counts.
  std::vector<std::string> args = {"-o", dir.File("out.bmp")};
  for (const std::string& a : c.args) args.push_back(Substitute(a, Data()));
  Outcome outcome = Run(args, c.terminal);
  EXPECT_EQ(outcome.status, kExitUsage);
  EXPECT_EQ(outcome.err, Substitute(c.err, Data()));
  EXPECT_EQ(outcome.out, "");
  // An output name was given in a valid form, so a run that went on to draw in spite of the error
  // would be seen here.
  EXPECT_FALSE(Exists(dir.File("out.bmp")));
}

// Three kinds of failure are covered: options that do not parse, no input at all, and an input
// that cannot be opened. "@.none" is the data file's path with .none added, a name that SetUp does
// not create.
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

TEST_P(CommandCsv, NamesFileLineAndColumn) {
  WriteFile(dir.File("bad.csv"), GetParam().csv);
  Outcome outcome = Run({dir.File("bad.csv"), "-o", dir.File("out.png")});
  EXPECT_EQ(outcome.status, kExitUsage);
  EXPECT_EQ(outcome.err, "plotvane: error: " + (dir.File("bad.csv")) + GetParam().err + "\n");
  // Comparing the whole directory finds a stray temporary file as well as an out.png that should
  // not be there.
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"bad.csv", "data.csv"}));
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
  Outcome outcome = Run({Data(), "-o", dir.File("out.bmp")});
  ASSERT_EQ(outcome.status, kExitWritten) << outcome.err;
  // The header is not counted: data.csv has three lines and two rows. 640x480 and overlap are what
  // a run gets without -s and -t.
  EXPECT_EQ(outcome.out, "wrote " + (dir.File("out.bmp")) + ": 640x480 overlap chart of 2 rows x 3 columns\n");
  EXPECT_EQ(outcome.err, "");
  Picture picture;
  ASSERT_TRUE(ReadBmp24(dir.File("out.bmp"), picture));
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 480);
}

TEST_F(Command, QuietSaysNothing) {
  Outcome outcome = Run({"-q", Data(), "-o", dir.File("out.bmp")});
  ASSERT_EQ(outcome.status, kExitWritten) << outcome.err;
  EXPECT_EQ(outcome.out, "");
}

TEST_F(Command, SmallSizesAreRaisedAndReportedAsWritten) {
  // Both sides are raised, 150 to 200 and 80 to 100. The summary has to give the size in the file
  // and not the one asked for, so the picture is read back to compare.
  Outcome outcome = Run({Data(), "-s", "150x80", "-t", "side", "-o", dir.File("out.bmp")});
  ASSERT_EQ(outcome.status, kExitWritten) << outcome.err;
  EXPECT_EQ(outcome.out, "wrote " + (dir.File("out.bmp")) + ": 200x100 side-by-side chart of 2 rows x 3 columns\n");
  Picture picture;
  ASSERT_TRUE(ReadBmp24(dir.File("out.bmp"), picture));
  EXPECT_EQ(picture.width, 200);
  EXPECT_EQ(picture.height, 100);
}

TEST_F(Command, PngHasTheBmpPixelsAndNoTemporariesRemain) {
  ASSERT_EQ(Run({Data(), "--title", "T", "-o", dir.File("out.bmp")}).status, kExitWritten);
  // The extension is in capitals on purpose: no --format is given, so the name alone must select
  // PNG, and ReadPng below would fail on a BMP.
  Outcome outcome = Run({Data(), "--title", "T", "-o", dir.File("out.PNG")});
  ASSERT_EQ(outcome.status, kExitWritten) << outcome.err;
  Picture bmp, png;
  ASSERT_TRUE(ReadBmp24(dir.File("out.bmp"), bmp));
  ASSERT_TRUE(ReadPng(dir.File("out.PNG"), png));
  EXPECT_EQ(png.width, bmp.width);
  EXPECT_EQ(png.height, bmp.height);
  // EXPECT_TRUE on the comparison keeps a failure short; EXPECT_EQ would print the contents of
  // both pixel buffers.
  EXPECT_TRUE(png.rgb == bmp.rgb);
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"data.csv", "out.PNG", "out.bmp"}));
}

TEST_F(Command, WarningsDoNotStopTheChart) {
  // One table causes both warnings: its second row has one cell of four, and four columns are one
  // more than an overlap chart draws. The -q that silences the summary must not silence these, and
  // the padding warning comes first.
  WriteFile(dir.File("wide.csv"), "1,2,3,4\n5\n");
  Outcome outcome = Run({dir.File("wide.csv"), "-q", "-o", dir.File("out.bmp")});
  EXPECT_EQ(outcome.status, kExitWritten);
  EXPECT_EQ(outcome.err,
            "plotvane: warning: 1 row is shorter than the longest (4 cells) and is padded with missing values\n"
            "plotvane: warning: the table has 4 columns; an overlap chart draws only the first 3\n");
}

TEST_F(Command, PaddedRowsAreCounted) {
  // Two of the four rows are short. Three cells are missing in all (two after the 4, one after
  // 5,6), so the expected 2 shows that rows are counted and not cells.
  WriteFile(dir.File("ragged.csv"), "1,2,3\n4\n5,6\n7,8,9\n");
  Outcome outcome = Run({dir.File("ragged.csv"), "-q", "-o", dir.File("out.bmp")});
  EXPECT_EQ(outcome.status, kExitWritten);
  EXPECT_EQ(outcome.err,
            "plotvane: warning: 2 rows are shorter than the longest (3 cells) and are padded with missing values\n");
}

// Each message names its code, so that the library's documentation can be looked up,
// and no two codes read alike.
TEST(CommandResults, EveryResultCodeInWords) {
  std::set<std::string> messages;
  // 42 and -7 stand beside the library's constants because a result without a name of its own must
  // also give a message that contains its number.
  for (std::int32_t code : {PLOTVANE_OK, PLOTVANE_E_ARGUMENT, PLOTVANE_E_IMAGE_SIZE, PLOTVANE_E_NO_MEMORY,
                            PLOTVANE_E_CREATE_FILE, PLOTVANE_E_WRITE_FILE, PLOTVANE_E_SCREEN_DEPTH,
                            42, -7}) {
    const std::string message = DescribeResult(code);
    EXPECT_NE(message.find("result " + std::to_string(code)), std::string::npos) << message;
    // insert reports false in second when the text is already in the set, which is how two codes
    // with the same words are found.
    EXPECT_TRUE(messages.insert(message).second) << "said twice: " << message;
  }
}

TEST_F(Command, StackedWarnsAboutColumnsPastTheTenth) {
  WriteFile(dir.File("wide.csv"), "1,1,1,1,1,1,1,1,1,1,1,1\n");
  Outcome outcome = Run({dir.File("wide.csv"), "-q", "-t", "stacked", "-o", dir.File("out.bmp")});
  EXPECT_EQ(outcome.status, kExitWritten);
  EXPECT_EQ(outcome.err, "plotvane: warning: the table has 12 columns; columns past the tenth are not drawn\n");
}

// Only the columns a chart draws are kept from a wide table: its picture is the one of
// those columns alone, and its messages still count every column.
TEST_F(Command, ColumnsNoChartDrawsChangeNoPixel) {
  // Columns 11 and 12 hold 90, -80, 70 and -60 while the others stay between 1 and 10. If the
  // scale took them in, the bars would change height and the pictures would differ. The NA in the
  // third column takes a missing value through both runs as well.
  WriteFile(dir.File("wide.csv"), "1,2,3,4,5,6,7,8,9,10,90,-80\n5,4,NA,2,1,2,3,4,5,6,70,-60\n");
  for (const char* type : {"overlap", "side", "stacked"}) {
    const Outcome whole = Run({dir.File("wide.csv"), "-t", type, "-o", dir.File("whole.bmp")});
    ASSERT_EQ(whole.status, kExitWritten) << whole.err;
    // The summary and the warning must count the 12 columns read, not the columns kept or drawn.
    EXPECT_NE(whole.out.find(" chart of 2 rows x 12 columns\n"), std::string::npos) << whole.out;
    EXPECT_NE(whole.err.find("the table has 12 columns"), std::string::npos) << whole.err;
    // Only the selection differs between the two runs: 1-10 names exactly the columns a wide table
    // keeps. For the overlap chart both runs still hold more columns than are drawn.
    const Outcome drawn = Run({dir.File("wide.csv"), "-t", type, "--columns", "1-10", "-o", dir.File("drawn.bmp")});
    ASSERT_EQ(drawn.status, kExitWritten) << drawn.err;
    EXPECT_TRUE(ReadFile(dir.File("whole.bmp")) == ReadFile(dir.File("drawn.bmp"))) << type;
  }
}

// A chart written over the table it is drawn from would destroy the data: by the same
// name or any other that leads to the file, it is refused and nothing is written.
struct OwnTableCase {
  const char* name;
  // A case that needs no preparation uses "true", a command that does nothing and succeeds.
  const char* setUp;   // shell commands run in the test's directory
  std::string output;  // "@" stands for the test directory
  std::string err;     // after "plotvane: error: "; "@" as in output
  friend void PrintTo(const OwnTableCase& c, std::ostream* os) { *os << c.name; }
};

class CommandOverItsTable : public Command, public testing::WithParamInterface<OwnTableCase> {};

TEST_P(CommandOverItsTable, IsRefused) {
  const OwnTableCase& c = GetParam();
  // The && stops the commands from running elsewhere if cd fails, and the single quotes keep a
  // path with spaces in one piece. A failed command ends the test here, since without its link or
  // directory the case would test something else.
  ASSERT_EQ(std::system(("cd '" + dir.Path().string() + "' && " + c.setUp).c_str()), 0);
  // Taken after setUp, so that the links and directories it makes belong to the expected contents.
  const std::set<std::string> before = dir.Entries();
  const std::string table = ReadFile(Data());
  const Outcome outcome = Run({Data(), "-o", Substitute(c.output, dir.Path().string())});
  EXPECT_EQ(outcome.status, kExitUsage);
  EXPECT_EQ(outcome.err, "plotvane: error: " + Substitute(c.err, dir.Path().string()) + "\n" + kTryHelp);
  EXPECT_EQ(outcome.out, "");
  // The refusal has to come before the output is opened for writing, because opening it with
  // truncation would already have emptied the table.
  EXPECT_EQ(ReadFile(Data()), table);
  EXPECT_EQ(dir.Entries(), before);
}

// Comparing the text of the two paths finds only the first case. Resolving "..", symbolic links
// and linked directories still misses the hard link, which is a full name of the same inode, so
// the files' identity must be compared. The message adds the second name only where it differs
// from the table's. Outputs ending in .csv get this refusal and not the one about unsupported
// formats, so this check has precedence.
INSTANTIATE_TEST_SUITE_P(
    Command, CommandOverItsTable,
    testing::Values(
        OwnTableCase{"ItsOwnName", "true", "@/data.csv", "the chart would be written over its own table '@/data.csv'"},
        OwnTableCase{"AnotherPathToIt", "mkdir sub", "@/sub/../data.csv",
                     "the chart would be written over its own table '@/data.csv' ('@/sub/../data.csv' is that file)"},
        OwnTableCase{"AHardLink", "ln data.csv hard.bmp", "@/hard.bmp",
                     "the chart would be written over its own table '@/data.csv' ('@/hard.bmp' is that file)"},
        OwnTableCase{"ASymbolicLinkAsAPng", "ln -s data.csv link.png", "@/link.png",
                     "the chart would be written over its own table '@/data.csv' ('@/link.png' is that file)"},
        OwnTableCase{"ThroughALinkedDirectory", "ln -s . here", "@/here/data.csv",
                     "the chart would be written over its own table '@/data.csv' ('@/here/data.csv' is that "
                     "file)"}),
    testing_support::CaseName());

// File names come from anywhere: in every message, of one chart or a batch, on
// standard error or in the summary, the bytes a terminal could act on are shown as '?'.
struct NameCase {
  const char* name;
  std::vector<std::string> files;  // made in the test's directory with the data's table
  std::vector<std::string> args;   // "@" stands for the test directory
  // Given as plain numbers: 0 for a written picture, 1 for one that could not be written, 2 for a
  // wrong call or a bad table.
  int status;
  std::string err;  // "@" as in args
  std::string out;  // how standard output starts; "@" as in args
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class CommandNames : public Command, public testing::WithParamInterface<NameCase> {};

TEST_P(CommandNames, ShowNoControlBytes) {
  const NameCase& c = GetParam();
  for (const std::string& file : c.files) WriteFile(dir.File(file), file.ends_with(".bad") ? "1,x\n" : "1,2\n");
  const std::string at = dir.Path().string();
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(Substitute(a, at));
  const Outcome outcome = Run(args);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.err, Substitute(c.err, at));
  // Only the start is compared, because the summary of a batch goes on after "in " with text that
  // the cases do not spell out.
  EXPECT_TRUE(outcome.out.starts_with(Substitute(c.out, at))) << outcome.out;
  // Nothing but line ends, printable ASCII and whole UTF-8 characters past the C1
  // controls reaches the terminal.
  for (const std::string* text : {&outcome.out, &outcome.err}) {
    // The loop header has no step, since the offset moves on by the length of the character just
    // examined.
    for (std::size_t offset = 0; offset < text->size();) {
      // Where char is signed, bytes from 0x80 up would be negative and would pass for ASCII in the
      // comparison with 0x80.
      const auto b = static_cast<unsigned char>((*text)[offset]);
      char32_t character = 0;
      const std::size_t length = b < 0x80 ? 1 : plotvane::Utf8Sequence(*text, offset, &character);
      // The bytes C2 9B decode to U+009B, a C1 control below 0xA0, and fail; C3 A9 decodes to
      // U+00E9 and passes. DEL, 0x7F, fails through the upper bound. A byte that starts no valid
      // sequence has length 0 and fails too.
      EXPECT_TRUE(b == '\n' || (b >= 0x20 && b < 0x7F) || (length > 1 && character >= 0xA0))
          << "byte " << int{b} << " offset " << offset << " in " << *text;
      // After a length of 0 the loop still moves by one byte, or it would never end.
      offset += length == 0 ? 1 : length;
    }
  }
}

// A control byte becomes one '?', and so does a whole sequence that is not shown: E2 80 AE, C2 9B
// and FF are three, two and one bytes, and give "a?b?c?". The printable rest of an escape stays,
// so "\x1b[31m" reads "?[31m". Some literals are split in two because a hex escape takes in every
// hex digit after it, such as the 'e' of "es.csv". The batch cases with one failing table still
// write the other chart and exit with 2.
INSTANTIATE_TEST_SUITE_P(
    Command, CommandNames,
    testing::Values(
        NameCase{"AnInputThatIsMissing", {}, {"@/bad\nname\x1b[31m.csv", "-o", "@/x.bmp"}, 2,
                 "plotvane: error: cannot open '@/bad?name?[31m.csv': No such file or directory\n", ""},
        NameCase{"AnInputWithABadCell", {"t\x1b]0;x\a.bad"}, {"@/t\x1b]0;x\a.bad", "-o", "@/x.bmp"}, 2,
                 "plotvane: error: @/t?]0;x?.bad, line 1, column 2: 'x' is not a number\n", ""},
        NameCase{"TheWrittenPicture", {"data"}, {"@/data", "-o", "@/o\tu\x9bt.bmp"}, 0, "",
                 "wrote @/o?u?t.bmp: 640x480 overlap chart of 1 row x 2 columns\n"},
        NameCase{"AUtf8NameShowsAsItself", {"donn\xC3\xA9" "es.csv"}, {"@/donn\xC3\xA9" "es.csv", "-o", "@/caf\xC3\xA9.bmp"},
                 0, "", "wrote @/caf\xC3\xA9.bmp: 640x480 overlap chart of 1 row x 2 columns\n"},
        // A direction override, a C1 control written in UTF-8 and a byte of no UTF-8.
        NameCase{"MarksThatMoveTheTextShowAsOne", {"data"}, {"@/data", "-o", "@/a\xE2\x80\xAE" "b\xC2\x9B" "c\xFF.bmp"},
                 0, "", "wrote @/a?b?c?.bmp: 640x480 overlap chart of 1 row x 2 columns\n"},
        NameCase{"APictureThatCannotBeWritten", {"data"}, {"@/data", "-o", "@/no\rdir/x.bmp"}, 1,
                 "plotvane: error: cannot write '@/no?dir/x.bmp': the file could not be created (result 4, create "
                 "file): directory '@/no?dir' does not exist\n",
                 ""},
        NameCase{"AnUnknownOption", {}, {"--\x1b[2J"}, 2,
                 "plotvane: error: unknown option '--?[2J'\n" + kTryHelp, ""},
        NameCase{"ABatchWithAMissingTable", {"data.csv"}, {"--output-dir", "@/o", "@/data.csv", "@/bad\nname\x1b[31m.csv"},
                 2, "plotvane: error: cannot open '@/bad?name?[31m.csv': No such file or directory\n",
                 "wrote 1 of 2 charts to @/o/ in "},
        NameCase{"ABatchWithABadCell", {"a.csv", "b\x1b.bad"}, {"--output-dir", "@/o\x07", "@/a.csv", "@/b\x1b.bad"}, 2,
                 "plotvane: error: @/b?.bad, line 1, column 2: 'x' is not a number\n", "wrote 1 of 2 charts to @/o?/ in "},
        NameCase{"ABatchOfOneStemTwice", {}, {"--output-dir", "@/o", "@/a\x1b.csv", "@/a\x1b.tsv"}, 2,
                 "plotvane: error: '@/a?.csv' and '@/a?.tsv' would both be drawn into '@/o/a?.bmp'\n" + kTryHelp, ""},
        NameCase{"ABatchOverItsTable", {"a\n.bmp"}, {"--output-dir", "@", "@/a\n.bmp"}, 2,
                 "plotvane: error: the chart of '@/a?.bmp' would be written over the table '@/a?.bmp' ('@/a?.bmp')\n" +
                     kTryHelp,
                 ""},
        NameCase{"ABatchDirectoryInTheWay", {"data.csv"}, {"--output-dir", "@/data.csv/\x1b", "@/data.csv"}, 1,
                 "plotvane: error: cannot create the directory '@/data.csv/?': Not a directory\n", ""}),
    testing_support::CaseName());

struct WriteFailureCase {
  const char* name;
  // A name that starts with '/' is used as it stands, without directory or extension, which is how
  // the device is reached.
  std::string output;  // relative to the test directory, without the extension
  std::string why;     // after "cannot write '<output>': "; "@" stands for the test directory, "%" for the output
  friend void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.name; }
};

class CommandWriteFailure : public Command, public testing::WithParamInterface<WriteFailureCase> {};

// Both formats are written through the same file layer and fail alike.
TEST_P(CommandWriteFailure, ExitsWithOneAndLeavesNothing) {
  const WriteFailureCase& c = GetParam();
  // Both directories are made for every case and before the snapshot, so that "taken" is blocked
  // whichever extension the loop adds.
  ASSERT_EQ(::mkdir((dir.File("taken.png")).c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir.File("taken.bmp")).c_str(), 0755), 0);
  std::set<std::string> before = dir.Entries();
  for (const char* extension : {".bmp", ".png"}) {
    const std::string output = c.output.starts_with("/") ? c.output : dir.File(c.output + extension);
    // extension + 1 skips the dot, turning ".bmp" into "bmp". The format has to be named because
    // /dev/full has no extension to tell it from.
    Outcome outcome = Run({Data(), "-o", output, "--format", extension + 1});
    EXPECT_EQ(outcome.status, kExitNotWritten) << extension;
    std::string why = Substitute(c.why, dir.Path().string());
    // '%' cannot be filled in before the loop, as the output changes with the extension: "taken"
    // ends as taken.bmp in the first pass and as taken.png in the second.
    if (const std::size_t at = why.find('%'); at != std::string::npos) why.replace(at, 1, output);
    EXPECT_EQ(outcome.err, "plotvane: error: cannot write '" + output + "': " + why + "\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(dir.Entries(), before);
  }
}

// The first two cases fail when the file is created, result 4. /dev/full opens normally and
// refuses the data with ENOSPC, so it reaches the later failure, result 5. A missing directory is
// named as the reason, which tells the user more than the failed creation alone.
INSTANTIATE_TEST_SUITE_P(
    Command, CommandWriteFailure,
    testing::Values(
        WriteFailureCase{"InAMissingDirectory", "none/out",
                         "the file could not be created (result 4, create file): directory '@/none' does not exist"},
        WriteFailureCase{"OntoADirectory", "taken",
                         "the file could not be created (result 4, create file): '%' is a directory"},
        // A full device: the system's reason is given.
        WriteFailureCase{"FullDevice", "/dev/full",
                         "writing the file failed (result 5, write file): No space left on device"}),
    testing_support::CaseName());

TEST_F(Command, TooLargeAPictureKeepsTheOldFile) {
  // The targets exist beforehand, because the rule tested is that a run which cannot produce a
  // picture leaves the previous one untouched.
  WriteFile(dir.File("out.bmp"), "old");
  WriteFile(dir.File("out.png"), "old");
  struct Case {
    const char* name;
    std::string size;
    std::string why;
  };
  // 100000x100000 pixels at three bytes each are 30,000,000,000 bytes, far past the 4,294,967,295
  // that the 32-bit size field of a BMP can state. 40000x30000 is 1,200,000,000 pixels, over the
  // PNG limit of 1,073,741,824 although each side is well under 1,000,000; as a BMP it would take
  // about 3.6 billion bytes and still fit, which is why the message offers one.
  for (const Case& c : {Case{"out.bmp", "100000x100000", "the picture is too large for a BMP file (result 2, image size)"},
                        // Refused before drawing: a PNG writer takes less than a BMP file holds.
                        Case{"out.png", "40000x30000",
                             "a PNG holds at most 1000000 pixels a side and 1073741824 pixels in all, not "
                             "40000x30000 (a smaller --size, or a BMP, can be written)"}}) {
    Outcome outcome = Run({Data(), "-s", c.size, "-o", dir.File(c.name)});
    EXPECT_EQ(outcome.status, kExitNotWritten) << c.name;
    EXPECT_EQ(outcome.err, "plotvane: error: cannot write '" + (dir.File(c.name)) + "': " + c.why + "\n");
    EXPECT_EQ(ReadFile(dir.File(c.name)), "old");
  }
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"data.csv", "out.bmp", "out.png"}));
}

// "-o -" writes the bytes the file would hold to standard output, in either format,
// and no summary.
TEST_F(Command, DashWritesThePictureToStandardOutput) {
  for (const char* format : {"bmp", "png"}) {
    const std::string file = dir.File(std::string("file.") + format);
    ASSERT_EQ(Run({Data(), "-o", file}).status, kExitWritten);
    std::vector<std::string> args = {Data(), "-o", "-"};
    // "-" has no extension, and without --format the stream is a BMP, so only the PNG pass adds
    // the option.
    if (std::string(format) == "png") args.insert(args.end(), {"--format", "png"});
    Outcome outcome = Run(args);
    ASSERT_EQ(outcome.status, kExitWritten) << outcome.err;
    // Equality with the whole file also shows that no text was mixed into the picture's bytes.
    EXPECT_TRUE(outcome.out == ReadFile(file)) << format;
    EXPECT_EQ(outcome.err, "");
  }
}

TEST_F(Command, FormatOverridesTheName) {
  // The name ends in .img, which would not select a format by itself, and the value is in capitals
  // to show that its case does not matter.
  Outcome outcome = Run({Data(), "--format", "PNG", "-o", dir.File("chart.img")});
  ASSERT_EQ(outcome.status, kExitWritten) << outcome.err;
  Picture picture;
  EXPECT_TRUE(ReadPng(dir.File("chart.img"), picture));
  EXPECT_EQ(Run({Data(), "--format", "gif", "-o", dir.File("x")}).err,
            "plotvane: error: option '--format' expects bmp or png, not 'gif'\n" + kTryHelp);
}

// What the file layer does with an existing target, for both formats alike: the
// library's own rules, not a copy of them.
struct TargetCase {
  const char* name;
  std::function<void(const std::string& path)> make;  // makes the target before the run
  // Receives the bytes the same command wrote to a fresh file, so a case can tell the new picture
  // from the old contents.
  std::function<void(const std::string& path, const std::string& picture)> check;
  bool needsRoot = false;
  friend void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }
};

class CommandTargets : public Command, public testing::WithParamInterface<TargetCase> {};

TEST_P(CommandTargets, FollowTheFileLayersRules) {
  // Only root may give a file to another user, so elsewhere chown would fail in the preparation
  // and say nothing about the command.
  if (GetParam().needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  for (const char* format : {"bmp", "png"}) {
    // Each format gets a new directory: mkdir and symlink in the cases would fail on names left by
    // the first pass.
    ScratchDir target;
    ASSERT_EQ(Run({Data(), "-q", "-o", target.File("expected"), "--format", format}).status, kExitWritten);
    const std::string picture = ReadFile(target.File("expected"));
    const std::string path = target.File("chart");
    GetParam().make(path);
    Outcome outcome = Run({Data(), "-q", "-o", path, "--format", format});
    ASSERT_EQ(outcome.status, kExitWritten) << format << ": " << outcome.err;
    GetParam().check(path, picture);
    // Temporary files are recognised by a leading dot. The full contents are not compared, because
    // the cases leave different entries, such as chart.d beside the link.
    for (const std::string& name : target.Entries()) {
      EXPECT_FALSE(name.starts_with(".")) << format << ": left behind: " << name;
    }
  }
}

// The keyword struct is needed in the return type, as stat alone names the function. With follow
// false, lstat describes a link itself and not its target. EXPECT is used because ASSERT can only
// return from a void function; after a failure the caller gets a zeroed struct.
struct stat StatOf(const std::string& path, bool follow = true) {
  struct stat info {};
  EXPECT_EQ(follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info), 0) << path;
  return info;
}

INSTANTIATE_TEST_SUITE_P(
    Command, CommandTargets,
    testing::Values(
        TargetCase{"AReplacedFileKeepsItsMode",
                   [](const std::string& path) {
                     // chmod then sets exactly 0640 whatever the umask is. A file newly created
                     // with the usual umask of 022 would have 0644, so a lost mode shows.
                     WriteFile(path, "old");
                     ::chmod(path.c_str(), 0640);
                   },
                   [](const std::string& path, const std::string& picture) {
                     EXPECT_TRUE(ReadFile(path) == picture);
                     // The mask drops the file type bits of st_mode and keeps the permissions with
                     // the setuid, setgid and sticky bits.
                     EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
                   }},
        TargetCase{"ALinkKeepsPointingAtTheNewPicture",
                   [](const std::string& path) {
                     ::mkdir((path + ".d").c_str(), 0755);
                     WriteFile(path + ".d/real", "old");
                     // The link's text is relative and counts from the directory that holds the
                     // link, not from the process's working directory, so following it from the
                     // wrong place would miss chart.d/real.
                     ASSERT_EQ(::symlink("chart.d/real", path.c_str()), 0);
                   },
                   [](const std::string& path, const std::string& picture) {
                     EXPECT_TRUE(S_ISLNK(StatOf(path, false).st_mode));
                     EXPECT_TRUE(ReadFile(path + ".d/real") == picture);
                   }},
        TargetCase{"AReplacedFileKeepsItsOwner",
                   [](const std::string& path) {
                     WriteFile(path, "old");
                     ASSERT_EQ(::chown(path.c_str(), 1, 1), 0);  // daemon
                   },
                   [](const std::string& path, const std::string& picture) {
                     EXPECT_TRUE(ReadFile(path) == picture);
                     // This case runs as root, so a replacement that was not handed back to the
                     // old owner would show uid 0.
                     EXPECT_EQ(StatOf(path).st_uid, 1u);
                     EXPECT_EQ(StatOf(path).st_gid, 1u);
                   },
                   true}),
    testing_support::CaseName());

// A FIFO is written through, not replaced.
TEST_F(Command, AFifoIsWrittenDirectly) {
  for (const char* format : {"bmp", "png"}) {
    ScratchDir target;
    ASSERT_EQ(Run({Data(), "-q", "-o", target.File("expected"), "--format", format}).status, kExitWritten);
    ASSERT_EQ(::mkfifo((target.File("pipe")).c_str(), 0644), 0);
    std::string received;
    // Opening a FIFO to write waits until someone opens it to read, and the reverse, so the reader
    // needs a thread of its own started before the command runs.
    std::thread reader([&] { received = ReadFile(target.File("pipe")); });
    Outcome outcome = Run({Data(), "-q", "-o", target.File("pipe"), "--format", format});
    // The reader finishes when the writer closes its end. Only after the join may received be read
    // here without a data race.
    reader.join();
    EXPECT_EQ(outcome.status, kExitWritten) << outcome.err;
    EXPECT_TRUE(received == ReadFile(target.File("expected"))) << format;
    EXPECT_TRUE(S_ISFIFO(StatOf(target.File("pipe")).st_mode));
    // The exact set rules out a temporary file beside the pipe, and the type check above rules out
    // a rename over it.
    EXPECT_EQ(target.Entries(), (std::set<std::string>{"expected", "pipe"}));
  }
}

}  // namespace
}  // namespace plotvane::cli
