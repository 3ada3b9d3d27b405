// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "hooks/scripted_hooks.h"
#include "framework/file.h"
#include "support/test_files.h"

namespace {

// What the file layer syncs, one letter per fsync of this thread: 'f' a file, 'd' a
// directory. Every fsync of the test binary passes through the definition below.
thread_local std::string* t_pSyncLog = nullptr;

// Recorders nest: each one saves the pointer it found and puts it back, so they have to be
// destroyed in reverse order of creation, as scopes do.
class SyncLog {
 public:
  SyncLog() : m_pPrevious(t_pSyncLog) { t_pSyncLog = &m_strLog; }
  ~SyncLog() { t_pSyncLog = m_pPrevious; }
  // The thread's pointer holds the address of this object's own string, and a copy would restore
  // the earlier pointer a second time, so copying is ruled out.
  SyncLog(const SyncLog&) = delete;
  SyncLog& operator=(const SyncLog&) = delete;
  const std::string& Text() const { return m_strLog; }

 private:
  std::string* m_pPrevious;
  std::string m_strLog;
};

}  // namespace

// This definition takes the place of the C library's for calls linked into the binary. The sync is
// still carried out, through the raw system call, since calling fsync by name here would recurse.
// The result and errno reach the caller as usual, and a thread without a SyncLog records nothing.
extern "C" int fsync(int fd) {
  if (t_pSyncLog != nullptr) {
    // A descriptor that fstat cannot describe is logged as 'f', so 'd' appears only for a
    // confirmed directory.
    struct stat st {};
    *t_pSyncLog += ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? 'd' : 'f';
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace plotvane {
namespace {

// The file's type and mode bits, 0 when nothing is there.
mode_t FileMode(const std::string& path) {
  // lstat does not follow links: a symbolic link is reported as a link and not as the file behind
  // it, which lets the tests tell a replaced node from a kept one.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode;
}

using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

constexpr unsigned kCreateWrite = CFile::modeCreate | CFile::modeWrite;

// The two differ in length and content, 3 bytes against 7. A write cut off after 3 or 4 bytes
// leaves "new" or "new ", which matches neither, so a partial file cannot pass for the old or the
// new one.
const std::vector<std::uint8_t> kOld = {'o', 'l', 'd'};
const std::vector<std::uint8_t> kNew = {'n', 'e', 'w', ' ', 'p', 'i', 'c'};

// A CFileException raised by Write passes straight through to the calling test.
void WriteAll(CFile& file, const std::vector<std::uint8_t>& bytes) {
  file.Write(bytes.data(), bytes.size());
}

// Sets the process umask for a scope. Each test runs in its own process under ctest.
class ScopedUmask {
 public:
  // umask returns the mask it replaces, so one call both sets the new mask and yields the one to
  // restore. The mask belongs to the whole process, so other threads see the change too.
  explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
  ~ScopedUmask() { ::umask(m_previous); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t m_previous;
};

// The file starts out longer than what is written: without truncation, 93 of the 100 'x' bytes
// would remain after the 7 new ones.
TEST(File, CreateWriteTruncatesAndWritesEverything) {
  ScratchDir dir;
  const std::string path = dir.File("plain.bin");
  WriteBytes(path, std::vector<std::uint8_t>(100, 'x'));
  CFile file;
  ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite));
  WriteAll(file, kNew);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadBytes(path), kNew);
}

// CFile does not create the parent directory, so the system answers ENOENT. The exception object
// is filled in by Open instead of being thrown.
TEST(File, OpenFailureFillsTheException) {
  ScratchDir dir;
  CFile file;
  CFileException error;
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

// Several system errors share one cause: a quota (EDQUOT) or a file size limit (EFBIG) counts as a
// full disk. Zero maps to none, and EAGAIN stands for an error that has no cause of its own.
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
  for (const auto& c : cases) EXPECT_EQ(CFileException::OsErrorToCause(c.error), c.cause) << c.error;
}

// The script accepts 5 bytes in total, not per write. The first write uses 3, and the second gets
// 4 and 5 in before it fails at 6, so the file ends with 1 to 5.
TEST(ScriptedWriteFailure, FailsPartWayThroughAWriteAndKeepsTheAcceptedBytes) {
  CMemFile file;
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
  // The allowance stays used up: even a single further byte is refused.
  EXPECT_THROW(WriteAll(file, {8}), CFileException);
}

// With an allowance of 0 each write of this thread fails, while a thread started under the script
// writes normally. This keeps scripted faults out of work that runs in parallel.
TEST(ScriptedWriteFailure, BelongsToItsThreadAlone) {
  ScriptedWriteFailure script(0);
  bool otherThreadWrote = false;
  std::thread other([&] {
    CMemFile file;
    WriteAll(file, kNew);
    otherThreadWrote = file.Data() == kNew;
  });
  // The join comes before the flag is read, so the two threads never touch it at the same time.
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

  // Comparing the complete list of names, and not just the target's bytes, is what exposes a
  // temporary file left behind.
  void ExpectOldFileAlone() {
    EXPECT_EQ(ReadBytes(m_target), kOld);
    EXPECT_EQ(m_dir.Entries(), std::set<std::string>{"chart.bmp"});
  }

  // Members are initialised in the order of declaration, and m_target is built from m_dir, so
  // m_dir has to stay first.
  ScratchDir m_dir;
  std::string m_target = m_dir.File("chart.bmp");
};

// Until Close, the bytes go to a second file in the same directory and readers of the target still
// see the old picture. Close turns two entries back into one.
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

// The write stops after "new ", 4 of 7 bytes. The failure is remembered up to Close, which throws
// instead of renaming. The inner scope ends before the check, so it covers the state after the
// destructor has run.
TEST_F(AtomicFileTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  {
    CAtomicFile file;
    ASSERT_TRUE(file.Open(m_target.c_str(), kCreateWrite));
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
  // The byte limit is out of reach, so every write passes and only the finishing step inside Close
  // fails, with EIO.
  ScriptedWriteFailure script(UINT64_MAX, EIO, /*failFinish=*/true);
  try {
    file.Close();
    FAIL() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::hardIO);
  }
  // The file object is still alive here, so the temporary has to be gone through the failed Close
  // itself, without help from the destructor.
  ExpectOldFileAlone();
}

// There are two ways to give up: the first file is dropped by its destructor, the second by Abort
// while the object lives on. Neither may touch the target.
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

// Open on a file that is already open starts over. The 'x' of the first round must not reach the
// target, and the first temporary must not stay in the directory.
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

// The expected mode is 0666 without the bits of the umask: 027 clears group write and all access
// for others, giving 0640. A temporary created as 0600 and renamed unchanged would fail the rows
// for 022, 0 and 027.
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
    // The mask 07777 takes in the set-user-ID, set-group-ID and sticky bits as well, so a stray
    // one of those also fails the comparison.
    EXPECT_EQ(FileMode(path) & 07777, c.mode) << std::oct << c.umask;
    EXPECT_TRUE(S_ISREG(FileMode(path)));
  }
}

// A replaced picture keeps the permissions its owner gave it, whatever the umask.
TEST(AtomicFile, ReplacedFileKeepsItsMode) {
  // Under umask 022 a newly created file would get 0644, which is none of these modes. 0664 would
  // lose group write and 0600 would become readable to others if the old mode were not carried
  // over.
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}, mode_t{0604}}) {
    ScratchDir dir;
    const std::string path = dir.File("chart.bmp");
    WriteBytes(path, kOld);
    // chmod is not subject to the umask, so the file has exactly this mode before it is replaced.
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

// The name has no directory part, so the temporary has to be placed in the current directory.
TEST(AtomicFile, RelativePathInTheCurrentDirectory) {
  ScratchDir dir;
  const std::string previous = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.Path());
  CAtomicFile file;
  const bool opened = file.Open("here.bmp", kCreateWrite);
  if (opened) {
    WriteAll(file, kNew);
    file.Close();
  }
  // The current directory belongs to the process, so it is restored before the assertion below,
  // which may return early. This is why the result of Open is kept in a variable.
  std::filesystem::current_path(previous);
  ASSERT_TRUE(opened);
  EXPECT_EQ(ReadBytes(dir.File("here.bmp")), kNew);
}

// Each path has to be refused by Open, before anything is written. The causes follow from the
// system errors: a file used as a directory gives ENOTDIR and so badPath, and an empty path counts
// as not found.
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
  // No attempt may leave a temporary behind, neither beside the named paths nor inside the
  // directory that was named as the target.
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"plain", "sub"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "sub"));
}

// Twelve directories of 200 characters with their separators make 2412, and the file name adds 255
// with its own. The name is 254 characters long, one below the usual limit of 255, so a temporary
// name formed by appending a longer suffix to it would be too long.
TEST(AtomicFile, PathsLongerThanAnyFixedBuffer) {
  ScratchDir dir;
  std::filesystem::path deep = dir.Path();
  for (int i = 0; i < 12; ++i) deep /= std::string(200, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  const std::string path = (deep / (std::string(250, 'n') + ".bmp")).string();
  ASSERT_GT(path.size(), 2500u);
  CAtomicFile file;
  ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite));
  WriteAll(file, kNew);
  file.Close();
  EXPECT_EQ(ReadBytes(path), kNew);
  // Counting the entries of the deepest directory shows that the picture is there alone, without a
  // temporary.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(deep),
                          std::filesystem::directory_iterator()),
            1);
}

// A rename onto the link's own path would replace the link with a file. The link has to be
// resolved first, so that the rename lands on the file it points to.
TEST(AtomicFile, LinkToARegularFileReplacesTheFileAndKeepsTheLink) {
  ScratchDir dir;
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

// A dangling link names the file to create: it is made the safe way, beside the
// link's target, so that a failure leaves no cut-off file there.
TEST(AtomicFile, DanglingLinkCreatesItsTargetWholeOrNotAtAll) {
  // The text of a relative link is resolved from the directory that holds the link, not from the
  // current one: "../target.bmp" in small/link.bmp means target.bmp in the scratch directory.
  const struct {
    const char* name;
    const char* target;  // where the created file ends up, in the scratch directory
    // Makes the links; returns the path written.
    std::string (*make)(const ScratchDir& dir);
  } cases[] = {
      {"absolute", "target.bmp",
       [](const ScratchDir& dir) {
         std::filesystem::create_symlink(dir.File("target.bmp"), dir.File("link.bmp"));
         return dir.File("link.bmp");
       }},
      {"relative, into a subdirectory", "small/target.bmp",
       [](const ScratchDir& dir) {
         std::filesystem::create_symlink("small/target.bmp", dir.File("link.bmp"));
         return dir.File("link.bmp");
       }},
      {"relative, from a subdirectory", "target.bmp",
       [](const ScratchDir& dir) {
         std::filesystem::create_symlink("../target.bmp", dir.File("small/link.bmp"));
         return dir.File("small/link.bmp");
       }},
      {"a chain of links", "small/target.bmp",
       [](const ScratchDir& dir) {
         // The chain changes directory on its way: link.bmp leads to small/middle.bmp, whose text
         // "target.bmp" is then read relative to small, so the file is created as
         // small/target.bmp.
         std::filesystem::create_symlink("small/middle.bmp", dir.File("link.bmp"));
         std::filesystem::create_symlink("target.bmp", dir.File("small/middle.bmp"));
         return dir.File("link.bmp");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::filesystem::create_directory(dir.Path() / "small");
    const std::string path = c.make(dir);
    const std::string target = dir.File(c.target);
    {
      CAtomicFile file;
      ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite));
      EXPECT_FALSE(file.IsDirect());
      // Only "new" gets through. Writing straight through the link would leave those 3 bytes at
      // the target, so the check after this scope expects nothing there.
      ScriptedWriteFailure full(3);
      EXPECT_THROW(WriteAll(file, kNew), CFileException);
      EXPECT_THROW(file.Close(), CFileException);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
    // Everything in the tree, by its path from the scratch directory.
    const auto tree = [&dir] {
      std::set<std::string> names;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
        names.insert(entry.path().lexically_relative(dir.Path()).string());
      }
      return names;
    };
    // The names are taken before the file is opened again and the target is added to them: the
    // successful write may add that one entry and no other.
    auto expected = tree();
    expected.insert(c.target);
    CAtomicFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite));
    WriteAll(file, kNew);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)))
        << "the target appears only once it is complete";
    file.Close();
    // The path written is still a link, and the target is a regular file in its own right, since
    // symlink_status does not follow links.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
    EXPECT_EQ(ReadBytes(target), kNew);
    EXPECT_EQ(tree(), expected);
  }
}

// The two links point at each other, so resolution never ends and the system's ELOOP is reported.
// Both links have to survive the attempt.
TEST(AtomicFile, ALoopOfLinksCannotBeOpened) {
  ScratchDir dir;
  std::filesystem::create_symlink(dir.File("b.bmp"), dir.File("a.bmp"));
  std::filesystem::create_symlink(dir.File("a.bmp"), dir.File("b.bmp"));
  CAtomicFile file;
  CFileException error;
  EXPECT_FALSE(file.Open(dir.File("a.bmp").c_str(), kCreateWrite, &error));
  EXPECT_EQ(error.m_lOsError, ELOOP);
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"a.bmp", "b.bmp"}));
}

// ---- Paths that name an open descriptor -----------------------------------------------

struct DescriptorPath {
  const char* name;
  // Returns a path that leads to fd. It may create a link in dir, so a listing of dir to compare
  // against has to be taken after the call.
  std::string (*make)(int fd, const ScratchDir& dir);
};

// These are different spellings of one descriptor. The process ID form and the link cannot be
// recognised by a fixed prefix such as /dev/fd/ or /proc/self/fd/ alone.
const DescriptorPath kDescriptorPaths[] = {
    {"/dev/fd/N", [](int fd, const ScratchDir&) { return "/dev/fd/" + std::to_string(fd); }},
    {"/proc/self/fd/N",
     [](int fd, const ScratchDir&) { return "/proc/self/fd/" + std::to_string(fd); }},
    {"/proc/thread-self/fd/N",
     [](int fd, const ScratchDir&) { return "/proc/thread-self/fd/" + std::to_string(fd); }},
    {"/proc/PID/fd/N",
     [](int fd, const ScratchDir&) {
       return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
     }},
    {"a link to /dev/fd/N",
     [](int fd, const ScratchDir& dir) {
       std::filesystem::create_symlink("/dev/fd/" + std::to_string(fd), dir.File("out.bmp"));
       return dir.File("out.bmp");
     }},
};

// The descriptor is written as it is, at its offset and with its flags: the file behind
// it is never truncated, replaced or reopened, and the descriptor stays the caller's.
TEST(AtomicFile, ADescriptorPathWritesToTheDescriptorItself) {
  for (const auto& c : kDescriptorPaths) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string log = dir.File("keep.log");
    WriteBytes(log, kOld);
    // O_APPEND is a flag of the open file: writes through this descriptor go to the end, whereas
    // opening the path anew without it would start at offset 0 and overwrite "old".
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat before {};
    ASSERT_EQ(::fstat(fd, &before), 0);
    const std::string path = c.make(fd, dir);
    const auto entries = dir.Entries();
    {
      // A descriptor written directly is not synced at all, so the log has to stay empty through
      // Close.
      SyncLog syncs;
      CAtomicFile file;
      ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite));
      EXPECT_TRUE(file.IsDirect());
      EXPECT_TRUE(file.GetTempPath().IsEmpty());
      WriteAll(file, kNew);
      file.Close();
      EXPECT_EQ(syncs.Text(), "");
    }
    ASSERT_EQ(::write(fd, "!", 1), 1) << "the caller's descriptor is still open";
    ::close(fd);
    // The three parts follow one another: "old", then the 7 picture bytes, then the caller's own
    // "!", 11 bytes in all.
    std::vector<std::uint8_t> expected = kOld;
    expected.insert(expected.end(), kNew.begin(), kNew.end());
    expected.push_back('!');
    EXPECT_EQ(ReadBytes(log), expected);
    struct stat after {};
    ASSERT_EQ(::stat(log.c_str(), &after), 0);
    // The same inode number shows that the log was written in place and not exchanged for a new
    // file by a rename.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(dir.Entries(), entries);
  }
}

TEST(AtomicFile, ADescriptorIsWrittenWhateverItIs) {
  ScratchDir dir;
  {
    // A file opened for reading and writing, at an offset: written from there.
    const std::string path = dir.File("offset.bin");
    WriteBytes(path, std::vector<std::uint8_t>(10, 'x'));
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 2, SEEK_SET), 2);
    CAtomicFile file;
    ASSERT_TRUE(file.Open(("/dev/fd/" + std::to_string(fd)).c_str(), kCreateWrite));
    WriteAll(file, kOld);
    file.Close();
    // Starting at 2, the 3 bytes move the offset to 5. A separate open of the path would have its
    // own offset and leave this one at 2.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 5) << "the offset is shared with the caller";
    ::close(fd);
    EXPECT_EQ(ReadBytes(path),
              (std::vector<std::uint8_t>{'x', 'x', 'o', 'l', 'd', 'x', 'x', 'x', 'x', 'x'}));
  }
  {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    CAtomicFile file;
    ASSERT_TRUE(file.Open(("/proc/self/fd/" + std::to_string(fds[1])).c_str(), kCreateWrite));
    WriteAll(file, kNew);
    file.Close();
    ::close(fds[1]);
    std::vector<std::uint8_t> received(64);
    // The write end is closed by now, so read returns at once, with 0 if nothing had been written,
    // and cannot hang the test. The 7 bytes fit the buffer in one read.
    const ssize_t n = ::read(fds[0], received.data(), received.size());
    ::close(fds[0]);
    // A failed read gives -1, which becomes an empty result and not a huge size after conversion.
    received.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(received, kNew) << "the pipe's only writer was closed: the picture, then EOF";
  }
  EXPECT_TRUE(dir.Entries() == std::set<std::string>{"offset.bin"});
}

// The refusal has to come from Open, so that a caller learns of it before producing a picture. The
// three real descriptors stay open until the loop is over, because the paths refer to them by
// number.
TEST(AtomicFile, ADescriptorThatCannotBeWrittenIsRefusedAtOpen) {
  ScratchDir dir;
  WriteBytes(dir.File("plain"), kOld);
  const int readOnly = ::open(dir.File("plain").c_str(), O_RDONLY | O_CLOEXEC);
  const int directory = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // An O_PATH descriptor only names a file and can neither read nor write it, although the file
  // itself may be writable.
  const int pathOnly = ::open(dir.File("plain").c_str(), O_PATH | O_CLOEXEC);
  // Far above any descriptor this process holds, and above the lowest free one, which
  // opening the path itself takes.
  constexpr int kNotOpen = 1 << 20;
  const struct {
    const char* name;
    int fd;
    int cause;
  } cases[] = {
      {"opened for reading", readOnly, CFileException::invalidFile},
      {"a directory", directory, CFileException::accessDenied},
      {"a path-only descriptor", pathOnly, CFileException::invalidFile},
      {"not open", kNotOpen, CFileException::invalidFile},
  };
  for (const auto& c : cases) {
    CAtomicFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(("/dev/fd/" + std::to_string(c.fd)).c_str(), kCreateWrite, &error))
        << c.name;
    EXPECT_EQ(error.m_cause, c.cause) << c.name;
    EXPECT_FALSE(file.IsOpen()) << c.name;
  }
  for (const int fd : {readOnly, directory, pathOnly}) ::close(fd);
  EXPECT_EQ(ReadBytes(dir.File("plain")), kOld);
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"plain"});
}

// Another process's descriptor is taken from it as it is (where the system lets this
// process reach into the other one), never reopened through the path: the child's log,
// open for appending, gets the picture after its lines.
TEST(AtomicFile, AnotherProcesssDescriptorIsWrittenAsItIs) {
  ScratchDir dir;
  const std::string log = dir.File("keep.log");
  WriteBytes(log, kOld);
  // O_CLOEXEC takes effect at exec, not at fork, so the child inherits this descriptor under the
  // same number.
  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int hold[2];
  ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Holds the log open until the parent is done with it.
    ::close(hold[1]);
    char byte = 0;
    // The read blocks until the last write end of the pipe is closed, which is why the child
    // closes its own copy first. The parent's close, or its death, then ends the wait. Leaving
    // through _exit skips the destructors and buffers the child inherited from the test.
    while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(hold[0]);
  // The parent closes its own copy right after this, so the log can be reached only through the
  // child's descriptor.
  const std::string path = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(fd);
  ::close(fd);
  CAtomicFile file;
  CFileException error;
  // The result is kept and judged only after the child has been released and collected, since an
  // assertion that returned earlier would leave the child waiting.
  const bool opened = file.Open(path.c_str(), kCreateWrite, &error);
  if (opened) {
    EXPECT_TRUE(file.IsDirect());
    WriteAll(file, kNew);
    file.Close();
  }
  ::close(hold[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // EPERM means the system's policy forbids access to the other process, so the test is skipped.
  // Any other error fails the assertion that follows.
  if (!opened && error.m_lOsError == EPERM) GTEST_SKIP() << "may not reach into the child";
  ASSERT_TRUE(opened) << error.m_lOsError;
  std::vector<std::uint8_t> expected = kOld;
  expected.insert(expected.end(), kNew.begin(), kNew.end());
  EXPECT_EQ(ReadBytes(log), expected);
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"keep.log"});
}

// ---- SIGPIPE ---------------------------------------------------------------------------

bool IsPending(int signal) {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, signal) == 1;
}

bool IsBlocked(int signal) {
  sigset_t mask;
  // With a null set, nothing is changed and the call only reads the current mask.
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

// A pipe whose reader went away is a failed write (EPIPE), never a signal: SIGPIPE's
// default would end the calling process. The caller's mask and a SIGPIPE it had pending
// already are left as they were.
TEST(AtomicFile, APipeWithoutReaderFailsTheWriteWithoutASignal) {
  const struct {
    const char* name;
    bool blocked;  // the caller blocks SIGPIPE itself
    bool pending;  // and has one pending already
  } cases[] = {
      {"SIGPIPE not blocked", false, false},
      {"SIGPIPE blocked", true, false},
      {"SIGPIPE blocked and pending", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sigset_t sigpipe;
    sigemptyset(&sigpipe);
    sigaddset(&sigpipe, SIGPIPE);
    sigset_t previous;
    // The mask is set explicitly either way, so the case does not depend on what the test process
    // inherited. The earlier mask is put back at the end of the case.
    ASSERT_EQ(pthread_sigmask(c.blocked ? SIG_BLOCK : SIG_UNBLOCK, &sigpipe, &previous), 0);
    if (c.pending) {
      // The signal is sent to this thread, which blocks it in this case, so it stays pending and
      // is not delivered.
      ASSERT_EQ(pthread_kill(pthread_self(), SIGPIPE), 0);
    }
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    {
      CAtomicFile file;
      // Opening succeeds although the read end is closed already; the missing reader shows only at
      // the first write.
      ASSERT_TRUE(file.Open(("/dev/fd/" + std::to_string(fds[1])).c_str(), kCreateWrite));
      try {
        WriteAll(file, kNew);
        ADD_FAILURE() << "no exception";
      } catch (const CFileException& e) {
        EXPECT_EQ(e.m_lOsError, EPIPE);
      }
    }
    ::close(fds[1]);
    EXPECT_EQ(IsBlocked(SIGPIPE), c.blocked);
    // In the case that is blocked with nothing pending, the SIGPIPE caused by the write itself has
    // to be gone. In the last case exactly the caller's own signal remains, as a standard signal
    // is held at most once.
    EXPECT_EQ(IsPending(SIGPIPE), c.pending);
    if (c.pending) {
      const timespec now{};
      // The pending signal is taken before the mask is restored, since unblocking it would deliver
      // it and end the process. The zero timeout makes this a poll that cannot wait.
      EXPECT_EQ(sigtimedwait(&sigpipe, nullptr, &now), SIGPIPE);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
}

// ---- Syncs -----------------------------------------------------------------------------

// A new file is renamed into place unsynced (a crash can lose only a file that never
// existed); a replacement is synced first, so that the rename can never publish an
// incomplete picture. The directory is never synced.
TEST(AtomicFile, OnlyAReplacementIsSyncedAndNeverTheDirectory) {
  ScratchDir dir;
  WriteBytes(dir.File("old.bmp"), kOld);
  const struct {
    const char* name;
    const char* file;
    const char* syncs;
  } cases[] = {
      {"a new file", "new.bmp", ""},
      {"a replaced file", "old.bmp", "f"},
  };
  for (const auto& c : cases) {
    // A fresh log for each case covers everything from Open to Close. The replacement expects
    // exactly "f": one file sync and no 'd'.
    SyncLog syncs;
    CAtomicFile file;
    ASSERT_TRUE(file.Open(dir.File(c.file).c_str(), kCreateWrite));
    WriteAll(file, kNew);
    file.Close();
    EXPECT_EQ(syncs.Text(), c.syncs) << c.name;
    EXPECT_EQ(ReadBytes(dir.File(c.file)), kNew) << c.name;
  }
}

// ---- The temporary file's name ---------------------------------------------------------

TEST_F(AtomicFileTest, TheTemporaryFileIsNamedWhileItExists) {
  CAtomicFile file;
  EXPECT_TRUE(file.GetTempPath().IsEmpty());
  ASSERT_TRUE(file.Open(m_target.c_str(), kCreateWrite));
  const std::string temp = file.GetTempPath().str();
  ASSERT_FALSE(temp.empty());
  // A rename works only within one file system, so the temporary has to lie in the target's own
  // directory.
  EXPECT_EQ(std::filesystem::path(temp).parent_path(), m_dir.Path());
  WriteAll(file, kNew);
  // The bytes can be read from the temporary before Close, so Write does not hold them back in the
  // object.
  EXPECT_EQ(ReadBytes(temp), kNew);
  file.Close();
  EXPECT_TRUE(file.GetTempPath().IsEmpty());
  EXPECT_EQ(ReadBytes(m_target), kNew);

  // The same object can be used again after Close. The second round shows that Abort clears the
  // name as well and removes the file it stood for.
  ASSERT_TRUE(file.Open(m_target.c_str(), kCreateWrite));
  const std::string second = file.GetTempPath().str();
  file.Abort();
  EXPECT_TRUE(file.GetTempPath().IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(second));
}

// What a command's signal handler does: it removes the temporary file by its name. The
// target stays as it was, and a Close that follows fails.
TEST_F(AtomicFileTest, ATemporaryFileRemovedByItsNameLeavesTheTarget) {
  CAtomicFile file;
  ASSERT_TRUE(file.Open(m_target.c_str(), kCreateWrite));
  WriteAll(file, kNew);
  // Without its source, the rename in Close cannot succeed, and Close must report that instead of
  // leaving the caller to believe the picture was written.
  ASSERT_EQ(::unlink(file.GetTempPath().c_str()), 0);
  EXPECT_THROW(file.Close(), CFileException);
  ExpectOldFileAlone();
}

TEST(AtomicFile, FifoIsWrittenDirectly) {
  ScratchDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::uint8_t> received;
  // Opening a FIFO for reading blocks until a writer opens it, and the other way round, so the two
  // ends need separate threads.
  std::thread reader([&] { received = ReadBytes(fifo); });
  {
    CAtomicFile file;
    // EXPECT and not ASSERT: an early return would destroy a thread that has not been joined,
    // which ends the program.
    EXPECT_TRUE(file.Open(fifo.c_str(), kCreateWrite));
    EXPECT_TRUE(file.IsDirect());
    WriteAll(file, kNew);
    file.Close();
  }
  // Close has ended the stream, so the reader sees the end of the data and finishes. Its buffer
  // may be looked at only after the join.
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
  // Making a device node usually takes special privileges, so a refusal skips the test and does
  // not fail it.
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot make a device node here (errno " << errno << ")";
  }
  CAtomicFile file;
  ASSERT_TRUE(file.Open(node.c_str(), kCreateWrite));
  EXPECT_TRUE(file.IsDirect());
  WriteAll(file, kNew);
  file.Close();
  // Replacing by rename would have left a regular file under this name; the node has to be a
  // character device still.
  EXPECT_TRUE(S_ISCHR(FileMode(node)));
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"null"});
}

}  // namespace
}  // namespace plotvane
