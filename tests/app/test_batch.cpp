// SPDX-License-Identifier: MIT
// Batches: many files drawn with the same options into DIR/STEM.EXT.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch.h"
#include "cli_test_support.h"
#include "command.h"

namespace plotvane::cli {
namespace {

using testing_support::Exists;
using testing_support::Outcome;
using testing_support::Picture;
using testing_support::ReadBmp24;
using testing_support::ReadFile;
using testing_support::ReadPng;
using testing_support::RunInProcess;
using test_support::ScratchDir;
using testing_support::WriteFile;

// Runs whole batches through RunInProcess and checks what they leave behind: exit status, the two
// output streams and the files on disk. The fixture lays out three good tables under in/ of a
// scratch directory and leaves out/ unmade, so a test can tell whether the run created it. Derived
// fixtures add a parameter, and their case tables write paths with the marks that Substitute
// expands, because the scratch path is known only at run time. Expected messages are compared in
// full wherever their text is fixed; the summary holds a running time, so it is matched by pattern
// or by its ends.
class Batch : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((dir.File("in")).c_str(), 0755), 0);
    // The three names exercise the naming of charts: a plain extension, a second dot that must
    // stay in the stem, and no extension at all. The tables also differ in shape (three, two and
    // one column), and the first has a negative value.
    WriteFile(dir.File("in/sales.csv"), "a,b,c\n10,5,3\n20,8,-4\n");
    WriteFile(dir.File("in/costs.v2.tsv"), "4\t9\n7\t2\n1\t1\n");
    WriteFile(dir.File("in/units"), "1\n2\n3\n4\n");
  }

  // The order matters: tests index into this list and expect messages in the same order.
  std::vector<std::string> Inputs() const {
    return {dir.File("in/sales.csv"), dir.File("in/costs.v2.tsv"), dir.File("in/units")};
  }

  // "@" stands for the input directory, "%" for the output directory.
  std::string Substitute(std::string text) const {
    // The character at the mark is read before replace() runs, so it still tells which directory
    // is meant. "@/units" becomes the path of in/ followed by "/units". The search goes on just
    // after the first inserted character and so passes over the inserted path as well, which
    // requires that the scratch path holds neither mark.
    for (std::size_t at = text.find_first_of("@%"); at != std::string::npos; at = text.find_first_of("@%", at + 1)) {
      text.replace(at, 1, text[at] == '@' ? dir.File("in") : dir.File("out"));
    }
    return text;
  }

  ScratchDir dir;
};

// Only the last dot of the last path component starts an extension, and a leading dot does not, so
// ".hidden" stays whole. An empty stem means that the path names no file; the NoFileName case
// below shows a batch refusing such an argument.
TEST(BatchStem, IsTheFileNameWithoutItsLastExtension) {
  EXPECT_EQ(BatchStem("a/b/sales.csv"), "sales");
  EXPECT_EQ(BatchStem("costs.v2.tsv"), "costs.v2");
  EXPECT_EQ(BatchStem("units"), "units");
  EXPECT_EQ(BatchStem(".hidden"), ".hidden");
  EXPECT_EQ(BatchStem("dir/"), "");
  EXPECT_EQ(BatchStem("a/.."), "");
}

// Each chart of a batch is the picture the same file gives alone, in either format.
TEST_F(Batch, DrawsEveryFileAsItIsDrawnAlone) {
  for (const std::string format : {"bmp", "png"}) {
    // None of the three levels exists yet, so the run has to create the parents too. Each format
    // gets its own directory, which keeps the second pass from finding charts of the first.
    const std::string out = dir.File("made/for/" + format);
    // Three tables for two jobs, so charts are drawn side by side and one of them has to follow
    // another.
    std::vector<std::string> args = {"--title", "T", "--format", format, "--output-dir", out, "-j", "2"};
    for (const std::string& input : Inputs()) args.push_back(input);
    const Outcome batch = RunInProcess(args);
    ASSERT_EQ(batch.status, kExitWritten) << batch.err;
    EXPECT_EQ(batch.err, "");
    // regex_match must cover the whole output, so an extra line or a missing newline fails as
    // well. Only the seconds may vary, and they must have two decimals.
    EXPECT_TRUE(std::regex_match(batch.out, std::regex("wrote 3 charts to " + out + "/ in [0-9]+\\.[0-9]{2} s\n")))
        << batch.out;
    for (const std::string stem : {"sales", "costs.v2", "units"}) {
      const std::string alone = dir.File(stem + "-alone." + format);
      // The stems are not listed in the order of Inputs(): units is index 2 and costs.v2 is index
      // 1.
      const std::string input = stem == "sales" ? Inputs()[0] : stem == "units" ? Inputs()[2] : Inputs()[1];
      // The single run repeats the title, since any option that changes the picture must be the
      // same on both sides. It names no format and relies on the extension of the output file.
      ASSERT_EQ(RunInProcess({"--title", "T", "-q", input, "-o", alone}).status, kExitWritten);
      const std::string drawn = out + "/" + stem + "." + format;
      Picture a, b;
      if (format == "bmp") {
        // BMP files must agree byte for byte. PNG files are decoded and compared by pixels, so a
        // difference in the compressed bytes alone does not count.
        EXPECT_EQ(ReadFile(drawn), ReadFile(alone)) << drawn;
      } else {
        ASSERT_TRUE(ReadPng(drawn, a));
        ASSERT_TRUE(ReadPng(alone, b));
        EXPECT_TRUE(a.rgb == b.rgb) << drawn;
      }
    }
  }
}

// The option makes the batch, not the number of files. The chart is named after the table, gets
// the extension bmp when no format is given, and the summary uses the singular "1 chart".
TEST_F(Batch, OneFileWithOutputDirIsABatch) {
  const Outcome batch = RunInProcess({"--output-dir", dir.File("out"), Inputs()[0]});
  ASSERT_EQ(batch.status, kExitWritten) << batch.err;
  Picture picture;
  EXPECT_TRUE(ReadBmp24(dir.File("out/sales.bmp"), picture));
  EXPECT_TRUE(batch.out.starts_with("wrote 1 chart to " + (dir.File("out")) + "/ in ")) << batch.out;
}

// A table that fails does not stop the others; the status is the worst of them (2 for
// input, 1 for writing), and the messages come in the order of the files.
struct FailureCase {
  const char* name;
  bool badInput;     // in/bad.csv holds a word
  bool blockedFile;  // out/units.bmp is a directory
  int status;
  // Out of four tables: the three of the fixture and in/bad.csv, which is an ordinary table when
  // badInput is false.
  std::size_t written;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class BatchFailures : public Batch, public testing::WithParamInterface<FailureCase> {};

TEST_P(BatchFailures, WorstStatusAndTheOthersWritten) {
  const FailureCase& c = GetParam();
  WriteFile(dir.File("in/bad.csv"), c.badInput ? "1,x\n" : "1,2\n");
  // Made here, before the run, so that a directory can be put in the way of one chart. It also
  // means that the batch must accept an output directory that already exists.
  ASSERT_EQ(::mkdir((dir.File("out")).c_str(), 0755), 0);
  if (c.blockedFile) {
    ASSERT_EQ(::mkdir((dir.File("out/units.bmp")).c_str(), 0755), 0);
  }
  // bad.csv goes first and units is last in Inputs(), so the two failures lie at opposite ends of
  // the batch and their messages have a known order.
  std::vector<std::string> args = {"--output-dir", dir.File("out"), dir.File("in/bad.csv")};
  for (const std::string& input : Inputs()) args.push_back(input);
  const Outcome batch = RunInProcess(args);
  EXPECT_EQ(batch.status, c.status);
  // Built in the order of the files, input error first. An exact comparison then catches a
  // swapped, repeated or additional message, and with no failure it demands silence.
  std::string err;
  if (c.badInput) err += "plotvane: error: " + (dir.File("in/bad.csv")) + ", line 1, column 2: 'x' is not a number\n";
  if (c.blockedFile) {
    err += "plotvane: error: cannot write '" + (dir.File("out/units.bmp")) +
           "': the file could not be created (result 4, create file): '" + (dir.File("out/units.bmp")) +
           "' is a directory\n";
  }
  EXPECT_EQ(batch.err, err);
  // With two written, failed is 4 - 2 = 2 and the summary reads "wrote 2 of 4 charts to ..." and
  // ends in "; 2 failed". With all four written it reads "wrote 4 charts to ..." and ends after
  // the seconds.
  const std::size_t failed = 4 - c.written;
  const std::string count = failed == 0 ? "4" : std::to_string(c.written) + " of 4";
  EXPECT_TRUE(batch.out.starts_with("wrote " + count + " charts to " + (dir.File("out")) + "/ in ")) << batch.out;
  EXPECT_TRUE(failed == 0 ? batch.out.ends_with(" s\n") : batch.out.ends_with("; " + std::to_string(failed) + " failed\n"))
      << batch.out;
  Picture picture;
  // No case touches these two tables, so their charts must be complete pictures whatever happened
  // to the others.
  EXPECT_TRUE(ReadBmp24(dir.File("out/sales.bmp"), picture));
  EXPECT_TRUE(ReadBmp24(dir.File("out/costs.v2.bmp"), picture));
}

// The last case has both failures at once: the input error comes from the first table and the
// write error from the last, and the status must still be that of the input error.
INSTANTIATE_TEST_SUITE_P(Batch, BatchFailures,
                         testing::Values(FailureCase{"NoneFails", false, false, kExitWritten, 4},
                                         FailureCase{"InputFails", true, false, kExitUsage, 3},
                                         FailureCase{"WriteFails", false, true, kExitNotWritten, 3},
                                         FailureCase{"InputIsWorseThanWrite", true, true, kExitUsage, 2}),
                         testing_support::CaseName());

// Refused before anything is drawn: the output directory is not even made.
struct BatchUsageCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the input directory
  std::string err;                // after "plotvane: error: "; "@" as in args, "%" the output directory
  friend void PrintTo(const BatchUsageCase& c, std::ostream* os) { *os << c.name; }
};

// Takes the directories and Substitute from Batch and the case from WithParamInterface, so each
// case runs in a fresh scratch directory.
class BatchUsage : public Batch, public testing::WithParamInterface<BatchUsageCase> {};

TEST_P(BatchUsage, DrawsNothing) {
  const BatchUsageCase& c = GetParam();
  // The output directory is given in front of every case, so args holds only the file names under
  // test and may be empty.
  std::vector<std::string> args = {"--output-dir", dir.File("out")};
  for (const std::string& a : c.args) args.push_back(Substitute(a));
  const Outcome batch = RunInProcess(args);
  EXPECT_EQ(batch.status, kExitUsage);
  // Errors in the command line end with the hint about --help. A table with bad contents gives the
  // same status but no hint, as BatchFailures expects.
  EXPECT_EQ(batch.err, "plotvane: error: " + Substitute(c.err) + "\nTry 'plotvane --help' for more information.\n");
  EXPECT_EQ(batch.out, "");
  EXPECT_FALSE(Exists(dir.File("out")));
}

// In SameStem the clashing tables are not neighbours, and sales.tsv does not exist on disk: the
// clash has to be found from the names, before any table is opened.
INSTANTIATE_TEST_SUITE_P(
    Batch, BatchUsage,
    testing::Values(
        BatchUsageCase{"SameStem", {"@/sales.csv", "@/units", "@/sales.tsv"},
                       "'@/sales.csv' and '@/sales.tsv' would both be drawn into '%/sales.bmp'"},
        BatchUsageCase{"StandardInput", {"@/sales.csv", "-"}, "standard input cannot be part of a batch; name the files"},
        BatchUsageCase{"NoFileName", {"@/"}, "'@/' does not name a file"},
        BatchUsageCase{"EmptyFirstName", {"", "@/sales.csv"}, "'' does not name a file"},
        BatchUsageCase{"NoFiles", {}, "a batch needs the files to draw"}),
    testing_support::CaseName());

// -q silences the summary on standard output but not warnings on standard error. sales.csv has
// three columns and passes without a word; only the table with four is named, and a warning does
// not change the status.
TEST_F(Batch, WarningsNameTheirTableAndQuietDropsTheSummary) {
  WriteFile(dir.File("in/wide.csv"), "1,2,3,4\n");
  const Outcome batch = RunInProcess({"-q", "--output-dir", dir.File("out"), Inputs()[0], dir.File("in/wide.csv")});
  EXPECT_EQ(batch.status, kExitWritten);
  EXPECT_EQ(batch.out, "");
  EXPECT_EQ(batch.err, "plotvane: warning: " + (dir.File("in/wide.csv")) +
                           ": the table has 4 columns; an overlap chart draws only the first 3\n");
}

// The path is taken by a regular file, so no chart can be written and the status is that of a
// write failure, not of bad usage. The file itself must keep its contents.
TEST_F(Batch, AFileInTheWayOfTheDirectoryIsAWriteFailure) {
  WriteFile(dir.File("out"), "not a directory");
  const Outcome batch = RunInProcess({"--output-dir", dir.File("out"), Inputs()[0], Inputs()[1]});
  EXPECT_EQ(batch.status, kExitNotWritten);
  EXPECT_TRUE(batch.err.starts_with("plotvane: error: cannot create the directory '" + (dir.File("out")) + "': "))
      << batch.err;
  EXPECT_EQ(ReadFile(dir.File("out")), "not a directory");
}

// "2-" keeps the second column and all after it. The names in the first column and the header row
// must leave no trace: the chart has to equal, byte for byte, the one drawn from the bare numbers.
TEST_F(Batch, ColumnsApplyToEveryTable) {
  WriteFile(dir.File("in/named.csv"), "name,x,y\nA,1,2\nB,3,4\n");
  WriteFile(dir.File("in/plain.csv"), "1,2\n3,4\n");
  const Outcome batch = RunInProcess({"-q", "--columns", "2-", "--output-dir", dir.File("out"), dir.File("in/named.csv")});
  ASSERT_EQ(batch.status, kExitWritten) << batch.err;
  ASSERT_EQ(RunInProcess({"-q", dir.File("in/plain.csv"), "-o", dir.File("plain.bmp")}).status, kExitWritten);
  EXPECT_EQ(ReadFile(dir.File("out/named.bmp")), ReadFile(dir.File("plain.bmp")));
}

// Many PNG charts at once: every file gets the mode of a new file, 0666 less the umask,
// however the threads' writes fall.
TEST_F(Batch, EveryChartOfAThreadedBatchGetsTheNewFileMode) {
  std::vector<std::string> args = {"-q", "--format", "png", "-j", "8", "-s", "200x100", "--output-dir", dir.File("out")};
  for (int i = 0; i < 48; ++i) {
    const std::string input = dir.File("in/t" + std::to_string(i) + ".csv");
    WriteFile(input, std::to_string(i) + ",1\n2,3\n");
    args.push_back(input);
  }
  // The umask belongs to the whole process, so it is changed only around the run, after the tables
  // are written. It is put back before the first assertion, because a failing ASSERT returns at
  // once and would leave it set for later tests.
  const mode_t previous = ::umask(027);
  const Outcome batch = RunInProcess(args);
  ::umask(previous);
  ASSERT_EQ(batch.status, kExitWritten) << batch.err;
  for (int i = 0; i < 48; ++i) {
    struct stat info {};
    const std::string path = dir.File("out/t" + std::to_string(i) + ".png");
    ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
    // 0666 with the bits of 027 removed is 0640.
    EXPECT_EQ(info.st_mode & 0777, 0640u) << path;
  }
}

// Every chart drawn at once holds a temporary file registered for removal on a signal;
// any allowed -j must find room for all of them.
class BatchJobs : public Batch, public testing::WithParamInterface<const char*> {};

// Forty tables lie between the values of -j: one job draws them in turn, 32 jobs have to take some
// tables later, and 1024 jobs outnumber the tables, so all forty charts may be under way together.
TEST_P(BatchJobs, DrawEveryTable) {
  std::vector<std::string> args = {"-j", GetParam(), "-s", "200x100", "--output-dir", dir.File("out")};
  for (int i = 0; i < 40; ++i) {
    const std::string input = dir.File("in/t" + std::to_string(i) + ".csv");
    WriteFile(input, std::to_string(i) + ",1\n2,3\n");
    args.push_back(input);
  }
  const Outcome batch = RunInProcess(args);
  ASSERT_EQ(batch.status, kExitWritten) << batch.err;
  EXPECT_EQ(batch.err, "");
  EXPECT_TRUE(batch.out.starts_with("wrote 40 charts to ")) << batch.out;
  Picture picture;
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(ReadBmp24(dir.File("out/t" + std::to_string(i) + ".bmp"), picture)) << i;
}

// The parameters are bare digits; the prefix turns them into test names such as j32.
INSTANTIATE_TEST_SUITE_P(Batch, BatchJobs, testing::Values("1", "32", "1024"),
                         [](const testing::TestParamInfo<const char*>& param) { return std::string("j") + param.param; });

// A chart that would be written over one of the batch's own tables, by its name or
// through a link, is refused before anything is drawn.
struct OverwriteCase {
  const char* name;
  // Paths are relative to the scratch directory. The commands are chained with &&, so the first
  // one that fails stops the test at its ASSERT.
  const char* setUp;  // shell commands run in the test's directory
  std::vector<std::string> args;  // "@" stands for the input directory, "%" the output directory
  std::string err;  // after "plotvane: error: "; "@" and "%" as in args
  friend void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.name; }
};

class BatchOverwritesATable : public Batch, public testing::WithParamInterface<OverwriteCase> {};

TEST_P(BatchOverwritesATable, IsAUsageError) {
  const OverwriteCase& c = GetParam();
  ASSERT_EQ(std::system(("cd '" + dir.Path().string() + "' && " + c.setUp).c_str()), 0);
  // Taken after the setup commands, so that the files they make count as already there.
  const std::set<std::string> before = dir.Entries();
  // Two cases link a chart's path to sales.csv, so drawing would write through the link into this
  // table.
  const std::string sales = ReadFile(dir.File("in/sales.csv"));
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(Substitute(a));
  const Outcome batch = RunInProcess(args);
  EXPECT_EQ(batch.status, kExitUsage);
  EXPECT_EQ(batch.err, "plotvane: error: " + Substitute(c.err) + "\nTry 'plotvane --help' for more information.\n");
  EXPECT_EQ(ReadFile(dir.File("in/sales.csv")), sales);
  EXPECT_EQ(dir.Entries(), before);
  // units comes first in every case and its own chart is harmless. Finding it in either directory
  // would mean that drawing began before the later tables were checked.
  EXPECT_FALSE(Exists(dir.File("in/units.bmp")));
  EXPECT_FALSE(Exists(dir.File("out/units.bmp")));
}

// ItsOwnName puts the charts into in/, where plot.bmp would be drawn onto itself. ALinkToIt uses a
// symbolic link, which resolving the path reveals. AnotherTablesChart uses a hard link, which has
// no target to resolve: only the identity of the file shows that out/costs.v2.bmp is sales.csv.
// There the message names two different tables, the one drawn and the one lost.
INSTANTIATE_TEST_SUITE_P(
    Batch, BatchOverwritesATable,
    testing::Values(
        OverwriteCase{"ItsOwnName", "cp in/sales.csv in/plot.bmp",
                      {"--output-dir", "@", "@/units", "@/plot.bmp"},
                      "the chart of '@/plot.bmp' would be written over the table '@/plot.bmp' ('@/plot.bmp')"},
        OverwriteCase{"ALinkToIt", "mkdir out && ln -s ../in/sales.csv out/sales.bmp",
                      {"--output-dir", "%", "@/units", "@/sales.csv"},
                      "the chart of '@/sales.csv' would be written over the table '@/sales.csv' "
                      "('%/sales.bmp')"},
        OverwriteCase{"AnotherTablesChart", "mkdir out && ln in/sales.csv out/costs.v2.bmp",
                      {"--output-dir", "%", "@/units", "@/sales.csv", "@/costs.v2.tsv"},
                      "the chart of '@/costs.v2.tsv' would be written over the table '@/sales.csv' "
                      "('%/costs.v2.bmp')"}),
    testing_support::CaseName());

}  // namespace
}  // namespace plotvane::cli
