// SPDX-License-Identifier: MIT
// ChartToBmp against a file system that fails it: a full disk (scripted, and a real
// small one), a read-only directory, paths that cannot name a new file, and a target
// that changes while the picture is written. Every failure must return its code,
// leave no temporary or partial file, and leave a picture already at the path as it
// was, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hooks/scripted_hooks.h"
#include "framework/file.h"
#include "support/test_files.h"
#include "entry/test_reliability_support.h"

namespace plotvane {
namespace {

using reliability::ChartCall;
using reliability::FullChart;
using test_support::IsCompleteBmp;
using test_support::PathExists;
using reliability::PreviousPicture;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::TreeEntries;
using test_support::WriteBytes;

// Names a parameterised case after its `name` field.
struct NamedCase {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& testCase) const {
    return testCase.param.name;
  }
};

// The size of the file FullChart() writes: 320 x 240 at 24 bits.
constexpr std::uint64_t kPictureBytes = 54 + 960 * 240;

// A scratch directory holding an earlier picture at the path the call writes to.
class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(Target(), PreviousPicture());
    m_before = TreeEntries(m_dir.Path());
  }

  std::string Target() const { return m_dir.File("chart.bmp"); }

  // The call failed with `code` and left the directory and the earlier picture as
  // they were.
  void ExpectUntouched(std::int32_t result, std::int32_t code) const {
    EXPECT_EQ(result, code);
    EXPECT_EQ(TreeEntries(m_dir.Path()), m_before);
    EXPECT_EQ(ReadBytes(Target()), PreviousPicture());
  }

  ScratchDir m_dir;
  ChartCall m_call = FullChart();
  std::set<std::string> m_before;
};

// ---- A full disk, through the file layer ---------------------------------------------

struct WriteFault {
  const char* name;
  std::uint64_t allowed;  // bytes the disk takes before it fails
  int osError;
  bool failFinish;  // the sync of the finished file fails too
};

void PrintTo(const WriteFault& param, std::ostream* os) { *os << param.name; }

class DiskFull : public FaultTest, public ::testing::WithParamInterface<WriteFault> {};

TEST_F(FaultTest, TheWriteCountOfTheSeamIsTheFileSize) {
  // Pins the meaning of the byte counts below: without a fault the seam sees exactly
  // the bytes of the file.
  ScriptedWriteFailure script(~std::uint64_t{0});
  ASSERT_EQ(m_call.Run(Target()), PLOTVANE_OK);
  EXPECT_EQ(script.Written(), kPictureBytes);
  EXPECT_TRUE(IsCompleteBmp(ReadBytes(Target()), 320, 240));
}

TEST_P(DiskFull, FailsWithTheWriteCodeAndKeepsTheEarlierPicture) {
  const WriteFault& fault = GetParam();
  {
    ScriptedWriteFailure script(fault.allowed, fault.osError, fault.failFinish);
    ExpectUntouched(m_call.Run(Target()), PLOTVANE_E_WRITE_FILE);
  }
  // Without an earlier picture nothing at all is left.
  ASSERT_EQ(::unlink(Target().c_str()), 0);
  ScriptedWriteFailure script(fault.allowed, fault.osError, fault.failFinish);
  EXPECT_EQ(m_call.Run(Target()), PLOTVANE_E_WRITE_FILE);
  EXPECT_TRUE(TreeEntries(m_dir.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DiskFull,
    ::testing::Values(WriteFault{"nothing_fits", 0, ENOSPC, false},
                      WriteFault{"inside_the_file_header", 13, ENOSPC, false},
                      WriteFault{"after_the_file_header", 14, ENOSPC, false},
                      WriteFault{"after_the_information_header", 54, ENOSPC, false},
                      WriteFault{"half_the_rows", 54 + 960 * 120, ENOSPC, false},
                      WriteFault{"the_last_byte", kPictureBytes - 1, ENOSPC, false},
                      WriteFault{"the_sync", kPictureBytes, ENOSPC, true},
                      WriteFault{"quota", 4096, EDQUOT, false},
                      WriteFault{"file_too_large", 4096, EFBIG, false},
                      WriteFault{"device_error", 4096, EIO, false},
                      WriteFault{"device_error_on_sync", kPictureBytes, EIO, true}),
    NamedCase());

// ---- Faults that need a process of their own ---------------------------------------

// Runs `body` in a child process and returns what it reported: empty when it passed,
// "skip: why" when the machine does not allow the test, otherwise what failed. The
// child may change its mounts or its user without touching this process.
std::string InChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    const std::string report = body();
    std::size_t done = 0;
    while (done < report.size()) {
      const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return report + " (the child process ended with status " + std::to_string(status) + ")";
  }
  return report;
}

// Turns a child's report into the test's outcome.
#define EXPECT_CHILD_PASSES(body)                              \
  do {                                                         \
    const std::string report_ = InChild(body);                 \
    if (report_.rfind("skip: ", 0) == 0) GTEST_SKIP() << report_; \
    EXPECT_EQ(report_, "");                                    \
  } while (false)

// The checks of a child, collected as text.
class ChildReport {
 public:
  void Expect(bool condition, const std::string& what) {
    if (!condition) m_text << what << "; ";
  }
  void ExpectCode(std::int32_t result, std::int32_t code, const std::string& what) {
    if (result != code) m_text << what << ": result " << result << ", expected " << code << "; ";
  }
  std::string Text() const { return m_text.str(); }

 private:
  std::ostringstream m_text;
};

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A small file system mounted in a mount namespace of the calling process, so that it
// disappears with the process however the test ends.
std::string MountSmallFileSystem(const std::string& where, const char* options) {
  if (::unshare(CLONE_NEWNS) != 0) return "skip: no mount namespace (" + Errno("unshare") + ")";
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return "skip: " + Errno("making the mounts private");
  }
  if (::mount("plotvane-test", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0) {
    return "skip: no tmpfs mount (" + Errno("mount") + ")";
  }
  return "";
}

struct SmallDisk {
  const char* name;
  const char* options;  // tmpfs mount options
  bool readOnly;        // remounted read-only once the earlier picture is in place
  std::int32_t code;
};

void PrintTo(const SmallDisk& param, std::ostream* os) { *os << param.name; }

class RealDisk : public FaultTest, public ::testing::WithParamInterface<SmallDisk> {};

TEST_P(RealDisk, FailsWithItsCodeAndKeepsTheEarlierPicture) {
  const SmallDisk& disk = GetParam();
  const std::string mountPoint = m_dir.File("small");
  ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
  const ChartCall& call = m_call;
  EXPECT_CHILD_PASSES([&]() -> std::string {
    if (std::string failed = MountSmallFileSystem(mountPoint, disk.options); !failed.empty()) {
      return failed;
    }
    const std::string target = mountPoint + "/chart.bmp";
    WriteBytes(target, PreviousPicture());
    if (ReadBytes(target) != PreviousPicture()) return "skip: the small disk holds no picture";
    if (disk.readOnly &&
        ::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return "skip: " + Errno("remounting read-only");
    }
    const auto before = TreeEntries(mountPoint);
    ChildReport report;
    report.ExpectCode(call.Run(target), disk.code, "replacing the picture");
    report.Expect(ReadBytes(target) == PreviousPicture(), "the earlier picture changed");
    report.Expect(TreeEntries(mountPoint) == before, "files were left behind");
    return report.Text();
  });
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RealDisk,
    ::testing::Values(
        // 230 KB of picture on a 32 KB disk.
        SmallDisk{"no_room_for_the_rows", "size=32k", false, PLOTVANE_E_WRITE_FILE},
        // The root directory and the earlier picture take both inodes.
        SmallDisk{"no_room_for_another_file", "size=1m,nr_inodes=2", false,
                  PLOTVANE_E_CREATE_FILE},
        SmallDisk{"read_only", "size=1m", true, PLOTVANE_E_CREATE_FILE}),
    NamedCase());

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = static_cast<gid_t>(-1);

// Permissions do not stop root: a child that is root first becomes `nobody`, a member
// of `group` alone when one is given. Returns a skip message when that is not allowed
// here, or "" when the child may go on.
std::string BecomeUnprivileged(gid_t group = kNoGroup) {
  if (::geteuid() != 0) return group == kNoGroup ? "" : "skip: needs root to join a group";
  const int groups = group == kNoGroup ? 0 : 1;
  if (::setgroups(static_cast<std::size_t>(groups), &group) != 0 || ::setgid(kNobody) != 0 ||
      ::setuid(kNobody) != 0) {
    return "skip: cannot become an unprivileged user (" + Errno("setuid") + ")";
  }
  return "";
}

// Permissions do not stop root, so the call is made by a child that has become an
// unprivileged user.
TEST_F(FaultTest, AReadOnlyDirectoryRefusesTheFileAndKeepsTheEarlierPicture) {
  const std::string locked = m_dir.File("locked");
  ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
  const std::string target = locked + "/chart.bmp";
  WriteBytes(target, PreviousPicture());
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0755), 0);
  const auto before = TreeEntries(m_dir.Path());
  const ChartCall& call = m_call;
  EXPECT_CHILD_PASSES([&]() -> std::string {
    if (const std::string skip = BecomeUnprivileged(); !skip.empty()) return skip;
    const std::string probe = locked + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      return "skip: this user may write into a read-only directory";
    }
    ChildReport report;
    report.ExpectCode(call.Run(target), PLOTVANE_E_CREATE_FILE, "replacing the picture");
    report.ExpectCode(call.Run(locked + "/new.bmp"), PLOTVANE_E_CREATE_FILE, "a new picture");
    return report.Text();
  });
  EXPECT_EQ(ReadBytes(target), PreviousPicture());
  EXPECT_EQ(TreeEntries(m_dir.Path()), before);
}

// A file its owner made read-only is not replaced by someone who could not have
// truncated it, even in a directory they may write to.
TEST_F(FaultTest, AReadOnlyPictureIsNotReplacedByAnotherUser) {
  const std::string open = m_dir.File("open");
  ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  const std::string target = open + "/chart.bmp";
  WriteBytes(target, PreviousPicture());
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0755), 0);
  const auto before = TreeEntries(m_dir.Path());
  const ChartCall& call = m_call;
  EXPECT_CHILD_PASSES([&]() -> std::string {
    if (const std::string skip = BecomeUnprivileged(); !skip.empty()) return skip;
    if (::access(target.c_str(), W_OK) == 0) return "skip: this user may write the file";
    ChildReport report;
    report.ExpectCode(call.Run(target), PLOTVANE_E_CREATE_FILE, "replacing a read-only picture");
    return report.Text();
  });
  EXPECT_EQ(ReadBytes(target), PreviousPicture());
  EXPECT_EQ(TreeEntries(m_dir.Path()), before);
}

// ---- The owner of a replaced picture -------------------------------------------------

struct FileOwner {
  uid_t uid;
  gid_t gid;
  mode_t mode;
};

FileOwner OwnerOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {kNobody, kNoGroup, 0};
  return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

bool operator==(const FileOwner& a, const FileOwner& b) {
  return a.uid == b.uid && a.gid == b.gid && a.mode == b.mode;
}

void PrintTo(const FileOwner& owner, std::ostream* os) {
  *os << owner.uid << ":" << owner.gid << " " << std::oct << owner.mode << std::dec;
}

constexpr uid_t kDaemon = 1;
// A group of no user, given to the pictures that a member of it may write.
constexpr gid_t kSharedGroup = 4242;

TEST_F(FaultTest, RootReplacingAPictureKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the picture another owner";
  ASSERT_EQ(::chown(Target().c_str(), kDaemon, kSharedGroup), 0);
  ASSERT_EQ(::chmod(Target().c_str(), 0640), 0);
  ASSERT_EQ(m_call.Run(Target()), PLOTVANE_OK);
  EXPECT_TRUE(IsCompleteBmp(ReadBytes(Target()), 320, 240));
  EXPECT_EQ(OwnerOf(Target()), (FileOwner{kDaemon, kSharedGroup, 0640}));
  EXPECT_EQ(TreeEntries(m_dir.Path()), m_before);
}

struct SharedPicture {
  const char* name;
  mode_t directoryMode;
  uid_t owner;  // of the picture, group-writable by kSharedGroup
  std::int32_t code;
};

void PrintTo(const SharedPicture& param, std::ostream* os) { *os << param.name; }

class SharedDirectory : public FaultTest, public ::testing::WithParamInterface<SharedPicture> {};

// A member of the picture's group may write it, but a replacement would belong to the
// member (or, in a sticky directory, could not be renamed over it): the picture is
// refused before anything is drawn and stays its owner's, as it was.
TEST_P(SharedDirectory, APictureIsReplacedOnlyWhereItsOwnerIsKept) {
  const SharedPicture& param = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the picture another owner";
  const std::string shared = m_dir.File("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(shared.c_str(), param.directoryMode), 0);
  ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0755), 0);
  const std::string target = shared + "/chart.bmp";
  WriteBytes(target, PreviousPicture());
  ASSERT_EQ(::chown(target.c_str(), param.owner, kSharedGroup), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
  const FileOwner owner = OwnerOf(target);
  const auto before = TreeEntries(m_dir.Path());
  const ChartCall& call = m_call;
  EXPECT_CHILD_PASSES([&]() -> std::string {
    if (const std::string skip = BecomeUnprivileged(kSharedGroup); !skip.empty()) return skip;
    if (::access(target.c_str(), W_OK) != 0) return "skip: the group member may not write";
    ChildReport report;
    report.ExpectCode(call.Run(target), param.code, "replacing the shared picture");
    return report.Text();
  });
  EXPECT_EQ(OwnerOf(target), owner);
  if (param.code == PLOTVANE_OK) {
    EXPECT_TRUE(IsCompleteBmp(ReadBytes(target), 320, 240));
  } else {
    EXPECT_EQ(ReadBytes(target), PreviousPicture());
  }
  EXPECT_EQ(TreeEntries(m_dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SharedDirectory,
    ::testing::Values(
        SharedPicture{"another_users_picture", 0777, kDaemon, PLOTVANE_E_CREATE_FILE},
        SharedPicture{"another_users_picture_in_a_sticky_directory", 01777, kDaemon,
                      PLOTVANE_E_CREATE_FILE},
        SharedPicture{"the_callers_own_picture_in_a_sticky_directory", 01777, kNobody,
                      PLOTVANE_OK}),
    NamedCase());

// ---- Descriptors, links and pipes ------------------------------------------------------

// `/dev/stdout` appended to a log names the descriptor: the picture goes after the log's
// lines, and the log is never replaced.
TEST_F(FaultTest, StandardOutputAppendedToALogKeepsTheLog) {
  const std::string log = m_dir.File("keep.log");
  const std::string line = "important log line\n";
  WriteBytes(log, std::vector<std::uint8_t>(line.begin(), line.end()));
  const ChartCall& call = m_call;
  EXPECT_CHILD_PASSES([&]() -> std::string {
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) != STDOUT_FILENO) return Errno("redirecting");
    ::close(fd);
    ChildReport report;
    report.ExpectCode(call.Run("/dev/stdout"), PLOTVANE_OK, "writing to standard output");
    return report.Text();
  });
  const auto bytes = ReadBytes(log);
  ASSERT_GE(bytes.size(), line.size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(line.size())),
            line);
  EXPECT_TRUE(IsCompleteBmp(
      std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(line.size()),
                                bytes.end()),
      320, 240));
}

// A dangling link into a full disk: the file it names is made beside it and renamed into
// place only when whole, so nothing cut off is left there.
TEST_F(FaultTest, ADanglingLinkIntoAFullDiskLeavesNoCutOffTarget) {
  const std::string mountPoint = m_dir.File("small");
  ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
  const std::string link = m_dir.File("dangling.bmp");
  ASSERT_EQ(::symlink("small/target.bmp", link.c_str()), 0);
  const ChartCall& call = m_call;
  EXPECT_CHILD_PASSES([&]() -> std::string {
    if (std::string failed = MountSmallFileSystem(mountPoint, "size=32k"); !failed.empty()) {
      return failed;
    }
    ChildReport report;
    report.ExpectCode(call.Run(link), PLOTVANE_E_WRITE_FILE, "writing through the link");
    report.Expect(TreeEntries(mountPoint).empty(), "files were left on the full disk");
    return report.Text();
  });
}

// A FIFO whose reader stops after 100 bytes: the call fails with the write code, and
// the caller, with SIGPIPE at its default, lives on to see it.
TEST_F(FaultTest, AFifoWhoseReaderGoesAwayFailsTheCallAndSparesTheCaller) {
  const std::string fifo = m_dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const ChartCall& call = m_call;
  EXPECT_CHILD_PASSES([&]() -> std::string {
    ::signal(SIGPIPE, SIG_DFL);
    std::thread reader([&] {
      const int fd = ::open(fifo.c_str(), O_RDONLY);
      char buffer[100];
      std::size_t got = 0;
      while (fd >= 0 && got < sizeof buffer) {
        const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      if (fd >= 0) ::close(fd);
    });
    const std::int32_t result = call.Run(fifo);
    reader.join();
    ChildReport report;
    report.ExpectCode(result, PLOTVANE_E_WRITE_FILE, "writing to a FIFO without a reader");
    return report.Text();
  });
}

// ---- Paths that cannot name a new file ---------------------------------------------

struct UnusablePath {
  const char* name;
  // The path, made from the scratch directory; may create what it needs there.
  std::string (*make)(const ScratchDir& dir);
};

void PrintTo(const UnusablePath& param, std::ostream* os) { *os << param.name; }

class BadPath : public FaultTest, public ::testing::WithParamInterface<UnusablePath> {};

TEST_P(BadPath, IsRefusedAsACreateFailureAndChangesNothing) {
  const std::string path = GetParam().make(m_dir);
  m_before = TreeEntries(m_dir.Path());
  ExpectUntouched(m_call.Run(path), PLOTVANE_E_CREATE_FILE);
}

std::string MakeSubdirectory(const ScratchDir& dir, const std::string& name) {
  const std::string path = dir.File(name);
  if (::mkdir(path.c_str(), 0755) != 0) ADD_FAILURE() << Errno("mkdir");
  WriteBytes(path + "/inside.bmp", PreviousPicture());
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadPath,
    ::testing::Values(
        UnusablePath{"the_scratch_directory",
                     [](const ScratchDir& dir) { return dir.Path().string(); }},
        UnusablePath{"a_directory_with_a_trailing_slash",
                     [](const ScratchDir& dir) { return MakeSubdirectory(dir, "sub") + "/"; }},
        UnusablePath{"a_directory_named_like_a_picture",
                     [](const ScratchDir& dir) { return MakeSubdirectory(dir, "dir.bmp"); }},
        UnusablePath{"a_link_to_a_directory",
                     [](const ScratchDir& dir) {
                       const std::string target = MakeSubdirectory(dir, "real");
                       const std::string link = dir.File("link.bmp");
                       if (::symlink(target.c_str(), link.c_str()) != 0) ADD_FAILURE();
                       return link;
                     }},
        UnusablePath{"a_loop_of_links",
                     [](const ScratchDir& dir) {
                       const std::string a = dir.File("a.bmp");
                       const std::string b = dir.File("b.bmp");
                       if (::symlink(b.c_str(), a.c_str()) != 0 ||
                           ::symlink(a.c_str(), b.c_str()) != 0) {
                         ADD_FAILURE() << Errno("symlink");
                       }
                       return a;
                     }},
        UnusablePath{"a_missing_directory",
                     [](const ScratchDir& dir) { return dir.File("missing/chart.bmp"); }},
        UnusablePath{"two_missing_directories",
                     [](const ScratchDir& dir) { return dir.File("missing/deeper/chart.bmp"); }},
        UnusablePath{"a_file_used_as_a_directory",
                     [](const ScratchDir& dir) { return dir.File("chart.bmp/inner.bmp"); }},
        UnusablePath{"a_name_one_longer_than_the_file_system_allows",
                     [](const ScratchDir& dir) {
                       return dir.File(std::string(NAME_MAX + 1 - 4, 'n') + ".bmp");
                     }},
        UnusablePath{"a_path_longer_than_the_system_allows",
                     [](const ScratchDir& dir) {
                       std::string path = dir.Path().string();
                       while (path.size() <= PATH_MAX) path += "/dddddddd";
                       return path + "/chart.bmp";
                     }},
        UnusablePath{"an_empty_path", [](const ScratchDir&) { return std::string(); }}),
    NamedCase());

TEST_F(FaultTest, ANameOfTheLongestLengthIsWritten) {
  // The temporary file beside the target must fit the same directory entry limits.
  const std::string name = std::string(NAME_MAX - 4, 'n') + ".bmp";
  ASSERT_EQ(name.size(), static_cast<std::size_t>(NAME_MAX));
  ASSERT_EQ(m_call.Run(m_dir.File(name)), PLOTVANE_OK);
  EXPECT_TRUE(IsCompleteBmp(ReadBytes(m_dir.File(name)), 320, 240));
  auto expected = m_before;
  expected.insert(name);
  EXPECT_EQ(TreeEntries(m_dir.Path()), expected);
}

// ---- The target changing during the write -------------------------------------------

// What happens at the path while the picture is being written, as another process
// might do it.
enum class Change {
  kOtherPicture,  // another writer puts its own complete file there
  kRemoved,       // the earlier picture is deleted
  kDirectory,     // the earlier picture is replaced by a directory
  kLink,          // the earlier picture is replaced by a link to another file
};

struct TargetChange {
  const char* name;
  Change change;
  std::uint64_t mark;  // bytes written when it happens (past the end: when finishing)
  bool writeFails;     // the disk fills after the change
};

void PrintTo(const TargetChange& param, std::ostream* os) { *os << param.name; }

class TargetReplaced : public FaultTest, public ::testing::WithParamInterface<TargetChange> {
 protected:
  std::vector<std::uint8_t> OtherPicture() const {
    auto bytes = PreviousPicture();
    bytes.back() = 0xA5;
    return bytes;
  }

  // Puts `bytes` at `path` the way a careful writer does: a whole new file renamed over it.
  void RenameInto(const std::string& path, const std::vector<std::uint8_t>& bytes) const {
    const std::string staged = m_dir.File("staged.other");
    WriteBytes(staged, bytes);
    if (::rename(staged.c_str(), path.c_str()) != 0) ADD_FAILURE() << Errno("rename");
  }

  void Apply(Change change) const {
    switch (change) {
      case Change::kOtherPicture: RenameInto(Target(), OtherPicture()); break;
      case Change::kRemoved:
        if (::unlink(Target().c_str()) != 0) ADD_FAILURE() << Errno("unlink");
        break;
      case Change::kDirectory:
        if (::unlink(Target().c_str()) != 0 || ::mkdir(Target().c_str(), 0755) != 0) {
          ADD_FAILURE() << Errno("replacing the file by a directory");
        }
        WriteBytes(Target() + "/inside", OtherPicture());
        break;
      case Change::kLink:
        WriteBytes(m_dir.File("linked.other"), OtherPicture());
        if (::unlink(Target().c_str()) != 0 || ::symlink("linked.other", Target().c_str()) != 0) {
          ADD_FAILURE() << Errno("replacing the file by a link");
        }
        break;
    }
  }
};

TEST_P(TargetReplaced, LeavesTheWholePictureOrTheOtherFileNeverAMix) {
  const TargetChange& param = GetParam();
  // The same call made alone, in a directory of its own.
  ScratchDir aloneDir;
  ASSERT_EQ(m_call.Run(aloneDir.File("alone.bmp")), PLOTVANE_OK);
  const auto alone = ReadBytes(aloneDir.File("alone.bmp"));

  std::set<std::string> changed;
  std::int32_t result = -1;
  {
    ScriptedWriteAction action(param.mark, [&] {
      // What the writer itself has made so far is not part of the change.
      auto own = TreeEntries(m_dir.Path());
      for (const auto& name : m_before) own.erase(name);
      Apply(param.change);
      changed = TreeEntries(m_dir.Path());
      for (const auto& name : own) changed.erase(name);
    });
    ScriptedWriteFailure disk(param.writeFails ? param.mark : ~std::uint64_t{0});
    result = m_call.Run(Target());
    ASSERT_TRUE(action.HasRun());
  }
  // No temporary file may stay, whatever happened: the directory holds what the change
  // made, with the target replaced by the new picture or left as the change made it.
  auto withTarget = changed;
  withTarget.insert("chart.bmp");

  if (param.writeFails || param.change == Change::kDirectory) {
    EXPECT_EQ(result, PLOTVANE_E_WRITE_FILE);
    EXPECT_EQ(TreeEntries(m_dir.Path()), changed);
    switch (param.change) {
      case Change::kOtherPicture: EXPECT_EQ(ReadBytes(Target()), OtherPicture()); break;
      case Change::kRemoved: EXPECT_FALSE(PathExists(Target())); break;
      case Change::kDirectory:
        EXPECT_EQ(ReadBytes(Target() + "/inside"), OtherPicture());
        break;
      case Change::kLink: EXPECT_EQ(ReadBytes(Target()), OtherPicture()); break;
    }
  } else {
    EXPECT_EQ(result, PLOTVANE_OK);
    EXPECT_EQ(ReadBytes(Target()), alone);
    EXPECT_EQ(TreeEntries(m_dir.Path()), withTarget);
  }
  // A file the target pointed at is somebody else's, never written through.
  if (param.change == Change::kLink) {
    EXPECT_EQ(ReadBytes(m_dir.File("linked.other")), OtherPicture());
  }
}

constexpr std::uint64_t kAtFinish = ~std::uint64_t{0};

TEST_F(FaultTest, TheChangeHappensWhenTheMarkIsReached) {
  // Pins what the cases below mean: at the mark, the file being written holds exactly
  // that many bytes.
  for (const std::uint64_t mark : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{14},
                                   std::uint64_t{54}, kPictureBytes / 2, kPictureBytes,
                                   kAtFinish}) {
    SCOPED_TRACE(mark);
    std::uintmax_t written = ~std::uintmax_t{0};
    {
      ScriptedWriteAction action(mark, [&] {
        for (const auto& name : TreeEntries(m_dir.Path())) {
          if (m_before.count(name) == 0) written = std::filesystem::file_size(m_dir.Path() / name);
        }
      });
      ASSERT_EQ(m_call.Run(Target()), PLOTVANE_OK);
      EXPECT_TRUE(action.HasRun());
    }
    EXPECT_EQ(written, std::min(mark, kPictureBytes));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TargetReplaced,
    ::testing::Values(
        TargetChange{"other_picture_before_the_first_byte", Change::kOtherPicture, 0, false},
        TargetChange{"other_picture_after_the_file_header", Change::kOtherPicture, 14, false},
        TargetChange{"other_picture_half_way", Change::kOtherPicture, kPictureBytes / 2, false},
        TargetChange{"other_picture_when_finishing", Change::kOtherPicture, kAtFinish, false},
        TargetChange{"other_picture_then_disk_full", Change::kOtherPicture, 54, true},
        TargetChange{"removed_half_way", Change::kRemoved, kPictureBytes / 2, false},
        TargetChange{"removed_then_disk_full", Change::kRemoved, kPictureBytes / 2, true},
        TargetChange{"directory_half_way", Change::kDirectory, kPictureBytes / 2, false},
        TargetChange{"directory_when_finishing", Change::kDirectory, kAtFinish, false},
        TargetChange{"link_half_way", Change::kLink, kPictureBytes / 2, false},
        TargetChange{"link_then_disk_full", Change::kLink, 14, true}),
    NamedCase());

}  // namespace
}  // namespace plotvane
