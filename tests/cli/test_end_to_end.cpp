// The built plotvane command, run as a separate process the way a user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "chart_request.h"
#include "cli_test_support.h"
#include "options.h"

extern char** environ;

namespace plotvane::cli {
namespace {

using testing_support::Picture;
using testing_support::ReadBmp24;
using testing_support::ReadFile;
using testing_support::ReadPng;
using testing_support::TempDir;
using testing_support::WriteFile;

struct Process {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the command with `args` in directory `cwd`, standard input read from `input`.
Process Spawn(const std::vector<std::string>& args, const std::string& cwd = ".",
            const std::string& input = "/dev/null") {
  TempDir streams;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (streams / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (streams / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> argv;
  std::string program = PLOTVANE_COMMAND;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  Process process;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) process.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  process.out = ReadFile(streams / "out");
  process.err = ReadFile(streams / "err");
  return process;
}

// ---- Every example renders, as BMP and as PNG, with the same pixels. ----

struct Example {
  std::string name;
  std::vector<std::string> args;
  friend void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }
};

std::vector<Example> ListExamples() {
  std::vector<Example> examples;
  for (const auto& entry : std::filesystem::directory_iterator(PLOTVANE_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".args") continue;
    Example example{entry.path().stem().string(), {}};
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) example.args.push_back(line);
    }
    examples.push_back(example);
  }
  std::sort(examples.begin(), examples.end(), [](const Example& a, const Example& b) { return a.name < b.name; });
  return examples;
}

bool Contains(const Picture& picture, std::uint32_t ole) {
  const std::uint8_t r = ole & 0xFF, g = (ole >> 8) & 0xFF, b = (ole >> 16) & 0xFF;
  for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
    if (picture.rgb[i] == r && picture.rgb[i + 1] == g && picture.rgb[i + 2] == b) return true;
  }
  return false;
}

class ExampleCharts : public testing::TestWithParam<Example> {};

TEST(ExamplesDirectory, HoldsTheFourDatasets) {
  std::vector<std::string> names;
  for (const Example& e : ListExamples()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"budget", "monthly_sales", "product_lines", "station_march"}));
}

TEST_P(ExampleCharts, RenderAsBmpAndPngWithTheSamePixels) {
  const Example& example = GetParam();
  std::vector<const char*> pointers;
  for (const std::string& a : example.args) pointers.push_back(a.c_str());
  const ParsedCommandLine parsed = ParseCommandLine(pointers);
  ASSERT_EQ(parsed.action, Action::kRun) << parsed.error;

  TempDir out;
  Picture bmp, png;
  for (const std::string format : {".bmp", ".png"}) {
    std::vector<std::string> args = example.args;
    args.push_back("-o");
    args.push_back(out / (example.name + format));
    Process p = Spawn(args, PLOTVANE_EXAMPLES_DIR);
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, "") << "an example should draw without warnings";
    EXPECT_TRUE(p.out.starts_with("wrote " + (out / (example.name + format)) + ": ")) << p.out;
  }
  ASSERT_TRUE(ReadBmp24(out / (example.name + ".bmp"), bmp));
  ASSERT_TRUE(ReadPng(out / (example.name + ".png"), png));
  EXPECT_EQ(bmp.width, EffectiveWidth(parsed.options.width));
  EXPECT_EQ(bmp.height, EffectiveHeight(parsed.options.height));
  EXPECT_EQ(png.width, bmp.width);
  EXPECT_EQ(png.height, bmp.height);
  EXPECT_TRUE(png.rgb == bmp.rgb) << "the PNG differs from the BMP";

  const std::uint32_t background = parsed.options.background.value_or(kDefaultBackground);
  const std::uint32_t first = !parsed.options.colors.empty() && parsed.options.colors[0]
                                  ? *parsed.options.colors[0]
                                  : kDefaultPalette[0];
  EXPECT_TRUE(Contains(bmp, background)) << "no background colour";
  EXPECT_TRUE(Contains(bmp, first)) << "the first series' colour is nowhere";
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, ExampleCharts, testing::ValuesIn(ListExamples()),
                         [](const testing::TestParamInfo<Example>& param) { return param.param.name; });

// ---- The process as a whole. ----

class CommandProcess : public testing::Test {
 protected:
  void SetUp() override { WriteFile(dir / "data.csv", "a,b\n1,2\n3,4\n"); }
  TempDir dir;
};

TEST_F(CommandProcess, ReadsStandardInputWithoutAFileOrWithADash) {
  Process implicit = Spawn({"-o", dir / "a.bmp"}, ".", dir / "data.csv");
  EXPECT_EQ(implicit.status, 0) << implicit.err;
  Process dash = Spawn({"-", "-o", dir / "b.bmp"}, ".", dir / "data.csv");
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(ReadFile(dir / "a.bmp"), ReadFile(dir / "b.bmp"));
  Process file = Spawn({dir / "data.csv", "-o", dir / "c.bmp"});
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(ReadFile(dir / "a.bmp"), ReadFile(dir / "c.bmp"));
}

TEST_F(CommandProcess, WritesToStandardOutputWithoutTheSummary) {
  Process file = Spawn({"data.csv", "-o", "file.bmp"}, dir.path());
  ASSERT_EQ(file.status, 0) << file.err;
  Process piped = Spawn({"data.csv", "-o", "/dev/stdout"}, dir.path());
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(piped.out == ReadFile(dir / "file.bmp")) << "standard output is not the picture alone";
}

TEST_F(CommandProcess, WritesChartBmpByDefault) {
  Process p = Spawn({"data.csv", "-q"}, dir.path());
  EXPECT_EQ(p.status, 0) << p.err;
  Picture picture;
  EXPECT_TRUE(ReadBmp24(dir / "chart.bmp", picture));
}

TEST_F(CommandProcess, ExitStatusesAndNothingLeftBehind) {
  EXPECT_EQ(Spawn({"-V"}).status, 0);
  EXPECT_EQ(Spawn({"-V"}).out, "plotvane 1.0.0.1\nInput Dataset Build Chart Save Bitmap File\n");
  EXPECT_EQ(Spawn({"--bogus"}, dir.path()).status, 2);
  WriteFile(dir / "bad.csv", "1,x\n");
  const std::vector<std::string> before = dir.Entries();
  Process bad = Spawn({"bad.csv", "-o", "out.png"}, dir.path());
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "plotvane: error: bad.csv, line 1, column 2: 'x' is not a number\n");
  EXPECT_EQ(Spawn({"data.csv", "-o", "none/out.png"}, dir.path()).status, 1);
  EXPECT_EQ(Spawn({"data.csv", "-s", "100000x100000", "-o", "out.png"}, dir.path()).status, 1);
  EXPECT_EQ(dir.Entries(), before);
}

}  // namespace
}  // namespace plotvane::cli
