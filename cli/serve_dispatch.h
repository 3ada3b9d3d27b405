// SPDX-License-Identifier: MIT
// `plotvane serve ARGS...`: the HTTP server is the executable plotvane-serve, run in
// this process's place with ARGS, as git runs its subcommands.
#pragma once

#include <cstdio>
#include <span>
#include <string>

namespace plotvane::cli {

inline constexpr const char* kServerName = "plotvane-serve";

// plotvane-serve in the folder of the running executable (empty when that is unknown).
std::string ServerBesideThisProgram();

// Replaces this process with the server run with `args`, so that its signals and exit
// status are the server's own: the one beside this program, else the one in
// `installedDir`. Returns only when neither could be run, with the exit status to end
// with after printing why on `err`.
int RunServer(std::span<const char* const> args, const char* installedDir, std::FILE* err);

}  // namespace plotvane::cli
