// SPDX-License-Identifier: MIT
// Every picture of tests/data/primitives.txt, drawn by real GDI, redrawn by our surface
// and compared pixel for pixel. The cases exercise every rule tag of raster.cpp:
// LINE-END, LINE-AXIS, LINE-TIE, LINE-CLIP (line1_offcanvas), RECT-NORMALISE,
// RECT-DEGENERATE, RECT-THIN, RECT-WIDE, POLY-SPAN, POLY-OUTLINE, ELLIPSE-SMALL,
// ELLIPSE-POINTS, ELLIPSE-REGION, WIDE-DISC, WIDE-HV, WIDE-DIAG, WIDE-DOT, WIDE-UNION.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gdi/dib_bits.h"
#include "gdi/gdi.h"
#include "gdi/screen.h"
#include "support/raster_canvas.h"

namespace plotvane {
namespace {

using testing::Canvas;
using testing::Picture;
using testing::SideBySide;
using testing::Tools;

struct ReferenceCase {
  std::string name;
  std::string op;
  int penWidth = 1;
  std::vector<int> args;
  int width = 0;
  int height = 0;
  Picture rows;
};

std::vector<ReferenceCase> LoadCases(const std::string& path) {
  std::ifstream in(path);
  std::vector<ReferenceCase> cases;
  std::string line;
  ReferenceCase current;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "case") {
      current = ReferenceCase{};
      words >> current.name;
    } else if (key == "op") {
      words >> current.op >> current.penWidth;
      for (int v = 0; words >> v;) current.args.push_back(v);
    } else if (key == "size") {
      words >> current.width >> current.height;
      for (int y = 0; y < current.height && std::getline(in, line); ++y)
        current.rows.push_back(line);
    } else if (key == "end") {
      cases.push_back(current);
    }
  }
  return cases;
}

// Draws one case with the reference's pen and brush.
void DrawCase(CDC& dc, const ReferenceCase& c) {
  const Tools tools(dc, c.penWidth);
  const std::vector<int>& a = c.args;
  if (c.op == "line" && a.size() >= 4) {
    dc.MoveTo(a[0], a[1]);
    for (std::size_t i = 2; i + 1 < a.size(); i += 2) dc.LineTo(a[i], a[i + 1]);
  } else if (c.op == "rect" && a.size() == 4) {
    dc.Rectangle(a[0], a[1], a[2], a[3]);
  } else if (c.op == "ellipse" && a.size() == 4) {
    dc.Ellipse(a[0], a[1], a[2], a[3]);
  } else if (c.op == "polygon") {
    std::vector<POINT> points;
    for (std::size_t i = 0; i + 1 < a.size(); i += 2) points.push_back(POINT{a[i], a[i + 1]});
    dc.Polygon(points.data(), static_cast<int>(points.size()));
  }
}

// Draws one case on a white 24-bit canvas the case's size and returns the picture in
// the file's letters.
Picture Draw(const ReferenceCase& c) {
  Canvas canvas(c.width, c.height);
  DrawCase(canvas.Dc(), c);
  return canvas.All();
}

// The letter of a pixel of a captured DIB row at any bit count (the colours are
// white, pure red and pure blue, which every depth shows exactly).
char LetterAt(const std::uint8_t* row, int x, unsigned bitCount, const std::vector<std::uint8_t>& table) {
  COLORREF color = 0;
  const auto at = static_cast<std::size_t>(x);
  if (bitCount <= 8) {
    const std::size_t bit = at * bitCount;
    const unsigned index = (row[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
    color = RGB(table[4 * index + 2], table[4 * index + 1], table[4 * index]);
  } else if (bitCount == 16) {
    const unsigned v = row[2 * at] | (row[2 * at + 1] << 8);
    auto widen = [](unsigned five) { return static_cast<std::uint8_t>((five << 3) | (five >> 2)); };
    color = RGB(widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31));
  } else {
    const std::size_t bytes = bitCount / 8;
    color = RGB(row[bytes * at + 2], row[bytes * at + 1], row[bytes * at]);
  }
  return color == testing::kWhite      ? '.'
         : color == testing::kPenColor ? 'P'
         : color == testing::kBrushColor ? 'B'
                                         : 'X';
}

// Draws one case on a white bitmap compatible with this thread's screen, as a chart is
// drawn, and reads it back through the capture at the bitmap's own depth.
Picture DrawOnTheScreensFormat(const ReferenceCase& c) {
  CClientDC screen(nullptr);
  CDC dc;
  dc.CreateCompatibleDC(&screen);
  CBitmap bitmap;
  if (!bitmap.CreateCompatibleBitmap(&screen, c.width, c.height)) return {};
  dc.SelectObject(&bitmap);
  for (int y = 0; y < c.height; ++y) dc.FillSpan(y, 0, c.width, testing::kWhite);
  DrawCase(dc, c);
  CBitmap* none = nullptr;
  dc.SelectObject(none);

  BITMAPINFOHEADER header;
  header.biWidth = c.width;
  header.biHeight = -c.height;
  header.biBitCount = static_cast<std::uint16_t>(bitmap.BitsPixel());
  const unsigned bitCount = header.biBitCount;
  std::vector<std::uint8_t> table(bitCount <= 8 ? 4u << bitCount : 0);
  const auto stride = static_cast<std::size_t>(DibStride(static_cast<std::uint64_t>(c.width), bitCount));
  std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(c.height));
  if (GetDIBits(&screen, bitmap, 0, static_cast<unsigned>(c.height), bits, &header, table,
                DIB_RGB_COLORS) != c.height) {
    return {};
  }
  Picture picture;
  for (int y = 0; y < c.height; ++y) {
    std::string row;
    for (int x = 0; x < c.width; ++x) {
      row += LetterAt(bits.data() + static_cast<std::size_t>(y) * stride, x, bitCount, table);
    }
    picture.push_back(row);
  }
  return picture;
}

class GdiReference : public ::testing::Test {
 protected:
  static std::vector<ReferenceCase> Cases() {
    return LoadCases(std::string(PLOTVANE_TEST_DATA_DIR) + "/primitives.txt");
  }
};

TEST_F(GdiReference, EveryPictureMatchesPixelForPixel) {
  const std::vector<ReferenceCase> cases = Cases();
  ASSERT_EQ(cases.size(), 217u) << "tests/data/primitives.txt is missing or incomplete";
  int matched = 0;
  for (const ReferenceCase& c : cases) {
    const Picture actual = Draw(c);
    if (actual == c.rows) {
      ++matched;
    } else {
      ADD_FAILURE() << "case " << c.name << "\n" << SideBySide(c.rows, actual);
    }
  }
  EXPECT_EQ(matched, static_cast<int>(cases.size()));
}

// The same pictures at the depth of the screen itself: the raster at 24 and 32 bits,
// GDI itself at any other depth of a Windows display (scripts/test runs the Windows
// suites on 16- and 8-bit screens too). Pure red, pure blue and white are shown
// exactly at every depth, so the letters are the same.
TEST_F(GdiReference, EveryPictureMatchesOnTheScreensOwnFormat) {
  const DeviceFormat format = GetScreenFormat();
  if (!CanDrawFormat(format)) GTEST_SKIP() << "no drawing at " << format.bitsPixel << " bits";
  const std::vector<ReferenceCase> cases = Cases();
  ASSERT_EQ(cases.size(), 217u);
  int matched = 0;
  for (const ReferenceCase& c : cases) {
    const Picture actual = DrawOnTheScreensFormat(c);
    if (actual == c.rows) {
      ++matched;
    } else {
      ADD_FAILURE() << "case " << c.name << " at " << format.bitsPixel << " bits\n"
                    << SideBySide(c.rows, actual);
    }
  }
  EXPECT_EQ(matched, static_cast<int>(cases.size()));
}

}  // namespace
}  // namespace plotvane
