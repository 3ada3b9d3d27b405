// SPDX-License-Identifier: MIT
// Fuzz target: one whole ChartToBmp call decoded from the input.
//
// Input, in order (every field reads zeros once the input ends):
//   flags     1 byte   0xF0-0xFF: one argument pointer is null ((flags & 15) % 6 picks
//                      data, colors, output, grid, chart or path); otherwise bit 0
//                      puts an earlier file at the path first
//   type, rows, cols   a number each (see Number)
//   width, height      a size each (see Size), so that pictures stay small
//   labelStep, gridCount, labelBase, yStep, marker   a number each
//   title, xTitle, yTitle   a text each (see ReadText)
//   colours   one colour (see Colour) per entry the type reads
//   values    one value (see Value) per value the shape reads
//
// The data block holds exactly the rows x cols + 1 values the call reads, so that a
// read past it is caught. Shapes above kMaxValues values are cut to fewer rows,
// except those the library must refuse, which get a block of one value.
//
// Checks: a call with every pointer and a shape the library can index returns
// PLOTVANE_OK and leaves a complete BMP of the requested size (raised to 200 x 100)
// and nothing else; any other call returns PLOTVANE_E_ARGUMENT and leaves the
// directory as it was, an earlier file included.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "entry/load_chart.h"
#include "fuzz_support.h"
#include "support/scratch_dir.h"
#include "plotvane/plotvane.h"

namespace plotvane::fuzz {
namespace {

constexpr std::int64_t kMaxValues = 4096;
constexpr std::int32_t kMaxWidth = 320;
constexpr std::int32_t kMaxHeight = 240;
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// A number: mostly small (-16 to 223), sometimes an extreme of the 32-bit range.
std::int32_t Number(FuzzInput& in) {
  const std::uint8_t k = in.Byte();
  if (k < 0xF0) return k - 16;
  switch (k & 0x0F) {
    case 0: return kInt32Min;
    case 1: return kInt32Max;
    case 2: return kInt32Min + 1;
    case 3: return kInt32Max - 1;
    case 4: return -1000000;
    case 5: return 1000000;
    case 6: return 65536;
    case 7: return -65536;
    case 8: return 0x40000000;
    default: return static_cast<std::int32_t>(in.U32());
  }
}

// A picture size from -8 to `largest`, or one of the values around the minimum and
// the extremes.
std::int32_t Size(FuzzInput& in, std::int32_t largest) {
  const std::uint32_t v = in.U16();
  if (v < 0xFF00) return static_cast<std::int32_t>(v % static_cast<std::uint32_t>(largest + 9)) - 8;
  constexpr std::int32_t kEdges[] = {kInt32Min, -1, 0, 1, 99, 100, 101, 199, 200, 201};
  return kEdges[(v & 0xFF) % std::size(kEdges)];
}

// A text, of which the call is given a pointer: null, empty, long, UTF-8 built from
// characters, or up to 247 bytes of the input as they are (so any byte value, and a
// zero ends it early).
struct Text {
  bool null = false;
  std::string text;
  const char* Pointer() const { return null ? nullptr : text.c_str(); }
};

// Appends the UTF-8 form of `c`, or with `form` one of the faulty forms a decoder
// must refuse: overlong, cut short, a lone continuation byte, or a lead byte that
// no character has.
void AppendUtf8(std::string* out, char32_t c, std::uint8_t form) {
  const auto put = [out](unsigned v) { out->push_back(static_cast<char>(v)); };
  switch (form % 8) {
    case 5:  // overlong: one byte more than needed
      if (c < 0x800) {
        put(0xE0 | (c >> 12)), put(0x80 | ((c >> 6) & 0x3F)), put(0x80 | (c & 0x3F));
        return;
      }
      break;
    case 6: put(0x80 | (c & 0x3F)); return;  // a lone continuation byte
    case 7: put(0xF5 + (c % 11)); return;    // 0xF5-0xFF: never a lead byte
    default: break;
  }
  const bool cut = form % 8 == 4;
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    if (!cut) put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12)), put(0x80 | ((c >> 6) & 0x3F));
    if (!cut) put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18)), put(0x80 | ((c >> 12) & 0x3F)), put(0x80 | ((c >> 6) & 0x3F));
    if (!cut) put(0x80 | (c & 0x3F));
  }
}

Text ReadText(FuzzInput& in) {
  Text t;
  const std::uint8_t k = in.Byte();
  switch (k) {
    case 0: t.null = true; break;
    case 1: break;
    case 2:
    case 3: {
      const std::size_t length = 256 + std::size_t{in.Byte()} * (k == 2 ? 8 : 64);
      const auto pattern = in.Bytes(1 + in.Byte() % 16);
      for (std::size_t i = 0; i < length; ++i) {
        t.text += pattern.empty() ? 'W' : static_cast<char>(pattern[i % pattern.size()]);
      }
      break;
    }
    case 4:
    case 5:
    case 6:
    case 7: {
      // Characters from anywhere in the code space (surrogates and values past
      // U+10FFFF included), each in its UTF-8 form or a faulty one; kinds 6 and 7 only
      // in the right form, so that whole texts are valid.
      const std::size_t count = in.Byte();
      for (std::size_t i = 0; i < count && !in.Exhausted(); ++i) {
        const std::uint8_t form = k >= 6 ? 0 : in.Byte();
        char32_t c = in.U16();
        if (k == 5 || k == 7) c |= static_cast<char32_t>(in.Byte() % 0x12) << 16;
        AppendUtf8(&t.text, c == 0 ? U'?' : c, form);
      }
      break;
    }
    default: {
      const auto bytes = in.Bytes(k - 8u);
      t.text.assign(bytes.begin(), bytes.end());
      break;
    }
  }
  return t;
}

// An OLE colour in any of its forms, valid or not.
std::uint32_t Colour(FuzzInput& in) {
  const std::uint8_t k = in.Byte();
  const std::uint32_t low = in.U16() | (std::uint32_t{in.Byte()} << 16);
  switch (k % 8) {
    case 0:
    case 1: return low;                                  // RGB
    case 2: return 0x80000000u | (low % 40);             // system colours, 31-39 unknown
    case 3: return 0x80000000u | low;                    // a system index far out
    case 4: return 0x01000000u | low;                    // palette index
    case 5: return 0x02000000u | low;                    // palette-relative RGB
    case 6: return (std::uint32_t{in.Byte()} << 24) | low;  // any form byte
    default: return 0xFFFFFFFFu;
  }
}

// A value: the unusual doubles, raw bit patterns, or a plain number. Once the input
// is used up, plain numbers that vary with the index.
double Value(FuzzInput& in, std::int64_t index) {
  if (in.Exhausted()) return static_cast<double>(index % 13) * 7.0 - 20.0;
  const std::uint8_t k = in.Byte();
  switch (k) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -std::numeric_limits<double>::infinity();
    case 3: return PLOTVANE_MISSING_VALUE;
    case 4: return -PLOTVANE_MISSING_VALUE;
    case 5: return 1e300;
    case 6: return -1e300;
    case 7: return std::numeric_limits<double>::denorm_min();
    case 8: return -0.0;
    case 9: {
      const std::uint64_t bits = in.U64();
      double value = 0;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case 10: return 1e-300;
    case 11: return PLOTVANE_MISSING_VALUE / 2;
    case 12: return 9007199254740993.0;
    case 13: return 2147483648.0;
    case 14: return -2147483649.0;
    default: return (k - 128) * 2.5;
  }
}

// The colour entries a call of `type` reads, per the public header.
std::size_t ColourEntries(std::int32_t type, std::int32_t cols) {
  switch (type) {
    case PLOTVANE_TYPE_OVERLAP: return 4;
    case PLOTVANE_TYPE_SIDE_BY_SIDE: return 3;
    // One per column and the background. Beyond kMaxValues columns the block is cut
    // short of the contract: the chart has ten series and reads eleven entries at most.
    case PLOTVANE_TYPE_STACKED:
      return cols <= 0 ? 1 : static_cast<std::size_t>(std::min<std::int64_t>(cols, kMaxValues)) + 1;
    default: return 1;
  }
}

// A directory of this process's own for the pictures, removed at exit. It lies in
// memory (/dev/shm) where the system has that, so that the picture is written, synced
// and renamed into place as every call does, at the cost of memory rather than a
// disk: thousands of calls a second. PLOTVANE_FUZZ_OUTPUT chooses another place.
class OutputDir {
 public:
  OutputDir() : m_dir("plotvane-fuzz", Base()) {}

  std::string Target() const { return m_dir.File("chart.bmp"); }
  // The names of the entries a call left, which are then removed: every call starts
  // in an empty directory.
  std::vector<std::string> TakeEntries() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const std::string& name : m_dir.Entries()) {
      names.push_back(name);
      std::filesystem::remove_all(m_dir.Path() / name, ignored);
    }
    return names;
  }

 private:
  static std::string Base() {
    if (const char* dir = std::getenv("PLOTVANE_FUZZ_OUTPUT"); dir != nullptr && *dir != '\0') {
      return dir;
    }
    if (access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    return {};  // $TMPDIR or /tmp
  }

  test_support::ScratchDir m_dir;
};

// The first bytes of a file (all of them when it is shorter) and its size: enough to
// check a BMP's headers against its length without reading its pixels back.
struct FileStart {
  std::vector<std::uint8_t> bytes;
  std::uint64_t size = 0;
};

FileStart ReadStart(const std::string& path, std::size_t count) {
  FileStart start;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return start;
  struct stat status {};
  if (fstat(fd, &status) == 0 && status.st_size >= 0) {
    start.size = static_cast<std::uint64_t>(status.st_size);
    start.bytes.resize(std::min<std::size_t>(count, static_cast<std::size_t>(status.st_size)));
    const ssize_t got = pread(fd, start.bytes.data(), start.bytes.size(), 0);
    start.bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  }
  close(fd);
  return start;
}

const std::vector<std::uint8_t>& EarlierFile() {
  static const std::vector<std::uint8_t> bytes = {'e', 'a', 'r', 'l', 'i', 'e', 'r', 0, 1, 2};
  return bytes;
}

}  // namespace
}  // namespace plotvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace plotvane::fuzz;
  static const OutputDir dir;
  FuzzInput in(bytes, size);

  const std::uint8_t flags = in.Byte();
  const int nullPointer = flags >= 0xF0 ? (flags & 0x0F) % 6 : -1;
  const bool earlier = flags < 0xF0 && (flags & 1) != 0;

  const std::int32_t type = Number(in);
  std::int32_t rows = Number(in);
  const std::int32_t cols = Number(in);
  const std::int32_t width = Size(in, kMaxWidth);
  const std::int32_t height = Size(in, kMaxHeight);
  const std::int32_t labelStep = Number(in);
  const std::int32_t gridCount = Number(in);
  const std::int32_t labelBase = Number(in);
  const auto yStep = static_cast<std::uint32_t>(Number(in));
  const std::int32_t marker = Number(in);
  const Text title = ReadText(in);
  const Text xTitle = ReadText(in);
  const Text yTitle = ReadText(in);

  // The values the call reads, and whether the library can index them at all.
  const bool indexable = cols > 0 && std::int64_t{rows} * cols < plotvane::kMaxValueCount;
  if (indexable && std::int64_t{rows} * cols >= kMaxValues) {
    rows = static_cast<std::int32_t>((kMaxValues - 1) / cols);
  }
  const std::int64_t last = std::int64_t{rows} * cols;
  const std::size_t valueCount = indexable && last >= 0 ? static_cast<std::size_t>(last) + 1 : 1;

  // Exactly as many entries as are read: one more would hide a read past the end.
  std::vector<std::uint32_t> colours(ColourEntries(type, cols));
  for (auto& colour : colours) colour = Colour(in);
  std::vector<double> data(valueCount);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = Value(in, static_cast<std::int64_t>(i));

  const std::string target = dir.Target();
  if (earlier) {
    std::ofstream(target, std::ios::binary)
        .write(reinterpret_cast<const char*>(EarlierFile().data()),
               static_cast<std::streamsize>(EarlierFile().size()));
  }

  const OutputArgs output{nullPointer == 5 ? nullptr : target.c_str(), width, height};
  const GridSize grid{rows, cols};
  const ChartArgs chart{type,      title.Pointer(), labelStep, gridCount, xTitle.Pointer(),
                        yTitle.Pointer(), labelBase, yStep, marker};
  const std::int32_t result =
      ChartToBmp(nullPointer == 0 ? nullptr : data.data(),
                 nullPointer == 1 ? nullptr : colours.data(), nullPointer == 2 ? nullptr : &output,
                 nullPointer == 3 ? nullptr : &grid, nullPointer == 4 ? nullptr : &chart);

  const FileStart start = ReadStart(target, 54);
  const auto entries = dir.TakeEntries();
  if (nullPointer < 0 && indexable) {
    Require(result == PLOTVANE_OK, "a valid call succeeds", "result " + std::to_string(result));
    const std::int64_t expectedWidth = width <= 200 ? 200 : width;
    const std::int64_t expectedHeight = height <= 100 ? 100 : height;
    const std::string problem = BmpProblem(start.bytes, start.size, expectedWidth, expectedHeight);
    Require(problem.empty(), "the picture is complete", problem);
    Require(entries.size() == 1, "the picture is the only file left");
  } else {
    Require(result == PLOTVANE_E_ARGUMENT, "a refused call says why",
            "result " + std::to_string(result));
    Require(entries.size() == (earlier ? 1u : 0u), "a refused call leaves no file");
    if (earlier) {
      Require(start.bytes == EarlierFile() && start.size == EarlierFile().size(),
              "a refused call keeps the earlier file");
    }
  }
  return 0;
}
