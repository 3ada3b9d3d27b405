// SPDX-License-Identifier: MIT
// Charts drawn by Plotvane.dll against the same charts drawn by GDI itself, on the
// screen this program runs on (whatever its depth: 32 bits on Wine's null display, 16
// or 8 bits on an X server of that depth).
//
// The reference: the chart's drawing calls are recorded (the library's layout, a
// recording context), then replayed as plain GDI calls (CreatePen, CreateSolidBrush,
// CreateFontA, MoveToEx, LineTo, Rectangle, Ellipse, Polygon, DrawTextW) into a bitmap
// made with CreateCompatibleBitmap of the screen, and captured as a packed bitmap is:
// on a palette screen a palette of the system palette's first 255 entries, selected
// and realised on the screen's context, then GetDIBits at the bitmap's depth. The
// DLL's file must equal that, byte for byte: file header, information header, colour
// table and every pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "entry/load_chart.h"
#include "plotvane/plotvane.h"
#include "text/text_encoding_win32.h"
#include "support/recording_dc.h"
#include "os/win32.h"

namespace plotvane {
namespace {

using testing::DcCall;
using testing::DcOp;
using testing::RecordingDC;

constexpr double kMissing = PLOTVANE_MISSING_VALUE;

struct ChartCase {
  const char* name;
  std::int32_t type, rows, cols, width, height, labelStep, gridCount, labelBase, marker;
  std::uint32_t yStep;
  const char *title, *xTitle, *yTitle;
  std::vector<double> data;
};

const std::vector<double> kSales = {12, 9.5, 4, 15, 11, -3, 9, 10.5, 6, 14, 8, 2, kMissing};
const std::vector<double> kNegative = {-5, 3, -12, -8, 4, 7, -1, -2, 9, kMissing};
const std::vector<double> kStacked = {420, 96, 45, 28, 12, 436, 98, -80, 6, 9,
                                      451, 100, 62, kMissing, 14, 300};

// Every type, every marker, wide lines, negative and missing values, small and large.
const ChartCase kCharts[] = {
    {"overlap_circles", 0, 4, 3, 640, 480, 1, 5, 1, PLOTVANE_MARKER_CIRCLE, 5, "Sales 2024",
     "Month", "k$", kSales},
    {"overlap_triangles", 0, 4, 3, 320, 240, 1, 4, 1, PLOTVANE_MARKER_TRIANGLE, 0, "Triangles",
     "", "", kSales},
    {"overlap_squares", 0, 3, 3, 401, 300, 2, 3, 10, PLOTVANE_MARKER_SQUARE, 2, "Squares", "x",
     "y", kNegative},
    {"overlap_diamonds", 0, 4, 3, 500, 260, 1, 6, 1, PLOTVANE_MARKER_DIAMOND, 1, "Diamonds", "Day",
     "mm", kSales},
    {"small", 0, 4, 3, 203, 101, 1, 2, 1, PLOTVANE_MARKER_NONE, 10, "Small", "a", "b", kSales},
    {"side_by_side", 1, 6, 2, 640, 480, 1, 4, 2015, 0, 5, "Product lines", "Year", "Units",
     kSales},
    {"side_by_side_negative", 1, 4, 2, 300, 200, 3, 8, -2, 0, 3, "Negative", "", "Delta",
     kNegative},
    {"stacked", 2, 3, 5, 480, 360, 1, 7, 2022, 0, 100, "Budget", "Year", "k$", kStacked},
    {"unknown_type", 7, 4, 3, 260, 150, 1, 3, 1, 0, 5, "Unknown type", "x", "y", kSales},
};

// Plain colours, in and out of the 8-bit screen's static colours; line series take
// the pen width from the settings' word.
const std::uint32_t kColors[] = {0x00FFFFFF, 0x00B07848, 0x0030A0F0, 0x003030C0,
                                 0x0090A050, 0x0040A870, 0x00000000};

using ChartToBmpFunction = std::int32_t(PLOTVANE_CALL*)(const double*, const std::uint32_t*,
                                                        const OutputArgs*, const GridSize*,
                                                        const ChartArgs*);

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The chart's drawing calls, in the order a save makes them.
std::vector<DcCall> RecordChart(const ChartCase& c) {
  CChart chart;
  const OutputArgs output{"unused", c.width, c.height};
  const GridSize grid{c.rows, c.cols};
  const ChartArgs args{c.type,   c.title,     c.labelStep, c.gridCount, c.xTitle,
                       c.yTitle, c.labelBase, c.yStep,     c.marker};
  EXPECT_EQ(LoadChart(chart, c.data.data(), kColors, output, grid, args), PLOTVANE_OK);
  RecordingDC dc;
  chart.Layout();
  chart.DrawBackground(&dc);
  chart.DrawTitle(&dc);
  chart.DrawGrid(&dc);
  chart.DrawZeroLine(&dc);
  chart.DrawAllSeries(&dc);
  chart.DrawAxes(&dc);
  chart.DrawYLabels(&dc);
  chart.DrawXLabels(&dc);
  chart.DrawBorder(&dc);
  return dc.Calls();
}

// The calls replayed by GDI into `dc`, one pen, brush and font made for each call.
void Replay(HDC dc, const std::vector<DcCall>& calls) {
  for (const DcCall& call : calls) {
    const testing::DcState& s = call.state;
    HPEN pen = ::CreatePen(PS_SOLID, s.penWidth, s.penColor);
    HBRUSH brush = ::CreateSolidBrush(s.brushColor);
    HFONT font = ::CreateFontA(s.font.lfHeight, s.font.lfWidth, s.font.lfEscapement,
                               s.font.lfOrientation, s.font.lfWeight, s.font.lfItalic,
                               s.font.lfUnderline, s.font.lfStrikeOut, s.font.lfCharSet,
                               s.font.lfOutPrecision, s.font.lfClipPrecision, s.font.lfQuality,
                               s.font.lfPitchAndFamily, s.font.lfFaceName.c_str());
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    HGDIOBJ oldBrush = ::SelectObject(dc, brush);
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    switch (call.op) {
      case DcOp::kLineTo:
        ::MoveToEx(dc, call.from.x, call.from.y, nullptr);
        ::LineTo(dc, call.point.x, call.point.y);
        break;
      case DcOp::kRectangle:
        ::Rectangle(dc, call.rect.left, call.rect.top, call.rect.right, call.rect.bottom);
        break;
      case DcOp::kEllipse:
        ::Ellipse(dc, call.rect.left, call.rect.top, call.rect.right, call.rect.bottom);
        break;
      case DcOp::kPolygon: {
        std::vector<::POINT> points;
        for (const POINT& p : call.points) points.push_back(::POINT{p.x, p.y});
        if (points.size() >= 2) ::Polygon(dc, points.data(), static_cast<int>(points.size()));
        break;
      }
      case DcOp::kDrawText: {
        ::SetTextColor(dc, s.textColor);
        ::SetBkColor(dc, s.bkColor);
        ::SetBkMode(dc, s.bkMode);
        const std::wstring wide = ToWideText(call.text);
        ::RECT box{call.rect.left, call.rect.top, call.rect.right, call.rect.bottom};
        if (!wide.empty()) {
          ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box, call.format);
        }
        break;
      }
      default: break;
    }
    ::SelectObject(dc, oldFont);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(font);
    ::DeleteObject(brush);
    ::DeleteObject(pen);
  }
  ::GdiFlush();
}

// The BMP file GDI gives for the chart on this screen.
std::vector<std::uint8_t> GdiPicture(const ChartCase& c) {
  const std::vector<DcCall> calls = RecordChart(c);
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, c.width, c.height);
  HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
  ::PatBlt(memory, 0, 0, c.width, c.height, BLACKNESS);
  Replay(memory, calls);
  HPALETTE palette = nullptr;
  if ((::GetDeviceCaps(memory, RASTERCAPS) & RC_PALETTE) != 0) {
    std::vector<std::uint8_t> storage(sizeof(LOGPALETTE) + 256 * sizeof(::PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries =
        static_cast<WORD>(::GetSystemPaletteEntries(memory, 0, 255, logical->palPalEntry));
    palette = ::CreatePalette(logical);
  }
  ::SelectObject(memory, oldBitmap);
  ::DeleteDC(memory);

  ::BITMAP info{};
  ::GetObjectW(bitmap, sizeof info, &info);
  const unsigned bitCount = static_cast<unsigned>(info.bmPlanes * info.bmBitsPixel);
  const std::size_t entries = bitCount <= 8 ? std::size_t{1} << bitCount : 0;
  struct {
    ::BITMAPINFOHEADER header;
    ::RGBQUAD table[256];
  } dib{};
  dib.header.biSize = sizeof(::BITMAPINFOHEADER);
  dib.header.biWidth = c.width;
  dib.header.biHeight = c.height;
  dib.header.biPlanes = 1;
  dib.header.biBitCount = static_cast<WORD>(bitCount);
  dib.header.biCompression = BI_RGB;
  const std::uint32_t stride = ((static_cast<std::uint32_t>(c.width) * bitCount + 31) >> 5) * 4;
  const std::uint32_t imageBytes = stride * static_cast<std::uint32_t>(c.height);
  std::vector<std::uint8_t> pixels(imageBytes);
  HPALETTE previous = ::SelectPalette(screen, palette != nullptr
                                                  ? palette
                                                  : static_cast<HPALETTE>(::GetStockObject(DEFAULT_PALETTE)),
                                      FALSE);
  ::RealizePalette(screen);
  const int rows = ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(c.height), pixels.data(),
                               reinterpret_cast<::BITMAPINFO*>(&dib), DIB_RGB_COLORS);
  ::SelectPalette(screen, previous, FALSE);
  ::ReleaseDC(nullptr, screen);
  if (palette != nullptr) ::DeleteObject(palette);
  ::DeleteObject(bitmap);
  EXPECT_EQ(rows, c.height);

  std::vector<std::uint8_t> file;
  const auto offBits = static_cast<std::uint32_t>(14 + 40 + 4 * entries);
  Put16(file, 0x4D42);
  Put32(file, offBits + imageBytes);
  Put32(file, 0);
  Put32(file, offBits);
  Put32(file, 40);
  Put32(file, static_cast<std::uint32_t>(c.width));
  Put32(file, static_cast<std::uint32_t>(c.height));
  Put16(file, 1);
  Put16(file, bitCount);
  Put32(file, BI_RGB);
  Put32(file, imageBytes);
  Put32(file, 0);
  Put32(file, 0);
  Put32(file, dib.header.biClrUsed);
  Put32(file, dib.header.biClrImportant);
  for (std::size_t i = 0; i < entries; ++i) {
    file.insert(file.end(), {dib.table[i].rgbBlue, dib.table[i].rgbGreen, dib.table[i].rgbRed, 0});
  }
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

std::string DllPath() { return PLOTVANE_DLL_PATH; }

class DrawnByGdi : public ::testing::Test {
 protected:
  void SetUp() override {
    m_hDll = ::LoadLibraryA(DllPath().c_str());
    ASSERT_NE(m_hDll, nullptr) << DllPath();
    // Through a generic function pointer: FARPROC's own type says nothing of the
    // function's parameters.
    m_pChartToBmp = reinterpret_cast<ChartToBmpFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(m_hDll, "ChartToBmp")));
    ASSERT_NE(m_pChartToBmp, nullptr);
    char directory[MAX_PATH];
    ASSERT_NE(::GetTempPathA(MAX_PATH, directory), 0u);
    m_sDirectory = directory;
  }
  void TearDown() override {
    if (m_hDll != nullptr) ::FreeLibrary(m_hDll);
  }

  // The file the DLL writes for the chart; `caller` tells apart the files of calls made
  // at once.
  std::vector<std::uint8_t> DllPicture(const ChartCase& c, const std::string& caller = "") {
    const std::string path = m_sDirectory + "plotvane-depth-" +
                             std::to_string(::GetCurrentProcessId()) + caller + "-" + c.name +
                             ".bmp";
    const OutputArgs output{path.c_str(), c.width, c.height};
    const GridSize grid{c.rows, c.cols};
    const ChartArgs args{c.type,   c.title,     c.labelStep, c.gridCount, c.xTitle,
                         c.yTitle, c.labelBase, c.yStep,     c.marker};
    EXPECT_EQ(m_pChartToBmp(c.data.data(), kColors, &output, &grid, &args), PLOTVANE_OK) << c.name;
    std::vector<std::uint8_t> bytes = ReadFile(path);
    std::remove(path.c_str());
    return bytes;
  }

  HMODULE m_hDll = nullptr;
  ChartToBmpFunction m_pChartToBmp = nullptr;
  std::string m_sDirectory;
};

TEST_F(DrawnByGdi, EveryChartEqualsGdisPictureOnThisScreen) {
  HDC screen = ::GetDC(nullptr);
  const int depth = ::GetDeviceCaps(screen, BITSPIXEL) * ::GetDeviceCaps(screen, PLANES);
  const bool palette = (::GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0;
  ::ReleaseDC(nullptr, screen);
  for (const ChartCase& c : kCharts) {
    const std::vector<std::uint8_t> expected = GdiPicture(c);
    const std::vector<std::uint8_t> actual = DllPicture(c);
    ASSERT_GE(expected.size(), 54u) << c.name;
    ASSERT_EQ(actual.size(), expected.size()) << c.name << " at " << depth << " bits";
    const auto offBits =
        static_cast<std::ptrdiff_t>(expected[10] | (expected[11] << 8) | (expected[12] << 16));
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 54, actual.begin()))
        << c.name << ": headers differ at " << depth << " bits";
    EXPECT_TRUE(std::equal(expected.begin() + 54, expected.begin() + offBits, actual.begin() + 54))
        << c.name << ": colour tables differ at " << depth << " bits";
    // Pixels compared a row's bytes at a time, padding included.
    const std::size_t bitCount = expected[28];
    const std::size_t stride = ((static_cast<std::size_t>(c.width) * bitCount + 31) / 32) * 4;
    const std::size_t pixelBytes = (bitCount + 7) / 8;
    std::size_t differing = 0;
    for (std::size_t y = 0; y < static_cast<std::size_t>(c.height); ++y) {
      for (std::size_t x = 0; x < static_cast<std::size_t>(c.width) * bitCount / 8;
           x += pixelBytes) {
        const std::size_t at = static_cast<std::size_t>(offBits) + y * stride + x;
        if (!std::equal(expected.begin() + static_cast<std::ptrdiff_t>(at),
                        expected.begin() + static_cast<std::ptrdiff_t>(at + pixelBytes),
                        actual.begin() + static_cast<std::ptrdiff_t>(at))) {
          ++differing;
        }
      }
    }
    std::printf("%-22s %3d bits%s: %zu of %d pixels differ from GDI's\n", c.name, depth,
                palette ? " (palette)" : "", differing, c.width * c.height);
    EXPECT_EQ(differing, 0u) << c.name << " at " << depth << " bits";
    EXPECT_TRUE(actual == expected) << c.name << ": files differ at " << depth << " bits";
  }
}

// Sixteen threads calling the DLL at once on this screen, where at 16 and 8 bits the
// system draws every primitive and the capture goes through the screen's context: each
// file must be the one the same call writes alone, and every call must return.
TEST_F(DrawnByGdi, SixteenThreadsWriteWhatEachCallWritesAlone) {
  constexpr int kThreads = 16;
  constexpr int kCallsPerThread = 6;
  constexpr std::size_t kCases = std::size(kCharts);
  std::vector<std::vector<std::uint8_t>> alone;
  for (const ChartCase& c : kCharts) {
    alone.push_back(DllPicture(c));
    ASSERT_GE(alone.back().size(), 54u) << c.name;
  }
  std::vector<std::vector<bool>> same(kThreads, std::vector<bool>(kCallsPerThread, false));
  {
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        for (int k = 0; k < kCallsPerThread; ++k) {
          const std::size_t index = static_cast<std::size_t>(t * 5 + k) % kCases;
          const std::string caller = "-t" + std::to_string(t) + "-" + std::to_string(k);
          same[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)] =
              DllPicture(kCharts[index], caller) == alone[index];
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kCallsPerThread; ++k) {
      EXPECT_TRUE(same[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)])
          << "thread " << t << ", call " << k << ": "
          << kCharts[static_cast<std::size_t>(t * 5 + k) % kCases].name;
    }
  }
}

}  // namespace
}  // namespace plotvane
