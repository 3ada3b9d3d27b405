// SPDX-License-Identifier: MIT
#include "cli_test_support.h"

#include "command.h"
#include "support/bmp_file.h"

#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace plotvane::cli::testing_support {

namespace {

// Runs the command inside the test process and turns what it leaves behind into values a test can
// compare. Console output goes to temporary files that are read back and closed once the command
// returns. BMP and PNG images are both decoded into one Picture of tightly packed RGB bytes, so
// the two formats can be compared directly. The image readers return an assertion result that says
// what was wrong with the file.
std::string Drain(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

}  // namespace

Outcome RunInProcess(const std::vector<std::string>& args, bool inputIsTerminal) {
  std::vector<const char*> pointers;
  // The pointers refer to the strings in args, which outlive the RunCommand call.
  for (const std::string& a : args) pointers.push_back(a.c_str());
  Console console{std::tmpfile(), std::tmpfile(), inputIsTerminal};
  Outcome outcome;
  outcome.status = RunCommand(pointers, console);
  // Drain closes the file it is given, so each stream can be drained only once, after the command
  // has finished writing.
  outcome.out = Drain(console.out);
  outcome.err = Drain(console.err);
  return outcome;
}

void WriteFile(const std::string& path, const std::string& contents) {
  // Binary mode keeps line endings and image bytes exactly as given.
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

std::set<std::string> OptionNames(const std::string& text) {
  // An option counts only after the start, white space, a comma or an opening bracket, and before
  // one of the listed endings. The ending is only looked at, not consumed: in "-a -b" the one
  // space both ends -a and introduces -b. "-o, --output=FILE" gives -o and --output.
  static const std::regex kOption(R"((?:^|[\s,(\[])(--[a-z][a-z0-9-]*[a-z0-9]|-[A-Za-z])(?=[\s,=)\]]|$))");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kOption); it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1].str());
  }
  return names;
}

::testing::AssertionResult ReadBmp24(const std::string& path, Picture& picture) {
  std::string problem;
  const std::optional<test_support::BmpFile> file =
      test_support::ParseBmp(test_support::ReadBytes(path), &problem);
  if (!file) return ::testing::AssertionFailure() << path << ": " << problem;
  if (file->type != 0x4D42) {
    return ::testing::AssertionFailure() << path << " does not start with BM";
  }
  if (file->fileSize != file->bytes.size()) {
    return ::testing::AssertionFailure() << "bfSize " << file->fileSize << " but the file has "
                                         << file->bytes.size();
  }
  // The pixels must follow directly after the 14-byte file header and the 40-byte info header,
  // which is where 54 comes from.
  if (file->offBits != 54 || file->headerSize != 40 || file->planes != 1 || file->bitCount != 24 ||
      file->compression != 0) {
    return ::testing::AssertionFailure() << "not a plain 24-bit BMP: offset " << file->offBits
                                         << ", header " << file->headerSize << ", bits "
                                         << file->bitCount;
  }
  if (file->width <= 0 || file->height <= 0) return ::testing::AssertionFailure() << "bad size";
  const std::size_t w = static_cast<std::size_t>(file->width);
  const std::size_t h = static_cast<std::size_t>(file->height);
  // An exact size means the rows read below lie within the file. The picture is filled only after
  // this last check, so a rejected file leaves it unchanged.
  if (file->bytes.size() != 54 + file->Stride() * h) {
    return ::testing::AssertionFailure() << "file of " << file->bytes.size() << " bytes for " << w
                                         << "x" << h;
  }
  picture.width = file->width;
  picture.height = file->height;
  picture.rgb.resize(w * h * 3);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = file->Row(static_cast<int>(y));
    for (std::size_t x = 0; x < w; ++x) {
      // BMP stores blue, green, red, so 2 - k reverses them: k = 0 takes red from the third byte.
      // Padding at the end of a row is never copied.
      for (std::size_t k = 0; k < 3; ++k) picture.rgb[(y * w + x) * 3 + k] = row[x * 3 + 2 - k];
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ReadPng(const std::string& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    return ::testing::AssertionFailure() << path << ": " << image.message;
  }
  // Asks libpng to convert whatever the file holds to 8-bit RGB. It has to be set before
  // PNG_IMAGE_SIZE, which works out the buffer size from it.
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<std::int32_t>(image.width);
  picture.height = static_cast<std::int32_t>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows without padding, matching the layout ReadBmp24 produces. The size
  // is already stored by now, so a failure here leaves the picture partly set.
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    std::string message = image.message;
    png_image_free(&image);
    return ::testing::AssertionFailure() << path << ": " << message;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace plotvane::cli::testing_support
