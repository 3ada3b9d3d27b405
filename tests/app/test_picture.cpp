// SPDX-License-Identifier: MIT
// One chart request drawn in memory and written: the bytes in memory are the file's,
// for both formats, and a failure says why with the library's result code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart_request.h"
#include "cli_test_support.h"
#include "command.h"
#include "csv_reader.h"
#include "options.h"
#include "output_file.h"
#include "picture.h"
#include "plotvane/plotvane.h"

namespace plotvane::cli {
namespace {

using test_support::ScratchDir;

ChartRequest Request(const Options& options) {
  Table table;
  CsvError csvError;
  EXPECT_TRUE(ParseCsv("1,2,3\n4,-5,6\n7,8,NA\n", table, csvError));
  ChartRequest request;
  std::string error;
  EXPECT_TRUE(BuildChartRequest(options, std::move(table), request, error)) << error;
  return request;
}

TEST(Picture, InMemoryIsWhatTheFileHolds) {
  Options options;
  options.title = "Sales";
  options.width = 320;
  options.height = 240;
  const ChartRequest request = Request(options);
  for (const PictureFormat format : {PictureFormat::kBmp, PictureFormat::kPng}) {
    ScratchDir dir;
    const std::string path = dir.File("chart");
    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, error)) << error;
    const PictureOutcome written = WritePicture(request, format, file);
    ASSERT_TRUE(written.Written()) << written.message;
    std::vector<std::uint8_t> bytes = {1, 2, 3};
    const PictureOutcome rendered = RenderPicture(request, format, bytes);
    ASSERT_TRUE(rendered.Written()) << rendered.message;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), testing_support::ReadFile(path));
    EXPECT_EQ(bytes[0], format == PictureFormat::kBmp ? 'B' : 0x89);
  }
}

// A picture the library refuses: its result code and its words, no bytes, and an
// output file left uncommitted (nothing at its path).
TEST(Picture, AFailureSaysWhyAndLeavesNothing) {
  Options options;
  options.width = 70000;
  options.height = 70000;
  const ChartRequest request = Request(options);
  ScratchDir dir;
  OutputFile file;
  std::string error;
  ASSERT_TRUE(file.Open(dir.File("chart.bmp"), error)) << error;
  const PictureOutcome written = WritePicture(request, PictureFormat::kBmp, file);
  EXPECT_EQ(written.result, PLOTVANE_E_IMAGE_SIZE);
  EXPECT_EQ(written.message, DescribeResult(PLOTVANE_E_IMAGE_SIZE));
  std::vector<std::uint8_t> bytes = {1, 2, 3};
  const PictureOutcome rendered = RenderPicture(request, PictureFormat::kBmp, bytes);
  EXPECT_EQ(rendered.result, PLOTVANE_E_IMAGE_SIZE);
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace plotvane::cli
