// SPDX-License-Identifier: MIT
// Helpers shared by the tests of the plotvane command.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace plotvane::cli::testing_support {

// Names parameterised cases after their `name` field.
struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& param) const {
    return param.param.name;
  }
};

// The command run in this process, with what it printed.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};
Outcome RunInProcess(const std::vector<std::string>& args, bool inputIsTerminal = false);

void WriteFile(const std::string& path, const std::string& contents);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// Option names as a reader sees them in a help or a page: "--name" or "-x", standing
// on their own.
std::set<std::string> OptionNames(const std::string& text);

// A picture decoded without the code under test: width, height and the pixels top
// row first as red, green, blue.
struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> rgb;
};
// Checks the headers of a 24-bit bottom-up BMP file and decodes it.
::testing::AssertionResult ReadBmp24(const std::string& path, Picture& picture);
// Decodes a PNG file with libpng into 8-bit RGB.
::testing::AssertionResult ReadPng(const std::string& path, Picture& picture);

}  // namespace plotvane::cli::testing_support
