// SPDX-License-Identifier: MIT
// Speed of the command's own work: reading CSV, and encoding the library's picture
// as a PNG. Built with -DPLOTVANE_BUILD_BENCH=ON as plotvane_cli_bench.
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "chart_request.h"
#include "csv_reader.h"
#include "image_file.h"
#include "options.h"
#include "picture.h"

namespace plotvane::cli {
namespace {

std::string MakeCsv(std::size_t rows) {
  std::string text = "revenue,costs,net\n";
  for (std::size_t i = 0; i < rows; ++i) {
    text += std::to_string(40 + i % 50) + "." + std::to_string(i % 100) + "," + std::to_string(30 + i % 40) +
            ".25," + (i % 9 == 0 ? "NA" : "-" + std::to_string(i % 17) + ".5") + "\n";
  }
  return text;
}

void BM_ParseCsv(benchmark::State& state) {
  const std::string text = MakeCsv(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Table table;
    CsvError error;
    benchmark::DoNotOptimize(ParseCsv(text, table, error));
    benchmark::DoNotOptimize(table.values.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseCsv)->Arg(50)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A parse error in a cell of 1.6 MB of doubled quotes: the message shows 40 characters
// of it, and building it must not cost more than that.
void BM_QuotedCellError(benchmark::State& state) {
  const std::string text = "1,\"" + std::string(static_cast<std::size_t>(state.range(0)), '"') + "x\"\n";
  for (auto _ : state) {
    Table table;
    CsvError error;
    benchmark::DoNotOptimize(ParseCsv(text, table, error));
    benchmark::DoNotOptimize(error.message.data());
  }
}
BENCHMARK(BM_QuotedCellError)->Arg(1'600'000)->Unit(benchmark::kMillisecond);

ChartRequest MakeChartRequest(const Options& options) {
  Table table;
  CsvError csvError;
  ParseCsv(MakeCsv(50), table, csvError);
  ChartRequest request;
  std::string error;
  BuildChartRequest(options, std::move(table), request, error);
  return request;
}

Options ChartOptions(std::int32_t width, std::int32_t height) {
  Options options;
  options.title = "Revenue and costs";
  options.width = width;
  options.height = height;
  return options;
}

// A chart as the library draws it, 50 rows of overlapping bars and a line, titled: its
// BMP file, whose packed DIB follows the 14-byte file header.
struct ChartPicture {
  std::vector<std::uint8_t> bmp;
  DibRows rows;
};

ChartPicture MakeChartPicture(std::int32_t width, std::int32_t height) {
  const Options options = ChartOptions(width, height);
  ChartPicture picture;
  RenderPicture(MakeChartRequest(options), PictureFormat::kBmp, picture.bmp);
  std::string error;
  ReadDib(std::span(picture.bmp).subspan(14), picture.rows, error);
  return picture;
}

// The command's encoder; "bytes" is the size of the file.
void BM_WritePng(benchmark::State& state) {
  const ChartPicture picture =
      MakeChartPicture(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  std::vector<std::uint8_t> png;
  for (auto _ : state) {
    std::string error;
    benchmark::DoNotOptimize(EncodePng(picture.rows, png, error));
  }
  state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_WritePng)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// The same picture through libpng with its default settings (adaptive filters, zlib
// level 6): the size the command's files are held against.
void BM_WritePngLibpngDefaults(benchmark::State& state) {
  const ChartPicture picture =
      MakeChartPicture(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  const DibRows& image = picture.rows;
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  std::vector<std::uint8_t> rgb(stride * static_cast<std::size_t>(image.height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) ReadRgbRow(image, y, rgb.data() + y * stride);
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      state.SkipWithError("libpng failed");
      break;
    }
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
      png_write_row(png, rgb.data() + y * stride);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_WritePngLibpngDefaults)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// A whole chart drawn and encoded in memory, as the command makes its picture before
// writing it: the library's drawing, the PNG's filter and deflate, or the BMP's copy.
void BM_RenderPicture(benchmark::State& state) {
  const PictureFormat format = state.range(2) != 0 ? PictureFormat::kPng : PictureFormat::kBmp;
  const Options options = ChartOptions(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  const ChartRequest request = MakeChartRequest(options);
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) {
    if (!RenderPicture(request, format, bytes).Written()) state.SkipWithError("not drawn");
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_RenderPicture)
    ->ArgNames({"width", "height", "png"})
    ->Args({640, 480, 1})
    ->Args({640, 480, 0})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plotvane::cli

BENCHMARK_MAIN();
