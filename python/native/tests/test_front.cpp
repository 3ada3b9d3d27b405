// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "command.h"
#include "options.h"
#include "plotvane_front.h"
#include "support/scratch_dir.h"

namespace {

using plotvane::test_support::ScratchDir;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Four rows of three columns, stored row by row: the cell at row r, column c is kSales[r * kCols +
// c]. The NAN at index 7 is row 2, column 1 counted from zero, and stands for an empty cell; the
// -1.5 after it covers a negative value.
const std::vector<double> kSales = {12, 9.5, 3, 15, 11, 4, 9, NAN, -1.5, 14, 8, 6};
constexpr std::size_t kRows = 4;
constexpr std::size_t kCols = 3;

// A file that cannot be opened reads as an empty vector, not as an error. Two missing files would
// therefore compare equal, so the callers check the status of the draw or the command as well.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An outcome released however the test ends.
struct Outcome : PlotvaneFrontOutcome {
  // Value-initialising the base sets its pointers to null, so the destructor can hand the outcome
  // to the release call even when no draw was made.
  Outcome() : PlotvaneFrontOutcome{} {}
  ~Outcome() { PlotvaneFrontRelease(this); }
  // A copy would hold the same pointers, and both destructors would then release one picture.
  Outcome(const Outcome&) = delete;
  Outcome& operator=(const Outcome&) = delete;
  // Building a std::string from a null pointer is undefined, so a missing message becomes an empty
  // text.
  std::string Message() const { return message != nullptr ? message : ""; }
  std::string Warnings() const { return warnings != nullptr ? warnings : ""; }
  // A copy of the picture, which stays valid after the outcome is released; the tests keep such
  // copies to compare with later renders.
  std::vector<std::uint8_t> Bytes() const { return {bytes, bytes + size}; }
};

// The option pairs as the two parallel arrays the C interface takes: names[i] belongs to
// values[i]. The pointers lead into the strings of `pairs`, which is not copied, so the pairs must
// outlive the Call.
struct Call {
  std::vector<const char*> names;
  std::vector<const char*> values;
  explicit Call(const Pairs& pairs) {
    for (const auto& [name, value] : pairs) {
      names.push_back(name.c_str());
      values.push_back(value.c_str());
    }
  }
};

// Draws to a file and returns the status; the details are left in `outcome`. The number of options
// is passed apart from the arrays, which carry no end mark.
std::int32_t Draw(const Pairs& pairs, const std::string& path, Outcome& outcome,
                  const std::vector<double>& values = kSales, std::size_t rows = kRows, std::size_t cols = kCols) {
  const Call call(pairs);
  return PlotvaneFrontDraw(values.data(), rows, cols, call.names.data(), call.values.data(), pairs.size(),
                           path.c_str(), &outcome);
}

// Draws kSales into memory. There is no path whose extension could tell the format, so a test that
// wants a certain one puts a "format" pair among the options.
std::int32_t Render(const Pairs& pairs, Outcome& outcome) {
  const Call call(pairs);
  return PlotvaneFrontRender(kSales.data(), kRows, kCols, call.names.data(), call.values.data(), pairs.size(),
                             &outcome);
}

// The command run in this process on the table written as CSV, every digit kept.
std::vector<std::uint8_t> CommandPicture(const ScratchDir& scratch, const Pairs& pairs, const std::string& name) {
  {
    // The stream is closed at the end of this inner block, so the whole table is on disk before
    // the command opens it.
    std::ofstream csv(scratch.File("table.csv"));
    for (std::size_t r = 0; r < kRows; ++r) {
      for (std::size_t c = 0; c < kCols; ++c) {
        const double v = kSales[r * kCols + c];
        char cell[32] = "";
        // 17 significant digits bring a double back to the same bits. A NaN leaves `cell` as the
        // empty string, which gives an empty CSV cell: the third row is written as "9,,-1.5".
        if (!std::isnan(v)) std::snprintf(cell, sizeof cell, "%.17g", v);
        csv << (c > 0 ? "," : "") << cell;
      }
      csv << "\n";
    }
  }
  std::vector<std::string> words = {"-q", "-o", scratch.File(name), scratch.File("table.csv")};
  // Pairs go in at the front, so they come out in reverse order: type and size become "--size
  // 333x201 --type stacked -q -o ...". The table's file name stays last.
  for (const auto& [option, value] : pairs) words.insert(words.begin(), {"--" + option, value});
  std::vector<const char*> args;
  // The pointers are taken once `words` is complete, since a later insertion could move the
  // strings and leave them dangling.
  for (const std::string& word : words) args.push_back(word.c_str());
  // Both console streams go to a temporary file that disappears when closed, which keeps the
  // command's output out of the test log.
  std::FILE* sink = std::tmpfile();
  const plotvane::cli::Console console{sink, sink};
  // An ASSERT macro returns without a value and so cannot stand in a function that returns one; a
  // failure is recorded and the function goes on.
  EXPECT_EQ(plotvane::cli::RunCommand(args, console), 0);
  std::fclose(sink);
  return ReadFile(scratch.File(name));
}

// Option sets that the core and the command must draw alike. The empty one covers the defaults,
// the others mix options of different kinds, among them a list that starts with an empty entry.
const std::vector<Pairs> kOptionSets = {
    {},
    {{"type", "stacked"}, {"size", "333x201"}, {"title", "T"}},
    {{"grid", "0"}, {"marker", "diamond"}, {"colors", ",navy"}, {"background", "#abc"}},
    {{"columns", "3,1"}, {"label-base", "2019"}, {"y-step", "3"}},
};

// Compares three ways to one picture byte for byte: the core's file, the command's file and the
// core's picture in memory. The file's format follows from its extension, while the render in
// memory needs it as an added option.
TEST(FrontCore, DrawsTheCommandsPictures) {
  const ScratchDir scratch("plotvane-front");
  for (const Pairs& pairs : kOptionSets) {
    for (const std::string format : {"bmp", "png"}) {
      Outcome outcome;
      ASSERT_EQ(Draw(pairs, scratch.File("core." + format), outcome), PLOTVANE_FRONT_WRITTEN) << outcome.Message();
      EXPECT_EQ(ReadFile(scratch.File("core." + format)), CommandPicture(scratch, pairs, "command." + format));
      Pairs rendered = pairs;
      rendered.emplace_back("format", format);
      Outcome memory;
      ASSERT_EQ(Render(rendered, memory), PLOTVANE_FRONT_WRITTEN) << memory.Message();
      EXPECT_EQ(memory.Bytes(), ReadFile(scratch.File("core." + format)));
    }
  }
}

// `path` is relative to the scratch directory, and `message` is a part of the expected text, not
// the whole of it.
struct Refusal {
  const char* name;
  Pairs pairs;
  const char* path;
  std::int32_t status;
  const char* message;
};

// GoogleTest finds this by argument lookup and prints a parameter by its name instead of dumping
// its bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class Refusals : public testing::TestWithParam<Refusal> {};

// An empty scratch directory after the call shows that no file was left behind, not even a partial
// one; this holds for the cases with PLOTVANE_FRONT_NOT_WRITTEN too.
TEST_P(Refusals, SayWhyAndWriteNothing) {
  const ScratchDir scratch("plotvane-front");
  Outcome outcome;
  EXPECT_EQ(Draw(GetParam().pairs, scratch.File(GetParam().path), outcome), GetParam().status);
  EXPECT_NE(outcome.Message().find(GetParam().message), std::string::npos) << outcome.Message();
  EXPECT_TRUE(scratch.Entries().empty());
}

// The lambda turns the case names into test names, so they must be unique and hold letters, digits
// or underscores alone.
INSTANTIATE_TEST_SUITE_P(
    FrontCore, Refusals,
    testing::Values(
        Refusal{"UnknownOption", {{"colour", "red"}}, "a.bmp", PLOTVANE_FRONT_REFUSED, "unknown option 'colour'"},
        Refusal{"OptionsOfTheCommandLineOnly", {{"output", "x.bmp"}}, "a.bmp", PLOTVANE_FRONT_REFUSED,
                "unknown option 'output'"},
        Refusal{"BadValue", {{"grid", "101"}}, "a.bmp", PLOTVANE_FRONT_REFUSED,
                "option '--grid' expects a whole number from 0 to 100, not '101'"},
        Refusal{"OtherExtension", {}, "a.svg", PLOTVANE_FRONT_REFUSED, "only .bmp and .png pictures are written"},
        Refusal{"ColumnPastTheTable", {{"columns", "2-9"}}, "a.bmp", PLOTVANE_FRONT_REFUSED, "no column 9"},
        Refusal{"PngTooLarge", {{"size", "2000000x10"}}, "a.png", PLOTVANE_FRONT_NOT_WRITTEN, "a PNG holds at most"},
        Refusal{"MissingDirectory", {}, "missing/a.png", PLOTVANE_FRONT_NOT_WRITTEN,
                "(result 4, create file): directory"}),
    [](const testing::TestParamInfo<Refusal>& param) { return param.param.name; });

TEST(FrontCore, GivesTheCommandsWarningsAndResult) {
  const ScratchDir scratch("plotvane-front");
  Outcome outcome;
  ASSERT_EQ(Draw({{"type", "side"}}, scratch.File("a.bmp"), outcome), PLOTVANE_FRONT_WRITTEN);
  EXPECT_EQ(outcome.Warnings(), "the table has 3 columns; a side-by-side chart draws only the first 2\n");
  Outcome failed;
  // On Linux, /dev/full opens normally and fails each write with "no space left", so this reaches
  // the write error without filling a disk.
  ASSERT_EQ(Draw({}, "/dev/full", failed), PLOTVANE_FRONT_NOT_WRITTEN);
  EXPECT_EQ(failed.result, 5);
  EXPECT_NE(failed.Message().find("No space left on device"), std::string::npos) << failed.Message();
}

// The core lists exactly the command's options that shape a chart: every long option
// of --help's "Input:" and "Chart:" sections and --format, each one the command's
// parser takes, none of those that name files, outputs or the process.
TEST(FrontCore, ListsTheCommandsChartOptions) {
  std::set<std::string> listed;
  std::istringstream lines(PlotvaneFrontOptions());
  for (std::string line; std::getline(lines, line);) listed.insert(line.substr(0, line.find('\t')));

  std::set<std::string> helped = {"format"};
  std::istringstream help(plotvane::cli::HelpText());
  bool chartSection = false;
  for (std::string line; std::getline(help, line);) {
    // A section heading is an unindented line ending in a colon. Each heading sets the flag anew,
    // so the lines after any other heading are skipped.
    if (!line.empty() && line.back() == ':' && line.front() != ' ') chartSection = line == "Input:" || line == "Chart:";
    if (!chartSection) continue;
    const std::size_t at = line.find("--");
    // An option's "--" may stand at most four columns past the indent, which leaves room for a
    // short form: in "  -o, --output" the indent is 2 and the "--" is at 6, so it counts. A "--"
    // further along belongs to a description.
    if (at == std::string::npos || line.find_first_not_of(' ') + 4 < at) continue;
    // The name ends at the first space or '=', so "--size=WxH" gives "size". With neither on the
    // line the count is huge and substr stops at the end of the line.
    helped.insert(line.substr(at + 2, line.find_first_of(" =", at) - at - 2));
  }
  EXPECT_EQ(listed, helped);
  for (const std::string& name : listed) {
    // The value 1 may be wrong for the option. Only an "unknown option" error counts as a failure
    // here, not a complaint about the value.
    const std::string option = "--" + name + "=1";
    const char* args[] = {option.c_str()};
    const plotvane::cli::ParsedCommandLine parsed = plotvane::cli::ParseCommandLine(args);
    EXPECT_EQ(parsed.error.find("unknown option"), std::string::npos) << name << ": " << parsed.error;
  }
  // Nothing is expected of this call beyond returning: releasing null must do no harm.
  PlotvaneFrontRelease(nullptr);
}

// A released picture's memory is kept for the thread's next render: pictures held at
// once never share it, whichever thread releases them and in whatever order.
TEST(FrontCore, PicturesHeldAtOnceStayTheirOwn) {
  const Pairs small = {{"format", "bmp"}, {"size", "300x200"}};
  const Pairs large = {{"format", "bmp"}, {"size", "900x700"}, {"title", "large"}};
  Outcome first;
  ASSERT_EQ(Render(small, first), PLOTVANE_FRONT_WRITTEN);
  const std::vector<std::uint8_t> smallBytes = first.Bytes();
  // Released early so that its memory can be reused by the renders that follow; the destructor
  // releases the same outcome once more at the end.
  PlotvaneFrontRelease(&first);
  Outcome held;
  Outcome other;
  ASSERT_EQ(Render(large, held), PLOTVANE_FRONT_WRITTEN);
  ASSERT_EQ(Render(small, other), PLOTVANE_FRONT_WRITTEN);
  EXPECT_NE(held.bytes, other.bytes);
  EXPECT_EQ(other.Bytes(), smallBytes);
  const std::vector<std::uint8_t> largeBytes = held.Bytes();
  // The release happens on another thread and is finished before the next render starts, so the
  // test covers the hand-over and not a race.
  std::thread([&] { PlotvaneFrontRelease(&other); }).join();
  Outcome again;
  ASSERT_EQ(Render(small, again), PLOTVANE_FRONT_WRITTEN);
  EXPECT_EQ(again.Bytes(), smallBytes);
  // `held` was never released, so the render into `again` must not have touched its bytes.
  EXPECT_EQ(held.Bytes(), largeBytes);
  PlotvaneFrontRelease(&held);
  EXPECT_EQ(held.bytes, nullptr);
  EXPECT_EQ(held.picture, nullptr);
  EXPECT_EQ(again.Bytes(), smallBytes);
}

// An empty buffer is passed as null with size 0, the case of a caller that offers no memory.
std::int32_t RenderInto(const Pairs& pairs, std::vector<std::uint8_t>& buffer, Outcome& outcome) {
  const Call call(pairs);
  return PlotvaneFrontRenderInto(kSales.data(), kRows, kCols, call.names.data(), call.values.data(), pairs.size(),
                                 buffer.empty() ? nullptr : buffer.data(), buffer.size(), &outcome);
}

// The size announced before drawing is the size of the BMP drawn, sides raised to the
// least a chart is drawn at and rows padded to four bytes included.
TEST(FrontCore, BmpSizeIsTheRenderedPicturesSize) {
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{640, 480}, {333, 201}, {10, 10}, {1281, 7}}) {
    Outcome outcome;
    ASSERT_EQ(Render({{"format", "bmp"}, {"size", std::to_string(width) + "x" + std::to_string(height)}}, outcome),
              PLOTVANE_FRONT_WRITTEN);
    EXPECT_EQ(PlotvaneFrontBmpSize(width, height), outcome.size) << width << "x" << height;
  }
}

// A BMP goes into the caller's buffer only when the buffer is exactly its size; any
// other buffer (or a PNG) is left alone and the picture given back as a render's.
TEST(FrontCore, RendersIntoTheCallersBufferOnlyWhatFitsIt) {
  const Pairs bmp = {{"format", "bmp"}, {"size", "333x201"}, {"title", "into"}};
  const Pairs png = {{"format", "png"}, {"size", "333x201"}, {"title", "into"}};
  const std::size_t size = PlotvaneFrontBmpSize(333, 201);
  // `direct` tells whether the picture is expected in the caller's buffer itself.
  struct Case {
    const char* name;
    const Pairs* pairs;
    std::size_t capacity;
    bool direct;
  };
  // One byte less and one byte more than the exact size show that the match is strict. The PNG
  // case offers a buffer of the BMP's size, so the format alone decides it.
  for (const Case& c : {Case{"exact", &bmp, size, true}, Case{"short", &bmp, size - 1, false},
                        Case{"long", &bmp, size + 1, false}, Case{"none", &bmp, 0, false},
                        Case{"png", &png, size, false}}) {
    Outcome expected;
    ASSERT_EQ(Render(*c.pairs, expected), PLOTVANE_FRONT_WRITTEN);
    // The fill value makes a stray write show up in the comparison below.
    std::vector<std::uint8_t> buffer(c.capacity, 0xA5);
    Outcome outcome;
    ASSERT_EQ(RenderInto(*c.pairs, buffer, outcome), PLOTVANE_FRONT_WRITTEN) << c.name << ": " << outcome.Message();
    EXPECT_EQ(outcome.Bytes(), expected.Bytes()) << c.name;
    EXPECT_EQ(outcome.bytes == buffer.data() && !buffer.empty(), c.direct) << c.name;
    // No picture handle comes back when the caller's own memory holds the bytes.
    EXPECT_EQ(outcome.picture == nullptr, c.direct) << c.name;
    if (!c.direct) {
      EXPECT_EQ(buffer, std::vector<std::uint8_t>(c.capacity, 0xA5)) << c.name;
    } else {
      // Take receives the very buffer that already holds the picture: its content must survive,
      // and the outcome must let go of it, so that the later release has no hold on memory owned
      // by the vector.
      PlotvaneFrontTake(&outcome, buffer.data());
      EXPECT_EQ(buffer, expected.Bytes()) << c.name;
      EXPECT_EQ(outcome.bytes, nullptr) << c.name;
    }
  }
}

// A refused call writes nothing into the buffer and hands none back.
TEST(FrontCore, RefusedRenderIntoLeavesTheBuffer) {
  std::vector<std::uint8_t> buffer(PlotvaneFrontBmpSize(640, 480), 0x5A);
  Outcome outcome;
  EXPECT_EQ(RenderInto({{"format", "bmp"}, {"grid", "101"}}, buffer, outcome), PLOTVANE_FRONT_REFUSED);
  EXPECT_EQ(outcome.bytes, nullptr);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(buffer.size(), 0x5A));
}

TEST(FrontCore, ThreadsDrawWhatOneDraws) {
  Outcome alone;
  ASSERT_EQ(Render({{"format", "png"}, {"title", "threads"}}, alone), PLOTVANE_FRONT_WRITTEN);
  const std::vector<std::uint8_t> expected = alone.Bytes();
  // One counter per thread. Each thread writes its own element alone, so no lock is needed, and
  // the joins come before the counters are read.
  std::vector<int> same(8, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < same.size(); ++t) {
    // `t` is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        Outcome outcome;
        // The status is not looked at: a failed render does not give the expected bytes and leaves
        // the count below 5.
        Render({{"format", "png"}, {"title", "threads"}}, outcome);
        same[t] += outcome.Bytes() == expected ? 1 : 0;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(same, std::vector<int>(8, 5));
}

}  // namespace

// A table wider than the ten columns a chart draws: its columns past the tenth are
// counted (for the warning) but not drawn, and each row stays one category.
TEST(FrontCore, WideTablesDrawTheirFirstTenColumns) {
  for (const std::size_t cols : {11U, 12U, 20U}) {
    std::vector<double> wide;
    std::vector<double> first;
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t c = 0; c < cols; ++c) {
        // A varied but repeatable pattern from 0 to 18: row 2, column 5 gives (14 + 15) % 19 = 10.
        // `first` takes the same values for the first ten columns, so the two pictures can be
        // compared byte for byte.
        wide.push_back(static_cast<double>((r * 7 + c * 3) % 19));
        if (c < 10) first.push_back(wide.back());
      }
    }
    const Pairs pairs = {{"type", "stacked"}};
    const Call call(pairs);
    Outcome fromWide;
    Outcome fromFirst;
    ASSERT_EQ(PlotvaneFrontRender(wide.data(), 3, cols, call.names.data(), call.values.data(), 1, &fromWide), 0);
    ASSERT_EQ(PlotvaneFrontRender(first.data(), 3, 10, call.names.data(), call.values.data(), 1, &fromFirst), 0);
    EXPECT_EQ(fromWide.Bytes(), fromFirst.Bytes()) << cols << " columns";
    EXPECT_NE(fromWide.Warnings().find("the table has " + std::to_string(cols) + " columns"), std::string::npos);
  }
}
