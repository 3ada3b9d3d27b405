// SPDX-License-Identifier: MIT
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "messages.h"
#include "serve_dispatch.h"

namespace plotvane::cli {

// The final '/' stays in the result so that callers can append a name directly: /opt/bin/plotvane
// gives /opt/bin/.
std::string FolderOfThisProgram() {
  std::vector<char> path(PATH_MAX + 1);
  // readlink writes no terminating null, so the string below is built from the returned length.
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  const std::string self(path.data(), static_cast<std::size_t>(length));
  const std::size_t slash = self.find_last_of('/');
  if (slash == std::string::npos) return {};
  return self.substr(0, slash + 1);
}

// A successful execv never returns, so reaching the end of this function always means that no
// server was started.
int RunServer(std::span<const char* const> args, const char* relativeDir, const char* installedDir, std::FILE* err) {
  std::vector<std::string> candidates;
  const std::string folder = FolderOfThisProgram();
  if (!folder.empty()) {
    candidates.push_back(folder + kServerName);
    candidates.push_back(folder + relativeDir + "/" + kServerName);
  }
  const std::string installed = std::string(installedDir) + "/" + kServerName;
  // The package's own place found both ways when it is installed where it was built for.
  char resolved[PATH_MAX];
  // The size test guards candidates[1], which exists only when the folder is known. realpath
  // resolves links and ".." so that the two spellings compare equal, and the failure message then
  // names the place once.
  const bool same = candidates.size() == 2 && ::realpath(candidates[1].c_str(), resolved) != nullptr &&
                    installed == resolved;
  if (!same) candidates.push_back(installed);

  std::string failure;
  for (const std::string& candidate : candidates) {
    // Only a missing file moves the search on; one that exists ends it, whether or not it runs.
    if (::access(candidate.c_str(), F_OK) != 0) continue;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(candidate.c_str()));
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execv(candidate.c_str(), argv.data());
    // Found but not runnable: say so, and try no other (it would not be the one meant).
    failure = "cannot run the server " + candidate + ": " + std::strerror(errno);
    break;
  }
  if (failure.empty()) {
    std::string places;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      // Three places read "A, B and C", two "A and B", and a single one stands alone.
      places += (i == 0 ? "" : i + 1 == candidates.size() ? " and " : ", ") + candidates[i];
    }
    failure = "plotvane serve needs the server " + std::string(kServerName) + ", which is not installed: it is in " +
              "none of " + places;
  }
  PrintMessage(err, "error", failure);
  return kExitNotWritten;
}

}  // namespace plotvane::cli
