// SPDX-License-Identifier: MIT
// The drawing primitives one call at a time, on a 640 x 480 picture: the spans every
// shape ends in, 1-pixel and wide lines, rectangles, polygons, ellipses, and the text
// of one label. Shapes are the sizes a chart draws: markers, narrow bars, grid lines.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "gdi/gdi.h"
#include "text/glyph_face.h"
#include "text/text_encoding.h"
#include "gdi/screen.h"

namespace plotvane::bench {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A 640 x 480 memory context with a pen and a brush of one colour, as the series draw.
class Canvas {
 public:
  explicit Canvas(int penWidth = 1) : m_pen(PS_SOLID, penWidth, 0x00B07848), m_brush(0x00B07848) {
    m_dc.CreateCompatibleDC(&m_screen);
    m_bitmap.CreateCompatibleBitmap(&m_screen, kWidth, kHeight);
    m_dc.SelectObject(&m_bitmap);
    m_dc.SelectObject(&m_pen);
    m_dc.SelectObject(&m_brush);
  }
  CDC& Dc() { return m_dc; }
  CClientDC& Screen() { return m_screen; }
  CBitmap& Bitmap() { return m_bitmap; }

 private:
  // Declared before the context, so that they outlive their selection.
  CClientDC m_screen;
  CBitmap m_bitmap;
  CPen m_pen;
  CBrush m_brush;
  CDC m_dc;
};

void BM_FillSpan(benchmark::State& state) {
  Canvas canvas;
  int y = 0;
  for (auto _ : state) {
    canvas.Dc().FillSpan(y, 20, 620, 0x00B07848);
    y = (y + 1) % kHeight;
  }
}
BENCHMARK(BM_FillSpan);

// A line from (x0, y0) by (dx, dy), moved along a little each time so that it does not
// always hit the same cache lines.
void RunLine(benchmark::State& state, int penWidth, int x0, int y0, int dx, int dy) {
  Canvas canvas(penWidth);
  int shift = 0;
  for (auto _ : state) {
    canvas.Dc().MoveTo(x0 + shift, y0);
    canvas.Dc().LineTo(x0 + shift + dx, y0 + dy);
    shift = (shift + 1) % 16;
  }
}

void BM_LineThinHorizontal(benchmark::State& state) { RunLine(state, 1, 10, 200, 600, 0); }
BENCHMARK(BM_LineThinHorizontal);
void BM_LineThinVertical(benchmark::State& state) { RunLine(state, 1, 300, 20, 0, 440); }
BENCHMARK(BM_LineThinVertical);
void BM_LineThinDiagonal(benchmark::State& state) { RunLine(state, 1, 10, 20, 600, 440); }
BENCHMARK(BM_LineThinDiagonal);
// One step of a line through 100,000 categories: under a pixel across, tens of rows.
void BM_LineThinSteep(benchmark::State& state) { RunLine(state, 1, 300, 200, 1, 30); }
BENCHMARK(BM_LineThinSteep);
void BM_LineWideHorizontal(benchmark::State& state) { RunLine(state, 7, 10, 200, 600, 0); }
BENCHMARK(BM_LineWideHorizontal);
void BM_LineWideDiagonal(benchmark::State& state) { RunLine(state, 7, 10, 20, 600, 440); }
BENCHMARK(BM_LineWideDiagonal);

void RunRectangle(benchmark::State& state, int penWidth, int l, int t, int r, int b) {
  Canvas canvas(penWidth);
  int shift = 0;
  for (auto _ : state) {
    canvas.Dc().Rectangle(l + shift, t, r + shift, b);
    shift = (shift + 1) % 16;
  }
}

void BM_RectangleBox(benchmark::State& state) { RunRectangle(state, 1, 100, 100, 200, 200); }
BENCHMARK(BM_RectangleBox);
// A bar of a category narrower than a pixel: one column, most of the plot tall.
void BM_RectangleNarrowBar(benchmark::State& state) { RunRectangle(state, 1, 300, 40, 301, 440); }
BENCHMARK(BM_RectangleNarrowBar);
void BM_RectangleWidePen(benchmark::State& state) { RunRectangle(state, 7, 100, 100, 200, 200); }
BENCHMARK(BM_RectangleWidePen);

void RunPolygon(benchmark::State& state, const POINT* points, int count) {
  Canvas canvas;
  for (auto _ : state) canvas.Dc().Polygon(points, count);
}

// The triangle marker of a 1-pixel line (half-size 2).
void BM_PolygonMarker(benchmark::State& state) {
  const std::array<POINT, 3> points{POINT{300, 198}, POINT{302, 202}, POINT{298, 202}};
  RunPolygon(state, points.data(), static_cast<int>(points.size()));
}
BENCHMARK(BM_PolygonMarker);

void BM_PolygonLarge(benchmark::State& state) {
  const std::array<POINT, 6> points{POINT{20, 440}, POINT{20, 200}, POINT{200, 60},
                                    POINT{400, 300}, POINT{620, 100}, POINT{620, 440}};
  RunPolygon(state, points.data(), static_cast<int>(points.size()));
}
BENCHMARK(BM_PolygonLarge);

void RunEllipse(benchmark::State& state, int l, int t, int r, int b) {
  Canvas canvas;
  int shift = 0;
  for (auto _ : state) {
    canvas.Dc().Ellipse(l + shift, t, r + shift, b);
    shift = (shift + 1) % 16;
  }
}

// The circle marker of a 1-pixel line: a 4 x 4 box.
void BM_EllipseMarker(benchmark::State& state) { RunEllipse(state, 298, 198, 302, 202); }
BENCHMARK(BM_EllipseMarker);
void BM_EllipseLarge(benchmark::State& state) { RunEllipse(state, 100, 40, 500, 440); }
BENCHMARK(BM_EllipseLarge);

// The chart's 15-pixel label font.
void SelectLabelFont(CFont& font) {
  font.CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 4, 0x20, 2, 0, "Arial");
}

// A five-character category label, centred and top-aligned as the x labels are, on a
// context whose font is already loaded.
void BM_DrawTextLabel(benchmark::State& state) {
  Canvas canvas;
  CFont font;
  SelectLabelFont(font);
  CDC& dc = canvas.Dc();
  dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  RECT box{280, 300, 360, 330};
  dc.DrawText("12345", 5, &box, DT_CENTER | DT_TOP | DT_SINGLELINE);
  for (auto _ : state) benchmark::DoNotOptimize(dc.DrawText("12345", 5, &box, DT_CENTER | DT_TOP | DT_SINGLELINE));
}
BENCHMARK(BM_DrawTextLabel);

// A label drawn as the first text of a new context each time.
void RunFirstText(benchmark::State& state, const char* text) {
  Canvas canvas;
  CFont font;
  SelectLabelFont(font);
  RECT box{280, 300, 360, 330};
  for (auto _ : state) {
    CDC dc;
    dc.CreateCompatibleDC(&canvas.Screen());
    dc.SelectObject(&canvas.Bitmap());
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    benchmark::DoNotOptimize(dc.DrawText(text, -1, &box, DT_CENTER | DT_TOP | DT_SINGLELINE));
  }
}

// The label above as every call draws its first label, the first call of a process
// included: the glyphs come from those built into the library.
void BM_DrawTextFirst(benchmark::State& state) { RunFirstText(state, "12345"); }
BENCHMARK(BM_DrawTextFirst)->Unit(benchmark::kMicrosecond);

// A label beyond Windows-1252: the context opens its own face and renders those
// glyphs itself.
void BM_DrawTextBeyondWindows1252(benchmark::State& state) { RunFirstText(state, "\xE2\x86\x92 \xCE\xA9"); }
BENCHMARK(BM_DrawTextBeyondWindows1252)->Unit(benchmark::kMicrosecond);

// One of the chart's fonts made at run time, as the first call of a process made each
// of the four before they were built into the library: the face opened and sized,
// its 256 Windows-1252 glyphs rendered. Argument: the cell height.
void BM_RenderChartFontAtRunTime(benchmark::State& state) {
  const auto height = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    const auto face = GlyphFace::Open();
    SizeMetrics size;
    if (!face || !face->Measure(height, &size)) {
      state.SkipWithError("the face cannot be opened");
      return;
    }
    std::vector<std::uint8_t> masks;
    for (unsigned byte = 0; byte < 256; ++byte) {
      benchmark::DoNotOptimize(face->Render(Windows1252ToUnicode(static_cast<unsigned char>(byte)),
                                            size, 0, &masks));
    }
  }
}
BENCHMARK(BM_RenderChartFontAtRunTime)->Arg(12)->Arg(15)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace plotvane::bench
