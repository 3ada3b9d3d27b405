/*
 * Runs the file helpers against real files in a temporary directory and judges them by what is
 * left on disk. The TempFile tests go through Create, a write to path() and CommitTo, then let a
 * scope end so that cleanup shows in the directory listing. The ReplaceFile tests pass a
 * StreamWriter callback and check the target, the error text and the leftover entries. The
 * remaining tests cover path splitting, the wording of failure reasons and reading input.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_support.h"
#include "file_io.h"

namespace plotvane::cli {
namespace {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(TempFile, LivesBesideTheTargetAndVanishesUncommitted) {
  TempDir dir;
  // Declared outside the block so the name can still be looked up once the TempFile has been
  // destroyed.
  std::string path;
  {
    TempFile temp;
    std::string error;
    ASSERT_TRUE(temp.Create(dir / "chart.png", ".bmp", error)) << error;
    path = temp.path();
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(path.rfind(dir.path() + "/.plotvane-", 0), 0u) << path;
    EXPECT_TRUE(path.ends_with(".bmp")) << path;
    EXPECT_TRUE(Exists(path));
  }
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(dir.Entries().empty());
}

// A new file gets the usual mode; a replaced one keeps the mode its owner gave it.
TEST(TempFile, CommitGivesANewFileTheUsualModeAndKeepsAReplacedOnesMode) {
  struct Case {
    const char* name;
    bool existing;
    // Applied only when existing is true; the new-file case leaves it at 0.
    mode_t existingMode;
    mode_t expected;
  };
  for (const Case& c : {Case{"new file", false, 0, 0644}, Case{"replaced 0600", true, 0600, 0600},
                        Case{"replaced 0664", true, 0664, 0664}}) {
    TempDir dir;
    if (c.existing) {
      WriteFile(dir / "chart.png", "old");
      ASSERT_EQ(::chmod((dir / "chart.png").c_str(), c.existingMode), 0) << c.name;
    }
    // The umask is fixed so the modes don't depend on who runs the test: 0666 without 022 is 0644.
    // The 0664 case shows that a kept mode is not masked, as masking would turn it into 0644 too.
    const mode_t previous = ::umask(022);
    {
      TempFile temp;
      std::string error;
      ASSERT_TRUE(temp.Create(dir / "chart.png", "", error)) << error;
      WriteFile(temp.path(), "new");
      ASSERT_TRUE(temp.CommitTo(dir / "chart.png", error)) << error;
    }
    ::umask(previous);
    EXPECT_EQ(ReadFile(dir / "chart.png"), "new") << c.name;
    struct stat info {};
    ASSERT_EQ(::stat((dir / "chart.png").c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, setuid, setgid and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, c.expected) << c.name;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"chart.png"}) << c.name;
  }
}

TEST(TempFile, FailedCommitLeavesNothingBehind) {
  TempDir dir;
  // A directory with something in it stands where the target should go, so Create succeeds beside
  // it and only the commit fails.
  ASSERT_EQ(::mkdir((dir / "chart.png").c_str(), 0755), 0);
  WriteFile(dir / "chart.png/inside", "x");
  {
    TempFile temp;
    std::string error;
    ASSERT_TRUE(temp.Create(dir / "chart.png", "", error)) << error;
    EXPECT_FALSE(temp.CommitTo(dir / "chart.png", error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"chart.png"});
}

TEST(TempFile, CreateInAMissingDirectorySaysWhere) {
  TempDir dir;
  TempFile temp;
  std::string error;
  EXPECT_FALSE(temp.Create(dir / "none/chart.png", ".bmp", error));
  EXPECT_EQ(error, "cannot create a file in '" + (dir / "none") + "': No such file or directory");
}

// The lambda holds its own copy of the text, so the writer stays valid after the argument is gone.
// fputs returns a negative number on failure, which becomes false; the error string is left
// untouched.
StreamWriter Writes(const std::string& text) {
  return [text](std::FILE* file, std::string&) { return std::fputs(text.c_str(), file) >= 0; };
}

TEST(ReplaceFile, CreatesANewFile) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(ReplaceFile(dir / "a.png", Writes("new"), error)) << error;
  EXPECT_EQ(ReadFile(dir / "a.png"), "new");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.png"});
}

TEST(ReplaceFile, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  WriteFile(dir / "a.png", "old");
  std::string error;
  // Some output is written before failing, so a partial result reaching the target would show up.
  // The reason set here must come back from ReplaceFile unchanged.
  const StreamWriter fails = [](std::FILE* file, std::string& why) {
    std::fputs("partial", file);
    why = "boom";
    return false;
  };
  EXPECT_FALSE(ReplaceFile(dir / "a.png", fails, error));
  EXPECT_EQ(error, "boom");
  EXPECT_EQ(ReadFile(dir / "a.png"), "old");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.png"});
}

TEST(ReplaceFile, ASymbolicLinkKeepsPointingAtTheNewFile) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
  WriteFile(dir / "real/a.png", "old");
  // A relative link target is resolved from the directory holding the link, so this one leads to
  // real/a.png inside dir.
  ASSERT_EQ(::symlink("real/a.png", (dir / "link.png").c_str()), 0);
  std::string error;
  ASSERT_TRUE(ReplaceFile(dir / "link.png", Writes("new"), error)) << error;
  struct stat info {};
  // lstat describes the link itself; stat would follow it and report a regular file either way.
  ASSERT_EQ(::lstat((dir / "link.png").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadFile(dir / "real/a.png"), "new");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link.png", "real"}));
}

TEST(ReplaceFile, AFifoIsWrittenDirectly) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0644), 0);
  std::string received;
  // Opening a FIFO for writing normally blocks until someone opens it for reading, so the reader
  // needs its own thread, started first. The join below must come before received is examined,
  // since that thread fills it.
  std::thread reader([&] { received = ReadFile(dir / "pipe.png"); });
  std::string error;
  EXPECT_TRUE(ReplaceFile(dir / "pipe.png", Writes("through the pipe"), error)) << error;
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  struct stat info {};
  ASSERT_EQ(::stat((dir / "pipe.png").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pipe.png"});
}

TEST(ReplaceFile, RefusesADirectory) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "a.png").c_str(), 0755), 0);
  std::string error;
  EXPECT_FALSE(ReplaceFile(dir / "a.png", Writes("new"), error));
  EXPECT_EQ(error, "'" + (dir / "a.png") + "' is a directory");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.png"});
}

struct DirectoryCase {
  const char* name;
  std::string path;
  std::string directory;
  // GoogleTest finds this by argument-dependent lookup and prints the case name instead of a dump
  // of the object.
  friend void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }
};

class Directories : public testing::TestWithParam<DirectoryCase> {};

TEST_P(Directories, OfAPath) { EXPECT_EQ(DirectoryOf(GetParam().path), GetParam().directory); }

// The cut falls at the last slash: "d/e/a.png" gives "d/e" and "d/" gives "d". A path without a
// slash gives ".", and a slash in first place is itself the directory, not an empty string.
INSTANTIATE_TEST_SUITE_P(FileIo, Directories,
                         testing::Values(DirectoryCase{"BareName", "a.png", "."},
                                         DirectoryCase{"Root", "/a.png", "/"},
                                         DirectoryCase{"Nested", "d/e/a.png", "d/e"},
                                         DirectoryCase{"TrailingSlash", "d/", "d"}),
                         testing_support::CaseName());

// Gives each test a directory "sub" and a plain file "file", so a path can run through either one
// or through a name that doesn't exist.
class CreateFailures : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    WriteFile(dir / "file", "x");
  }
  TempDir dir;
};

TEST_F(CreateFailures, ExplainWhatTheFileSystemSays) {
  EXPECT_EQ(CreateFailureReason(dir / "sub"), "'" + (dir / "sub") + "' is a directory");
  // Nothing named "new" exists; the trailing slash alone makes the path count as a directory.
  EXPECT_EQ(CreateFailureReason(dir / "new/"), "'" + (dir / "new/") + "' is a directory");
  EXPECT_EQ(CreateFailureReason(dir / "none/chart.bmp"), "directory '" + (dir / "none") + "' does not exist");
  EXPECT_EQ(CreateFailureReason(dir / "file/chart.bmp"), "'" + (dir / "file") + "' is not a directory");
  // An empty string means no obstacle was found: the parent exists and is a directory.
  EXPECT_EQ(CreateFailureReason(dir / "sub/chart.bmp"), "");
}

TEST(ReadInput, NamesTheFileAndTheReason) {
  TempDir dir;
  std::string contents;
  std::string error;
  EXPECT_FALSE(ReadInput(dir / "none.csv", contents, error));
  EXPECT_EQ(error, "cannot open '" + (dir / "none.csv") + "': No such file or directory");
  // A directory can be opened for reading but not read as a stream of bytes, so this reaches the
  // second message, not the "cannot open" one.
  EXPECT_FALSE(ReadInput(dir.path(), contents, error));
  EXPECT_EQ(error, "cannot read '" + dir.path() + "': Is a directory");
}

TEST(ReadInput, ReadsFilesLargerThanOneChunk) {
  TempDir dir;
  std::string big(200'000, 'x');
  // One odd byte deep inside uniform data makes position matter: a chunk lost, repeated or swapped
  // would move or drop the 'y'.
  big[123'456] = 'y';
  WriteFile(dir / "big.csv", big);
  std::string contents;
  std::string error;
  ASSERT_TRUE(ReadInput(dir / "big.csv", contents, error)) << error;
  EXPECT_EQ(contents, big);
}

}  // namespace
}  // namespace plotvane::cli
