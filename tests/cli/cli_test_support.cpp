#include "cli_test_support.h"

#include "command.h"

#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace plotvane::cli::testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "plotvane-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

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
  for (const std::string& a : args) pointers.push_back(a.c_str());
  Console console{std::tmpfile(), std::tmpfile(), inputIsTerminal};
  Outcome outcome;
  outcome.status = RunCommand(pointers, console);
  outcome.out = Drain(console.out);
  outcome.err = Drain(console.err);
  return outcome;
}

void WriteFile(const std::string& path, const std::string& contents) {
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

namespace {

std::uint32_t Le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

}  // namespace

::testing::AssertionResult ReadBmp24(const std::string& path, Picture& picture) {
  const std::string file = ReadFile(path);
  if (file.size() < 54) return ::testing::AssertionFailure() << path << " has " << file.size() << " bytes";
  if (file.compare(0, 2, "BM") != 0) return ::testing::AssertionFailure() << path << " does not start with BM";
  if (Le(file, 2, 4) != file.size()) {
    return ::testing::AssertionFailure() << "bfSize " << Le(file, 2, 4) << " but the file has " << file.size();
  }
  if (Le(file, 10, 4) != 54 || Le(file, 14, 4) != 40 || Le(file, 26, 2) != 1 || Le(file, 28, 2) != 24 ||
      Le(file, 30, 4) != 0) {
    return ::testing::AssertionFailure() << "not a plain 24-bit BMP: offset " << Le(file, 10, 4) << ", header "
                                         << Le(file, 14, 4) << ", bits " << Le(file, 28, 2);
  }
  picture.width = static_cast<std::int32_t>(Le(file, 18, 4));
  picture.height = static_cast<std::int32_t>(Le(file, 22, 4));
  if (picture.width <= 0 || picture.height <= 0) return ::testing::AssertionFailure() << "bad size";
  const std::size_t w = static_cast<std::size_t>(picture.width);
  const std::size_t h = static_cast<std::size_t>(picture.height);
  const std::size_t stride = (w * 3 + 3) / 4 * 4;
  if (file.size() != 54 + stride * h) {
    return ::testing::AssertionFailure() << "file of " << file.size() << " bytes for " << w << "x" << h;
  }
  picture.rgb.resize(w * h * 3);
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t row = 54 + (h - 1 - y) * stride;
    for (std::size_t x = 0; x < w; ++x) {
      for (std::size_t k = 0; k < 3; ++k) {
        picture.rgb[(y * w + x) * 3 + k] = static_cast<std::uint8_t>(file[row + x * 3 + 2 - k]);
      }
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
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<std::int32_t>(image.width);
  picture.height = static_cast<std::int32_t>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    std::string message = image.message;
    png_image_free(&image);
    return ::testing::AssertionFailure() << path << ": " << message;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace plotvane::cli::testing_support
