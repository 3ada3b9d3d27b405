// SPDX-License-Identifier: MIT
// Every picture of tests/data/text-pictures.txt, DrawText as a real GDI drew it with
// the chart's fonts, redrawn by our surface and compared pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gdi/gdi.h"

namespace plotvane {
namespace {

// Reads drawing cases from a text file, redraws each one through CDC::DrawText and compares the
// result with the recorded picture. Load turns the file into PictureCase values, and TheCases
// keeps that result for the whole run, because the parameterized suite asks for the cases while
// tests are being registered. No test is running at that point, so parse errors are collected as
// strings and reported later by ParsesEveryCase. Pictures are rows of characters, one per pixel,
// so Draw's output can be compared directly with the file's rows and printed by Compare.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kBlue = RGB(0, 0, 255);

struct PictureCase {
  // Number of the `case` line in the data file, which a failure message points to.
  int line = 0;
  std::string name;
  int height = 0;
  int escapement = 0;
  unsigned format = 0;
  bool opaque = false;
  RECT rect;
  std::string text;  // the bytes handed to DrawText
  int width = 0;
  int rows = 0;
  // One string per row: '.' is white, '#' is text and 'o' is the opaque text background.
  std::vector<std::string> picture;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

// The string of an `op text` line: quoted, with \" \\ and \xHH.
bool Unquote(std::istream& in, std::string* out) {
  in >> std::ws;
  if (in.get() != '"') return false;
  out->clear();
  for (int c = in.get(); c != EOF; c = in.get()) {
    if (c == '"') return true;
    if (c != '\\') {
      out->push_back(static_cast<char>(c));
      continue;
    }
    const int escaped = in.get();
    if (escaped == '"' || escaped == '\\') {
      out->push_back(static_cast<char>(escaped));
    } else if (escaped == 'x') {
      char hex[3] = {0, 0, 0};
      if (!in.get(hex[0]) || !in.get(hex[1])) return false;
      std::size_t used = 0;
      const unsigned long value = std::stoul(hex, &used, 16);
      // stoul stops at the first character that is no hex digit, so "4g" gives a count of 1 and is
      // refused instead of being read as 4.
      if (used != 2) return false;
      out->push_back(static_cast<char>(value));
    } else {
      return false;
    }
  }
  // The line ended before the closing quote.
  return false;
}

struct Loaded {
  std::vector<PictureCase> cases;
  std::vector<std::string> errors;
};

Loaded Load() {
  Loaded loaded;
  const std::string path = std::string(PLOTVANE_TEST_DATA_DIR) + "/text-pictures.txt";
  std::ifstream file(path);
  if (!file) {
    loaded.errors.push_back(path + ": cannot open");
    return loaded;
  }
  std::string text;
  PictureCase current;
  // Between a `size` line and `end`, lines are picture rows and are not searched for keywords.
  bool inPicture = false;
  const auto fail = [&](int number, const std::string& why) {
    loaded.errors.push_back("text-pictures.txt:" + std::to_string(number) + ": " + why);
  };
  for (int number = 1; std::getline(file, text); ++number) {
    if (!text.empty() && text.back() == '\r') text.pop_back();  // the file has CRLF line ends
    if (inPicture) {
      if (text == "end") {
        // A bad row is reported but not stored, so it usually shows up here as well. The case is
        // kept either way.
        if (static_cast<int>(current.picture.size()) != current.rows) fail(number, "row count");
        loaded.cases.push_back(current);
        inPicture = false;
      } else if (static_cast<int>(text.size()) != current.width ||
                 text.find_first_not_of(".#o") != std::string::npos) {
        fail(number, "bad picture row");
      } else {
        current.picture.push_back(text);
      }
      continue;
    }
    if (text.empty()) continue;
    std::istringstream in(text);
    std::string kind;
    in >> kind;
    if (kind == "case") {
      // Start from the defaults, so that nothing of the case before carries over.
      current = PictureCase{};
      current.line = number;
      in >> current.name;
    } else if (kind == "op") {
      std::string op, format, mode;
      int l = 0, t = 0, r = 0, b = 0;
      // The quoted string comes last and is read by Unquote, since it may hold spaces and escapes
      // that >> would split or leave as they are.
      if (!(in >> op >> current.height >> current.escapement >> format >> mode >> l >> t >> r >> b) ||
          op != "text" || (mode != "opaque" && mode != "transparent") ||
          !Unquote(in, &current.text)) {
        fail(number, "cannot parse: " + text);
        continue;
      }
      current.format = static_cast<unsigned>(std::stoul(format, nullptr, 16));
      current.opaque = mode == "opaque";
      current.rect = RECT{l, t, r, b};
    } else if (kind == "size") {
      in >> current.width >> current.rows;
      inPicture = true;
    } else {
      fail(number, "unknown line: " + text);
    }
  }
  return loaded;
}

const Loaded& TheCases() {
  // A local static is loaded once, on first use, whichever of registration or the tests asks
  // first.
  static const Loaded loaded = Load();
  return loaded;
}

// Draws a case as the reference did: a white canvas, black text, a blue text
// background in opaque mode, the chart's font.
std::vector<std::string> Draw(const PictureCase& c) {
  CBitmap bitmap;
  EXPECT_TRUE(bitmap.CreateBitmap(c.width, c.rows, 1, 24, nullptr));
  // Fills by stride, so any padding at the end of a row is covered too.
  for (int y = 0; y < c.rows; ++y) std::fill_n(bitmap.Row(y), bitmap.Stride(), std::uint8_t{0xFF});
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&bitmap);
  CFont font;
  font.CreateFont(c.height, 0, c.escapement, 0, FW_NORMAL, 0, 0, 0, 0, 4, 0x20, 2, 0, "Arial");
  dc.SelectObject(&font);
  dc.SetTextColor(kBlack);
  dc.SetBkColor(kBlue);
  dc.SetBkMode(c.opaque ? OPAQUE : TRANSPARENT);
  // DrawText takes a pointer to a rectangle it may write to, so it gets a copy of the const
  // case's.
  RECT rect = c.rect;
  dc.DrawText(c.text.c_str(), static_cast<int>(c.text.size()), &rect, c.format);
  std::vector<std::string> picture;
  for (int y = 0; y < c.rows; ++y) {
    std::string row;
    for (int x = 0; x < c.width; ++x) {
      const COLORREF pixel = bitmap.GetPixel(x, y);
      // Load admits only '.', '#' and 'o' in a reference, so a pixel of any other colour, such as
      // a blended edge, becomes '?' and cannot match.
      row += pixel == kWhite ? '.' : pixel == kBlack ? '#' : pixel == kBlue ? 'o' : '?';
    }
    picture.push_back(row);
  }
  return picture;
}

// Both pictures, cut to the columns where either has something, rows that differ
// marked.
std::string Compare(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  // npos stands for "no ink yet" and loses to any real column in min. A row "..#o." gives from 2
  // and to 4, one past its last ink.
  std::size_t from = std::string::npos, to = 0;
  for (const auto* picture : {&expected, &actual}) {
    for (const std::string& row : *picture) {
      const std::size_t first = row.find_first_not_of('.');
      if (first == std::string::npos) continue;
      from = std::min(from, first);
      to = std::max(to, row.find_last_not_of('.') + 1);
    }
  }
  // Both pictures are blank: the cut becomes columns 0 to 0, and substr gets a valid start.
  if (from == std::string::npos) from = 0;
  std::ostringstream out;
  out << "GDI (left) and ours (right), columns " << from << " to " << to
      << "; '*' marks rows that differ\n";
  for (std::size_t y = 0; y < expected.size() || y < actual.size(); ++y) {
    const std::string e = y < expected.size() ? expected[y].substr(from, to - from) : "";
    const std::string a = y < actual.size() ? actual[y].substr(from, to - from) : "";
    // Comparing the cut rows is enough, since outside the cut both pictures hold only '.'.
    out << (e == a ? "  " : "* ") << e << "   " << a << "\n";
  }
  return out.str();
}

TEST(TextPictures, ParsesEveryCase) {
  for (const std::string& error : TheCases().errors) ADD_FAILURE() << error;
  // The fixed count catches a data file that is missing or cut short, which would otherwise just
  // run fewer cases.
  EXPECT_EQ(TheCases().cases.size(), 166u);
}

class TextPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(TextPicture, MatchesGdiPixelForPixel) {
  const PictureCase& c = GetParam();
  const std::vector<std::string> actual = Draw(c);
  EXPECT_TRUE(actual == c.picture) << "text-pictures.txt:" << c.line << "\n" << Compare(c.picture, actual);
}

// The names from the file become test names as they are, so they must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Gdi, TextPicture, ::testing::ValuesIn(TheCases().cases),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace plotvane
