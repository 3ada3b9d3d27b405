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

#include "platform/gdi/gdi.h"
#include "test_raster_canvas.h"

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

// Draws one case on a white 24-bit canvas the case's size, with the reference's
// pen and brush, and returns the picture in the file's letters.
Picture Draw(const ReferenceCase& c) {
  Canvas canvas(c.width, c.height);
  CDC& dc = canvas.Dc();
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
  return canvas.All();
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

}  // namespace
}  // namespace plotvane
