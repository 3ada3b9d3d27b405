// Files of the plotvane command: reading its input and the BMP it renders, temporary
// files beside the output that vanish unless they become it, and explanations of why
// an output could not be written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plotvane::cli {

// An empty file created beside a target, in the target's directory so that renaming
// it onto the target is atomic. The destructor closes and removes it unless
// CommitTo renamed it.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates "<directory of target>/.plotvane-XXXXXX<suffix>", open for writing.
  bool Create(const std::string& target, std::string_view suffix, std::string& error);

  const std::string& path() const { return path_; }
  // The open descriptor; the caller takes it over (and closes it).
  int ReleaseDescriptor();
  void CloseDescriptor();

  // Gives the file the mode a new file gets (0666 less the umask) and renames it onto
  // `target`, replacing what was there.
  bool CommitTo(const std::string& target, std::string& error);

 private:
  std::string path_;
  int fd_ = -1;
};

// Writes `target` through `write`, which fills the open stream and returns false with
// `error` set when it fails. A regular file, or the file a symbolic link leads to, is
// replaced only by a complete new one: written beside it, synced and renamed over it,
// so that on failure the old file stays as it was and no temporary remains. Any other
// existing target (a FIFO, a terminal, /dev/null) is written directly.
using StreamWriter = std::function<bool(std::FILE*, std::string&)>;
bool ReplaceFile(const std::string& target, const StreamWriter& write, std::string& error);

// The mode a new file gets: 0666 less the umask, read without changing it where the
// system allows, so that threads creating files meanwhile are not disturbed.
unsigned NewFileMode();

// The directory part of a path: "." for a bare file name.
std::string DirectoryOf(const std::string& path);

// Why a file cannot be created at `path`, as far as the file system tells ("directory
// 'out' does not exist"); empty when it sees no reason.
std::string CreateFailureReason(const std::string& path);

// Reads a whole file, or standard input for "-". On failure returns false with a
// message such as "cannot open 'x.csv': No such file or directory".
bool ReadInput(const std::string& path, std::string& contents, std::string& error);
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace plotvane::cli
