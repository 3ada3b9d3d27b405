// Speed of the command's own work: reading CSV, and turning the library's BMP into a
// PNG. Built with -DPLOTVANE_BUILD_BENCH=ON as plotvane_cli_bench.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "csv_reader.h"
#include "image_file.h"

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

// A picture like a chart: flat background, grid lines every 40 pixels, bars.
RgbImage MakeChartPicture(std::int32_t width, std::int32_t height) {
  RgbImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 255)};
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
      if (y % 40 == 0 || x % 40 == 0) p[0] = p[1] = p[2] = 128;
      if (x % 40 > 8 && x % 40 < 32 && y > height - (x * 7919 % height)) {
        p[0] = 0x48;
        p[1] = 0x78;
        p[2] = 0xB0;
      }
    }
  }
  return image;
}

void BM_WritePng(benchmark::State& state) {
  const RgbImage image = MakeChartPicture(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  for (auto _ : state) {
    std::vector<std::uint8_t> png;
    std::string error;
    benchmark::DoNotOptimize(EncodePng(image, png, error));
  }
}
BENCHMARK(BM_WritePng)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_DecodeBmp(benchmark::State& state) {
  const std::int32_t width = static_cast<std::int32_t>(state.range(0));
  const std::int32_t height = static_cast<std::int32_t>(state.range(1));
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> file(54 + stride * static_cast<std::size_t>(height), 200);
  const auto put = [&file](std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, static_cast<std::uint32_t>(file.size()));
  put(10, 54);
  put(14, 40);
  put(18, static_cast<std::uint32_t>(width));
  put(22, static_cast<std::uint32_t>(height));
  file[26] = 1;
  file[27] = 0;
  file[28] = 24;
  file[29] = 0;
  put(30, 0);
  put(46, 0);
  for (auto _ : state) {
    RgbImage image;
    std::string error;
    benchmark::DoNotOptimize(DecodeBmp(file, image, error));
  }
}
BENCHMARK(BM_DecodeBmp)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plotvane::cli

BENCHMARK_MAIN();
