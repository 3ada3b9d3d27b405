// SPDX-License-Identifier: MIT
// A dense line alone: the 100,000 points of the line series of a type 0 chart at
// 1920 x 1080, placed as the chart places them (about 55 points to a column), drawn
// segment by segment with one pen, against painting just the distinct pixels it
// lights, row span by row span.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "gdi/gdi.h"
#include "gdi/screen.h"

namespace plotvane::bench {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::int64_t kPoints = 100'000;
constexpr COLORREF kBackground = 0x00FFFFFF;
constexpr COLORREF kLineColor = 0x003030C0;

// The line series of the benchmark dataset (column 2), over a plot of 1800 x 900
// pixels whose value axis runs from 0 to 110.
std::vector<POINT> LinePoints() {
  const std::vector<double>& data = Dataset(kPoints);
  std::vector<POINT> points;
  const double w = 1800.0 / static_cast<double>(kPoints + 1);
  for (std::int64_t i = 0; i < kPoints; ++i) {
    const double v = data[static_cast<std::size_t>(i * kColumns + 2)];
    points.push_back(POINT{60 + static_cast<int>(static_cast<double>(i) * w + w / 2),
                           1000 - static_cast<int>(900.0 * v / 110.0)});
  }
  return points;
}

class Picture {
 public:
  Picture() {
    m_dc.CreateCompatibleDC(&m_screen);
    m_bitmap.CreateCompatibleBitmap(&m_screen, kWidth, kHeight);
    m_dc.SelectObject(&m_bitmap);
    for (int y = 0; y < kHeight; ++y) m_dc.FillSpan(y, 0, kWidth, kBackground);
  }
  CDC& Dc() { return m_dc; }
  CBitmap& Bitmap() { return m_bitmap; }

 private:
  CClientDC m_screen;
  CBitmap m_bitmap;
  CDC m_dc;
};

void DrawLine(CDC& dc, const std::vector<POINT>& points) {
  dc.MoveTo(points[0].x, points[0].y);
  for (const POINT& p : points) dc.LineTo(p.x, p.y);
}

void BM_DenseLine(benchmark::State& state) {
  const std::vector<POINT> points = LinePoints();
  Picture picture;
  CPen pen(PS_SOLID, static_cast<int>(state.range(2)), kLineColor);
  CPen* old = picture.Dc().SelectObject(&pen);
  for (auto _ : state) {
    // A pixel of another primitive first, so that each line starts a run of its own.
    picture.Dc().FillSpan(0, 0, 1, kBackground);
    DrawLine(picture.Dc(), points);
  }
  picture.Dc().SelectObject(old);
}
BENCHMARK(BM_DenseLine)
    ->ArgNames({"w", "h", "pen"})
    ->Args({kWidth, kHeight, 1})
    ->Args({kWidth, kHeight, 3})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The distinct pixels of the 1-pixel line, as the row spans they form.
void BM_DenseLinePixels(benchmark::State& state) {
  struct RowSpan {
    int y, x0, x1;
  };
  std::vector<RowSpan> spans;
  {
    Picture drawn;
    CPen pen(PS_SOLID, 1, kLineColor);
    CPen* old = drawn.Dc().SelectObject(&pen);
    DrawLine(drawn.Dc(), LinePoints());
    drawn.Dc().SelectObject(old);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (drawn.Bitmap().GetPixel(x, y) != RGB(0xC0, 0x30, 0x30)) continue;
        if (!spans.empty() && spans.back().y == y && spans.back().x1 == x) {
          ++spans.back().x1;
        } else {
          spans.push_back(RowSpan{y, x, x + 1});
        }
      }
    }
  }
  std::int64_t pixels = 0;
  for (const RowSpan& s : spans) pixels += s.x1 - s.x0;
  Picture picture;
  for (auto _ : state) {
    for (const RowSpan& s : spans) picture.Dc().FillSpan(s.y, s.x0, s.x1, kLineColor);
  }
  state.counters["pixels"] = static_cast<double>(pixels);
}
BENCHMARK(BM_DenseLinePixels)
    ->ArgNames({"w", "h"})
    ->Args({kWidth, kHeight})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace plotvane::bench
