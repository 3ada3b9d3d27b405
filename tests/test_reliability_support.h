// Helpers for the fault, concurrency and resource tests of ChartToBmp: a scratch
// directory, whole-file reads, a BMP check that reads every field at its literal
// offset, a call description that owns its arguments, and counts of what a process
// holds open.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "plotvane/plotvane.h"
#include "support/scratch_directory.h"

namespace plotvane::reliability {

// A fresh directory under the temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() : m_path(testing::MakeScratchDirectory("plotvane-reliability-")) {}
  ~ScratchDir() {
    std::error_code ignored;
    // Read-only subdirectories would keep their entries from an unprivileged remover.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
      }
    }
    std::filesystem::remove_all(m_path, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::string File(const std::string& name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

// The names in a directory, hidden ones included, recursively ("sub/name").
inline std::set<std::string> TreeEntries(const std::filesystem::path& dir) {
  std::set<std::string> names;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    names.insert(std::filesystem::relative(it->path(), dir, ignored).string());
  }
  return names;
}

// The whole file; empty when it cannot be read.
inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size < 0) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) return {};
  return bytes;
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// True for anything at the path, a dangling link included.
inline bool PathExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

inline std::uint32_t LittleEndian(const std::vector<std::uint8_t>& b, std::size_t at,
                                  std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | b[at + i];
  return value;
}

// A complete BMP file of width x height pixels (the sizes a call asked for, raised to
// 200 x 100) as the writer makes it: consistent headers, the colour table its depth
// needs, and every pixel row present, nothing more.
inline ::testing::AssertionResult IsCompleteBmp(const std::vector<std::uint8_t>& b,
                                                std::int64_t width, std::int64_t height) {
  if (b.size() < 54) return ::testing::AssertionFailure() << "only " << b.size() << " bytes";
  const std::uint32_t bitCount = LittleEndian(b, 28, 2);
  const std::uint64_t table = bitCount <= 8 ? 4u << bitCount : 0;
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
  const std::uint64_t expected = 54 + table + stride * static_cast<std::uint64_t>(height);
  const auto field = [&](std::size_t at, std::size_t size, std::uint64_t want,
                         const char* name) -> ::testing::AssertionResult {
    if (LittleEndian(b, at, size) == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << name << " is " << LittleEndian(b, at, size) << ", expected " << want;
  };
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32) {
    return ::testing::AssertionFailure() << "bit count " << bitCount;
  }
  for (const auto& check : {field(0, 2, 0x4D42, "signature"), field(2, 4, b.size(), "bfSize"),
                            field(6, 4, 0, "reserved"), field(10, 4, 54 + table, "bfOffBits"),
                            field(14, 4, 40, "biSize"),
                            field(18, 4, static_cast<std::uint64_t>(width), "biWidth"),
                            field(22, 4, static_cast<std::uint64_t>(height), "biHeight"),
                            field(26, 2, 1, "biPlanes"), field(30, 4, 0, "biCompression")}) {
    if (!check) return check;
  }
  if (b.size() != expected) {
    return ::testing::AssertionFailure() << b.size() << " bytes, expected " << expected;
  }
  return ::testing::AssertionSuccess();
}

// Everything one ChartToBmp call is given, owned, so that a call can be repeated.
struct ChartCall {
  std::vector<double> data;
  std::vector<std::uint32_t> colors;
  std::int32_t width = 320;
  std::int32_t height = 240;
  std::int32_t rows = 0;
  std::int32_t cols = 1;
  std::int32_t type = PLOTVANE_TYPE_OVERLAP;
  std::string title;
  std::string xTitle;
  std::string yTitle;
  std::int32_t labelStep = 1;
  std::int32_t gridCount = 5;
  std::int32_t labelBase = 1;
  std::uint32_t yStep = 10;
  std::int32_t marker = PLOTVANE_MARKER_NONE;

  std::int64_t ImageWidth() const { return width <= 200 ? 200 : width; }
  std::int64_t ImageHeight() const { return height <= 100 ? 100 : height; }

  std::int32_t Run(const std::string& path) const {
    const OutputArgs output{path.c_str(), width, height};
    const GridSize grid{rows, cols};
    const ChartArgs args{type,   title.c_str(), labelStep, gridCount, xTitle.c_str(),
                         yTitle.c_str(), labelBase, yStep, marker};
    return ChartToBmp(data.data(), colors.data(), &output, &grid, &args);
  }
};

// A chart with every element in it: three series of `rows` rows with negative and
// missing values, titles, labels and markers.
inline ChartCall FullChart(std::int32_t type = PLOTVANE_TYPE_OVERLAP, std::int32_t rows = 8) {
  ChartCall call;
  call.type = type;
  call.rows = rows;
  call.cols = type == PLOTVANE_TYPE_STACKED ? 4 : 3;
  for (std::int32_t i = 0; i <= rows * call.cols; ++i) {
    call.data.push_back(i % 7 == 3 ? PLOTVANE_MISSING_VALUE : 37.5 * std::sin(i * 0.7) + 12);
  }
  call.colors = {0x00F0F0F0, 0x000000FF, 0x0000C000, 0x00FF0000, 0x0000FFFF};
  call.title = "Monthly rainfall";
  call.xTitle = "Month";
  call.yTitle = "mm";
  call.marker = PLOTVANE_MARKER_DIAMOND;
  return call;
}

// A small picture that is not any chart's, standing for the file a caller had at a
// path before a failing call.
inline std::vector<std::uint8_t> PreviousPicture() {
  std::vector<std::uint8_t> bytes(54 + 4 * 2, 0x5A);
  const auto put = [&](std::size_t at, std::uint32_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, 0x4D42, 2);
  put(2, static_cast<std::uint32_t>(bytes.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, 1, 4);
  put(22, 2, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  return bytes;
}

// The descriptors this process has open.
inline std::set<std::string> OpenDescriptors() {
  std::set<std::string> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    fds.insert(entry.path().filename().string() + " -> " +
               std::filesystem::read_symlink(entry.path(), ignored).string());
  }
  return fds;
}

}  // namespace plotvane::reliability
