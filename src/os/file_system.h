// SPDX-License-Identifier: MIT
// The system's calls beneath the file layer (framework/file.h), one set for each
// system (file_posix.cpp, file_win32.cpp). Descriptors are the system's (POSIX) or
// the C runtime's over Win32 handles; every call answers an errno value, 0 when it
// succeeded. What the calls mean for CFile and CAtomicFile, and the failure hooks,
// are file.cpp's.
#pragma once

#include <cstddef>
#include <string>

namespace plotvane::os {

// One write call moves at most this much; larger writes loop.
inline constexpr std::size_t kMaxWrite = std::size_t{1} << 30;

// The system's errno for a write beyond the user's disk quota; 0 where it has none.
extern const int kQuotaExceeded;

enum class FileAccess { kRead, kWrite, kReadWrite };

// Opens `path` (not null) into *fd; with `create` a missing file is made, and with
// `truncate` as well an existing one is emptied.
int OpenFileDescriptor(const char* path, FileAccess access, bool create, bool truncate, int* fd);
// Moves up to `count` bytes (at most kMaxWrite) and sets *written to how many moved.
// A write that is interrupted is made again; a broken pipe raises no signal.
int WriteSome(int fd, const void* data, std::size_t count, std::size_t* written);
// Makes what was written durable; a file that cannot be synced (a pipe, a terminal,
// a device) answers 0.
int SyncDescriptor(int fd);
// Closes the descriptor, which is gone whatever the answer.
int CloseDescriptor(int fd);

// What a replacing write of `path` opened: the new file beside the target, or, for a
// target that cannot be replaced (a descriptor, a FIFO, a device), the target itself.
struct Replacement {
  int fd = -1;             // the file to write
  int directory = -1;      // the target's directory, held while the temporary file
                           // exists; -1 when the target is written directly
  std::string tempName;    // the temporary file, as the directory names it
  std::string tempPath;    // the same as a path: what a command removes if interrupted
  std::string targetName;  // the target, as the directory names it
  bool replacing = false;  // a file stood at the target when it was opened
};

// Opens the file a replacing write of `path` (not null, not empty) writes, following
// links to the file they name; refuses targets that cannot be replaced as they are
// (a directory, a file the caller may not truncate or whose owner cannot be kept).
int OpenReplacement(const char* path, Replacement* opened);
// Whether moving the temporary file over the target replaces a file, which must then
// be synced first: what the opening found, or (Windows) what stands there now.
bool WillReplace(const Replacement& target);
// Moves the temporary file over the target (keeping the attributes the user set on a
// replaced file, where the system has them).
int MoveIntoPlace(const Replacement& target);
// Removes the temporary file, ignoring failure.
void RemoveTemporary(const Replacement& target);

}  // namespace plotvane::os
