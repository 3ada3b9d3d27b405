/*
 * Checks plain file writing, the exception causes given to operating system errors, and
 * replacement of a target that keeps its old bytes until Close. The usual path through a test is
 * to open a name in a ScratchDir with kCreateWrite, send bytes through WriteAll, Close, and then
 * look at the bytes and the directory listing. The listing counts as much as the bytes, because a
 * leftover temporary shows only there. Faults come from a ScriptedWriteFailure alive in the
 * writing thread, so its scope decides which calls fail. The umask and the current directory
 * belong to the whole process, so a test that changes one has to put it back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "test_output_support.h"

namespace plotvane {
namespace {

// Uses lstat, so a symbolic link is described itself rather than what it points to. The result
// holds the file type as well as the permissions: a regular file with 0644 gives 0100644, hence
// the 07777 mask in callers. A failed lstat gives 0, which passes none of the S_IS checks.
mode_t FileMode(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode;
}

using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

constexpr unsigned kCreateWrite = CFile::modeCreate | CFile::modeWrite;

// The two differ in length and from the first byte on, so a partly written or mixed file equals
// neither.
const std::vector<std::uint8_t> kOld = {'o', 'l', 'd'};
const std::vector<std::uint8_t> kNew = {'n', 'e', 'w', ' ', 'p', 'i', 'c'};

// Takes the base class, so the same helper drives CFile, CMemFile and CAtomicFile. It returns
// nothing: a failure reaches the test as an exception.
void WriteAll(CFile& file, const std::vector<std::uint8_t>& bytes) {
  file.Write(bytes.data(), bytes.size());
}

// Sets the process umask for a scope. Each test runs in its own process under ctest.
class ScopedUmask {
 public:
  // umask() cannot fail and returns the mask it replaces, so one call both sets the new mask and
  // saves the old.
  explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
  ~ScopedUmask() { ::umask(m_previous); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t m_previous;
};

TEST(File, CreateWriteTruncatesAndWritesEverything) {
  ScratchDir dir;
  const std::string path = dir.File("plain.bin");
  // Longer than kNew on purpose: without truncation, 93 of the 100 old bytes would remain after
  // the 7 new ones.
  WriteBytes(path, std::vector<std::uint8_t>(100, 'x'));
  CFile file;
  ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite));
  WriteAll(file, kNew);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadBytes(path), kNew);
}

TEST(File, OpenFailureFillsTheException) {
  ScratchDir dir;
  CFile file;
  CFileException error;
  // The directory "missing" is never made, so even a creating open fails with ENOENT.
  const std::string path = dir.File("missing/x.bmp");
  EXPECT_FALSE(file.Open(path.c_str(), kCreateWrite, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_EQ(error.m_lOsError, ENOENT);
  EXPECT_EQ(error.m_strFileName, path.c_str());
  EXPECT_FALSE(file.IsOpen());
}

TEST(File, WriteToAClosedFileRaises) {
  CFile file;
  EXPECT_THROW(file.Write("x", 1), CFileException);
}

TEST(FileErrors, CausesOfOperatingSystemErrors) {
  const struct {
    int error;
    int cause;
  } cases[] = {
      {0, CFileException::none},
      {ENOENT, CFileException::fileNotFound},
      {ENOTDIR, CFileException::badPath},
      {ENAMETOOLONG, CFileException::badPath},
      {EACCES, CFileException::accessDenied},
      {EISDIR, CFileException::accessDenied},
      {EROFS, CFileException::accessDenied},
      {EMFILE, CFileException::tooManyOpenFiles},
      {EBADF, CFileException::invalidFile},
      {ENOSPC, CFileException::diskFull},
      {EDQUOT, CFileException::diskFull},
      {EFBIG, CFileException::diskFull},
      {EIO, CFileException::hardIO},
      {EAGAIN, CFileException::genericException},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed errno tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(CFileException::OsErrorToCause(c.error), c.cause) << c.error;
}

TEST(ScriptedWriteFailure, FailsPartWayThroughAWriteAndKeepsTheAcceptedBytes) {
  CMemFile file;
  // With a limit of 5, the first write uses 3 bytes and the second gets only 2 of its 4 in before
  // it throws, leaving 1 to 5 in the file. The limit stays used up, so the later one-byte write
  // throws too.
  ScriptedWriteFailure script(5);
  WriteAll(file, {1, 2, 3});
  try {
    WriteAll(file, {4, 5, 6, 7});
    FAIL() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_EQ(e.m_lOsError, ENOSPC);
  }
  EXPECT_EQ(file.Data(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(script.Written(), 5u);
  EXPECT_THROW(WriteAll(file, {8}), CFileException);
}

TEST(ScriptedWriteFailure, BelongsToItsThreadAlone) {
  ScriptedWriteFailure script(0);
  bool otherThreadWrote = false;
  std::thread other([&] {
    CMemFile file;
    WriteAll(file, kNew);
    otherThreadWrote = file.Data() == kNew;
  });
  // The flag is read only after the join, which orders the other thread's write to it before the
  // check.
  other.join();
  EXPECT_TRUE(otherThreadWrote);
  CMemFile file;
  EXPECT_THROW(WriteAll(file, kNew), CFileException);
}

// ---- Replacement -------------------------------------------------------------------

class AtomicFileTest : public ::testing::Test {
 protected:
  // The target holds kOld; the directory holds nothing else.
  void SetUp() override { WriteBytes(m_target, kOld); }

  void ExpectOldFileAlone() {
    EXPECT_EQ(ReadBytes(m_target), kOld);
    EXPECT_EQ(m_dir.Entries(), std::set<std::string>{"chart.bmp"});
  }

  ScratchDir m_dir;
  // Its initialiser calls m_dir, so it must stay declared after m_dir.
  std::string m_target = m_dir.File("chart.bmp");
};

TEST_F(AtomicFileTest, TargetChangesOnlyWhenTheFileIsClosed) {
  CAtomicFile file;
  ASSERT_TRUE(file.Open(m_target.c_str(), kCreateWrite));
  EXPECT_FALSE(file.IsDirect());
  WriteAll(file, kNew);
  EXPECT_EQ(ReadBytes(m_target), kOld);
  EXPECT_EQ(m_dir.Entries().size(), 2u) << "the new picture is written beside the old one";
  file.Close();
  EXPECT_EQ(ReadBytes(m_target), kNew);
  EXPECT_EQ(m_dir.Entries(), std::set<std::string>{"chart.bmp"});
}

TEST_F(AtomicFileTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  {
    CAtomicFile file;
    ASSERT_TRUE(file.Open(m_target.c_str(), kCreateWrite));
    // Accepts "new " and fails on the fifth byte, so a partial picture exists when Close is tried.
    ScriptedWriteFailure script(4);
    EXPECT_THROW(WriteAll(file, kNew), CFileException);
    // A caller that goes on regardless still cannot publish the partial file.
    EXPECT_THROW(WriteAll(file, kNew), CFileException);
    EXPECT_THROW(file.Close(), CFileException);
  }
  ExpectOldFileAlone();
}

TEST_F(AtomicFileTest, FailureWhileFinishingLeavesTheOldFileAndNoTemporary) {
  CAtomicFile file;
  ASSERT_TRUE(file.Open(m_target.c_str(), kCreateWrite));
  WriteAll(file, kNew);
  // UINT64_MAX takes the byte limit out of play, so the EIO comes from the finishing step alone.
  ScriptedWriteFailure script(UINT64_MAX, EIO, /*failFinish=*/true);
  try {
    file.Close();
    FAIL() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::hardIO);
  }
  // The file object is still alive here, so the failed Close itself must have removed the
  // temporary, not the destructor.
  ExpectOldFileAlone();
}

TEST_F(AtomicFileTest, DestroyedOrAbortedWithoutCloseLeavesNoTrace) {
  {
    CAtomicFile file;
    ASSERT_TRUE(file.Open(m_target.c_str(), kCreateWrite));
    WriteAll(file, kNew);
  }
  ExpectOldFileAlone();
  CAtomicFile file;
  ASSERT_TRUE(file.Open(m_target.c_str(), kCreateWrite));
  WriteAll(file, kNew);
  file.Abort();
  ExpectOldFileAlone();
}

TEST_F(AtomicFileTest, ReopeningDiscardsTheFirstTemporary) {
  CAtomicFile file;
  ASSERT_TRUE(file.Open(m_target.c_str(), kCreateWrite));
  WriteAll(file, {'x'});
  ASSERT_TRUE(file.Open(m_target.c_str(), kCreateWrite));
  WriteAll(file, kNew);
  file.Close();
  EXPECT_EQ(ReadBytes(m_target), kNew);
  EXPECT_EQ(m_dir.Entries(), std::set<std::string>{"chart.bmp"});
}

TEST(AtomicFile, NewFileModeIsTheUsualOneLessTheUmask) {
  const struct {
    mode_t umask;
    mode_t mode;
  } cases[] = {{022, 0644}, {077, 0600}, {0, 0666}, {027, 0640}};
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string path = dir.File("new.bmp");
    ScopedUmask mask(c.umask);
    CAtomicFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite));
    WriteAll(file, kNew);
    file.Close();
    EXPECT_EQ(FileMode(path) & 07777, c.mode) << std::oct << c.umask;
    EXPECT_TRUE(S_ISREG(FileMode(path)));
  }
}

// A replaced picture keeps the permissions its owner gave it, whatever the umask.
TEST(AtomicFile, ReplacedFileKeepsItsMode) {
  // None of these is 0644, the mode a new file would get under the 022 set below, so a mode that
  // was not carried over shows in each case.
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}, mode_t{0604}}) {
    ScratchDir dir;
    const std::string path = dir.File("chart.bmp");
    WriteBytes(path, kOld);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ScopedUmask mask(022);
    CAtomicFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite));
    WriteAll(file, kNew);
    file.Close();
    EXPECT_EQ(ReadBytes(path), kNew);
    EXPECT_EQ(FileMode(path) & 07777, mode) << std::oct << mode;
  }
}

TEST(AtomicFile, RelativePathInTheCurrentDirectory) {
  ScratchDir dir;
  const std::string previous = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.Path());
  CAtomicFile file;
  // Kept in a variable because a failed ASSERT returns at once and would leave the process in the
  // scratch directory.
  const bool opened = file.Open("here.bmp", kCreateWrite);
  if (opened) {
    WriteAll(file, kNew);
    file.Close();
  }
  std::filesystem::current_path(previous);
  ASSERT_TRUE(opened);
  EXPECT_EQ(ReadBytes(dir.File("here.bmp")), kNew);
}

TEST(AtomicFile, PathsThatCannotBeCreated) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.Path() / "sub");
  WriteBytes(dir.File("plain"), kOld);
  const struct {
    const char* name;
    std::string path;
    int cause;
  } cases[] = {
      {"missing directory", dir.File("missing/chart.bmp"), CFileException::fileNotFound},
      {"directory", dir.File("sub"), CFileException::accessDenied},
      {"trailing slash", dir.File("sub/"), CFileException::accessDenied},
      {"file as directory", dir.File("plain/chart.bmp"), CFileException::badPath},
      {"empty", "", CFileException::fileNotFound},
  };
  for (const auto& c : cases) {
    CAtomicFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(c.path.c_str(), kCreateWrite, &error)) << c.name;
    EXPECT_EQ(error.m_cause, c.cause) << c.name;
    EXPECT_FALSE(file.IsOpen()) << c.name;
  }
  // Failed opens must leave nothing behind, neither beside the target nor inside "sub", where the
  // trailing slash points.
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"plain", "sub"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "sub"));
}

TEST(AtomicFile, PathsLongerThanAnyFixedBuffer) {
  ScratchDir dir;
  std::filesystem::path deep = dir.Path();
  // Twelve names of 200 characters with their separators make 2412, and the 254-character file
  // name brings the path past 2500. That file name is also one short of the usual 255 limit, so a
  // temporary named by adding a longer suffix to it could not be created.
  for (int i = 0; i < 12; ++i) deep /= std::string(200, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  const std::string path = (deep / (std::string(250, 'n') + ".bmp")).string();
  ASSERT_GT(path.size(), 2500u);
  CAtomicFile file;
  ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite));
  WriteAll(file, kNew);
  file.Close();
  EXPECT_EQ(ReadBytes(path), kNew);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(deep),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(AtomicFile, LinkToARegularFileReplacesTheFileAndKeepsTheLink) {
  ScratchDir dir;
  // Link and file are in different directories, so replacing the link instead of the file would
  // show: the link would turn into a regular file and the real one would keep kOld.
  std::filesystem::create_directory(dir.Path() / "real");
  const std::string real = dir.File("real/chart.bmp");
  const std::string link = dir.File("link.bmp");
  WriteBytes(real, kOld);
  std::filesystem::create_symlink(real, link);
  CAtomicFile file;
  ASSERT_TRUE(file.Open(link.c_str(), kCreateWrite));
  WriteAll(file, kNew);
  file.Close();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), kNew);
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"link.bmp", "real"}));
}

TEST(AtomicFile, DanglingLinkIsCreatedThrough) {
  ScratchDir dir;
  const std::string link = dir.File("link.bmp");
  // The target does not exist yet; the test expects it to be created where the link points, with
  // the link left in place.
  std::filesystem::create_symlink(dir.File("target.bmp"), link);
  CAtomicFile file;
  ASSERT_TRUE(file.Open(link.c_str(), kCreateWrite));
  WriteAll(file, kNew);
  file.Close();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(dir.File("target.bmp")), kNew);
}

TEST(AtomicFile, FifoIsWrittenDirectly) {
  ScratchDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::uint8_t> received;
  // Opening a FIFO blocks until the other end is opened too, so the reader needs a thread of its
  // own, started before Open.
  std::thread reader([&] { received = ReadBytes(fifo); });
  {
    CAtomicFile file;
    // EXPECT rather than ASSERT, since returning with the thread unjoined would end the process
    // through std::terminate.
    EXPECT_TRUE(file.Open(fifo.c_str(), kCreateWrite));
    EXPECT_TRUE(file.IsDirect());
    WriteAll(file, kNew);
    // The reader sees the end of the file only once the writing end is closed, so this must come
    // before the join.
    file.Close();
  }
  reader.join();
  EXPECT_EQ(received, kNew);
  EXPECT_TRUE(S_ISFIFO(FileMode(fifo)));
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"pipe"});
}

TEST(AtomicFile, DeviceIsWrittenDirectlyAndStaysADevice) {
  // A private node of the null device, so that a fault here cannot replace the
  // system's own /dev/null.
  ScratchDir dir;
  const std::string node = dir.File("null");
  // Making a device node usually needs privileges, so a refusal skips the test instead of failing
  // it.
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot make a device node here (errno " << errno << ")";
  }
  CAtomicFile file;
  ASSERT_TRUE(file.Open(node.c_str(), kCreateWrite));
  EXPECT_TRUE(file.IsDirect());
  WriteAll(file, kNew);
  file.Close();
  // A temporary renamed over the node would leave a regular file here.
  EXPECT_TRUE(S_ISCHR(FileMode(node)));
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"null"});
}

}  // namespace
}  // namespace plotvane
