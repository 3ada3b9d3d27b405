// SPDX-License-Identifier: MIT
// `plotvane serve ARGS...`: the HTTP server is the executable plotvane-serve, run in
// this process's place with ARGS, as git runs its subcommands.
#pragma once

#include <cstdio>
#include <span>
#include <string>

namespace plotvane::cli {

inline constexpr const char* kServerName = "plotvane-serve";

// The folder of the running executable, with its final '/' (empty when unknown).
std::string FolderOfThisProgram();

// Replaces this process with the server run with `args`, so that its signals and exit
// status are the server's own. The server is looked for beside this program, then in
// `relativeDir` from this program's folder (where the package puts it, wherever the
// package is installed), then in `installedDir`. Returns only when none could be run,
// with the exit status to end with after printing why on `err`.
int RunServer(std::span<const char* const> args, const char* relativeDir, const char* installedDir, std::FILE* err);

}  // namespace plotvane::cli
