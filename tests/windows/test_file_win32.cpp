// SPDX-License-Identifier: MIT
// The Windows file layer: a picture replaces its target only whole, through a
// temporary file beside it; every failure leaves the old file byte for byte and no
// temporary file; paths are ANSI and may be longer than MAX_PATH.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hooks/scripted_hooks.h"
#include "framework/file.h"
#include "plotvane/plotvane.h"
#include "support/test_files.h"
#include "os/win32.h"

namespace plotvane {
namespace {

using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

const std::vector<std::uint8_t> kOld = {'o', 'l', 'd'};

// One small chart written to `path`.
std::int32_t DrawTo(const std::string& path) {
  const double data[] = {3, 5, -2, 4, 8, 1, 6};
  const std::uint32_t colors[] = {0x00FFFFFF, 0x000000FF, 0x00FF0000, 0x0000FF00};
  const OutputArgs output{path.c_str(), 240, 160};
  const GridSize grid{3, 2};
  const ChartArgs chart{PLOTVANE_TYPE_SIDE_BY_SIDE, "File", 1, 4, "x", "y", 1, 5, 0};
  return ChartToBmp(data, colors, &output, &grid, &chart);
}

bool IsBmp(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() > 54 && bytes[0] == 'B' && bytes[1] == 'M';
}

struct Case {
  const char* name;
  std::int32_t result;
  // Prepares the directory and answers the path to draw to.
  std::function<std::string(const ScratchDir&)> setUp;
  // Undoes what would keep the directory from being removed.
  std::function<void(const ScratchDir&)> tearDown = [](const ScratchDir&) {};
};

std::wstring Wide(const std::string& path) {
  return std::wstring(path.begin(), path.end());
}

std::vector<Case> Cases() {
  return {
      {"new file", PLOTVANE_OK, [](const ScratchDir& d) { return d.File("new.bmp"); }},
      {"replaces a file", PLOTVANE_OK,
       [](const ScratchDir& d) {
         WriteBytes(d.File("old.bmp"), kOld);
         return d.File("old.bmp");
       }},
      {"forward and back slashes", PLOTVANE_OK,
       [](const ScratchDir& d) { return d.Path().string() + "\\.\\mixed/..\\mixed.bmp"; }},
      {"missing directory", PLOTVANE_E_CREATE_FILE,
       [](const ScratchDir& d) { return d.File("missing\\chart.bmp"); }},
      {"a directory", PLOTVANE_E_CREATE_FILE, [](const ScratchDir& d) { return d.Path().string(); }},
      {"read-only target", PLOTVANE_E_CREATE_FILE,
       [](const ScratchDir& d) {
         WriteBytes(d.File("locked.bmp"), kOld);
         ::SetFileAttributesW(Wide(d.File("locked.bmp")).c_str(), FILE_ATTRIBUTE_READONLY);
         return d.File("locked.bmp");
       },
       [](const ScratchDir& d) {
         ::SetFileAttributesW(Wide(d.File("locked.bmp")).c_str(), FILE_ATTRIBUTE_NORMAL);
       }},
      {"invalid name", PLOTVANE_E_CREATE_FILE, [](const ScratchDir& d) { return d.File("a?b.bmp"); }},
  };
}

TEST(FileWin32, ResultCodesAndWhatIsLeftBehind) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = c.setUp(dir);
    const std::set<std::string> before = dir.Entries();
    const std::vector<std::uint8_t> old = ReadBytes(path);
    EXPECT_EQ(DrawTo(path), c.result);
    if (c.result == PLOTVANE_OK) {
      EXPECT_TRUE(IsBmp(ReadBytes(path)));
    } else {
      EXPECT_EQ(ReadBytes(path), old);
      // No temporary file, nothing new at all.
      EXPECT_EQ(dir.Entries(), before);
    }
    c.tearDown(dir);
  }
}

TEST(FileWin32, ReplacedFileKeepsItsHiddenAndSystemAttributes) {
  // What the user set on the file stays; the new content is marked for backup.
  const DWORD kCases[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
  for (const DWORD kept : kCases) {
    SCOPED_TRACE(kept);
    ScratchDir dir;
    const std::string path = dir.File("kept.bmp");
    WriteBytes(path, kOld);
    ASSERT_TRUE(::SetFileAttributesW(Wide(path).c_str(), kept) != FALSE);
    const DWORD before = ::GetFileAttributesW(Wide(path).c_str());
    ASSERT_EQ(before & kept, kept) << "this file system keeps no such attribute";
    EXPECT_EQ(DrawTo(path), PLOTVANE_OK);
    EXPECT_TRUE(IsBmp(ReadBytes(path)));
    const DWORD after = ::GetFileAttributesW(Wide(path).c_str());
    EXPECT_EQ(after & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), kept);
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"kept.bmp"});
  }
  // A new file has none of them.
  ScratchDir dir;
  EXPECT_EQ(DrawTo(dir.File("new.bmp")), PLOTVANE_OK);
  EXPECT_EQ(::GetFileAttributesW(Wide(dir.File("new.bmp")).c_str()) &
                (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            0u);
}

TEST(FileWin32, FailedWritesLeaveTheOldFileAndNoTemporary) {
  // A disk that fills at once, in the rows (at every screen depth: the 8-bit file of
  // this 240 x 160 chart holds 39478 bytes), and a flush that fails.
  const struct {
    std::uint64_t bytes;
    bool failFinish;
  } kFailures[] = {{0, false}, {20000, false}, {~std::uint64_t{0}, true}};
  for (const auto& failure : kFailures) {
    SCOPED_TRACE(failure.bytes);
    ScratchDir dir;
    const std::string path = dir.File("chart.bmp");
    WriteBytes(path, kOld);
    {
      ScriptedWriteFailure script(failure.bytes, ENOSPC, failure.failFinish);
      EXPECT_EQ(DrawTo(path), PLOTVANE_E_WRITE_FILE);
    }
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"chart.bmp"});
  }
}

TEST(FileWin32, TargetHeldOpenWithoutSharingIsNotReplaced) {
  ScratchDir dir;
  const std::string path = dir.File("held.bmp");
  WriteBytes(path, kOld);
  // Another program holds the file open and lets nobody delete or rename it.
  HANDLE held = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_NE(DrawTo(path), PLOTVANE_OK);
  ::CloseHandle(held);
  EXPECT_EQ(ReadBytes(path), kOld);
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"held.bmp"});
  EXPECT_EQ(DrawTo(path), PLOTVANE_OK);
  EXPECT_TRUE(IsBmp(ReadBytes(path)));
}

TEST(FileWin32, PathsLongerThanMaxPath) {
  ScratchDir dir;
  // Directories of 100 characters each, made through the \\?\ form.
  std::string path = dir.Path().string();
  for (int level = 0; level < 4; ++level) {
    path += "\\" + std::string(100, static_cast<char>('a' + level));
    ASSERT_TRUE(::CreateDirectoryW(Wide("\\\\?\\" + path).c_str(), nullptr) != FALSE);
  }
  const std::string file = path + "\\chart.bmp";
  ASSERT_GT(file.size(), static_cast<std::size_t>(MAX_PATH));
  EXPECT_EQ(DrawTo(file), PLOTVANE_OK);
  EXPECT_EQ(DrawTo(file), PLOTVANE_OK) << "replacing it";
  const DWORD attributes = ::GetFileAttributesW(Wide("\\\\?\\" + file).c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  // The scratch directory's own removal needs the long form too.
  ::DeleteFileW(Wide("\\\\?\\" + file).c_str());
  for (int level = 3; level >= 0; --level) {
    ::RemoveDirectoryW(Wide("\\\\?\\" + path).c_str());
    path.resize(path.rfind('\\'));
  }
}

TEST(FileWin32, AnsiPathIsReadInTheAnsiCodePage) {
  ScratchDir dir;
  // "é" is byte 0xE9 in code page 1252, the ANSI code page of an English system.
  if (::GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << ::GetACP();
  // Joined by hand: std::filesystem would read the narrow name in another encoding.
  const std::string path = dir.Path().string() + "\\caf\xE9.bmp";
  EXPECT_EQ(DrawTo(path), PLOTVANE_OK);
  const std::wstring wide = Wide(dir.Path().string()) + L"\\caf\u00E9.bmp";
  EXPECT_NE(::GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(FileWin32, LinkToAFileReplacesTheFileAndKeepsTheLink) {
  ScratchDir dir;
  const std::string target = dir.File("target.bmp");
  const std::string link = dir.File("link.bmp");
  WriteBytes(target, kOld);
  if (::CreateSymbolicLinkW(Wide(link).c_str(), Wide(target).c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) == FALSE) {
    GTEST_SKIP() << "no symbolic links here (error " << ::GetLastError() << ")";
  }
  if ((::GetFileAttributesW(Wide(link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "this system does not show links as reparse points";
  }
  {
    // Wine 8 makes such a link but cannot open the file through it.
    HANDLE opened = ::CreateFileW(Wide(link).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    wchar_t final[1024] = {};
    DWORD length = 0;
    if (opened != INVALID_HANDLE_VALUE) {
      length = ::GetFinalPathNameByHandleW(opened, final, 1024, FILE_NAME_NORMALIZED);
      ::CloseHandle(opened);
    }
    if (length == 0 || std::wstring(final).find(L"target.bmp") == std::wstring::npos) {
      GTEST_SKIP() << "this system does not follow links when it opens them";
    }
  }
  EXPECT_EQ(DrawTo(link), PLOTVANE_OK);
  EXPECT_TRUE(IsBmp(ReadBytes(target)));
  const DWORD attributes = ::GetFileAttributesW(Wide(link).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link is still a link";
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"link.bmp", "target.bmp"}));
}

TEST(FileWin32, DeviceIsWrittenDirectly) {
  EXPECT_EQ(DrawTo("NUL"), PLOTVANE_OK);
  EXPECT_EQ(DrawTo("\\\\.\\NUL"), PLOTVANE_OK);
}

TEST(FileWin32, AtomicFileReplacesOnlyOnClose) {
  ScratchDir dir;
  const std::string path = dir.File("target.bin");
  WriteBytes(path, kOld);
  CAtomicFile file;
  ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
  EXPECT_FALSE(file.IsDirect());
  const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
  file.Write(bytes.data(), bytes.size());
  EXPECT_EQ(ReadBytes(path), kOld);
  EXPECT_EQ(dir.Entries().size(), 2u) << "the temporary file beside the target";
  file.Close();
  EXPECT_EQ(ReadBytes(path), bytes);
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"target.bin"});
}

}  // namespace
}  // namespace plotvane
