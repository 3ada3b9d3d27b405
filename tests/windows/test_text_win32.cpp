// SPDX-License-Identifier: MIT
// Text on Windows: how the chart's 8-bit texts are decoded, and GDI drawing straight
// into the chart's own pixels.
#include <gtest/gtest.h>

#include <string>

#include "gdi/gdi.h"
#include "text/text_encoding_win32.h"
#include "text/text_renderer.h"
#include "os/win32.h"

namespace plotvane {
namespace {

TEST(TextWin32, DecodesUtf8OnlyWhenItIsValidAndMultiByte) {
  // The expected texts of the ANSI cases hold for code page 1252 only.
  if (::GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << ::GetACP();
  // The choice is made for a whole text, not for each character: one stray byte after a valid pair
  // turns the pair into two ANSI characters as well. Overlong forms, encoded surrogates and values
  // past U+10FFFF count as invalid too.
  const struct {
    const char* name;
    std::string text;
    std::wstring expected;
  } kCases[] = {
      {"ascii", "Sales 2024", L"Sales 2024"},
      {"two-byte utf-8", "Temp\xC3\xA9rature", L"Temp\u00E9rature"},
      {"three-byte utf-8", "\xE2\x82\xAC 5", L"\u20AC 5"},
      {"four-byte utf-8", "\xF0\x9F\x93\x88", L"\U0001F4C8"},
      {"ansi bytes", "Temp\xE9rature \xB0" "C", L"Temp\u00E9rature \u00B0C"},
      {"ansi euro sign", "\x80 5", L"\u20AC 5"},
      {"utf-8 cut short", "ab\xC3", L"ab\u00C3"},
      {"overlong slash", "\xC0\xAF", L"\u00C0\u00AF"},
      {"encoded surrogate", "\xED\xA0\x80", L"\u00ED\u00A0\u20AC"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", L"\u00F4\u0090\u20AC\u20AC"},
      {"utf-8 then a stray byte", "\xC3\xA9\xE9", L"\u00C3\u00A9\u00E9"},
      {"empty", "", L""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToWideText(c.text), c.expected);
  }
}

// A white 24-bit bitmap with its rows of pixels.
struct Canvas {
  Canvas(int width, int height) {
    bitmap.CreateBitmap(width, height, 1, 24, nullptr);
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    CBrush white(0xFFFFFF);
    // The outline is drawn with the pen, so it has to be white too, or Ink would count the border.
    CPen pen(PS_SOLID, 1, 0xFFFFFF);
    dc.SelectObject(&white);
    dc.SelectObject(&pen);
    dc.Rectangle(0, 0, width, height);
    dc.SelectObject(static_cast<CBrush*>(nullptr));
  }
  // Pixels that are not white, and whether all of them lie in `box`.
  int Ink(const RECT& box, bool* inside) const {
    // With no ink at all `inside` stays true, so a caller has to check the count too.
    int count = 0;
    *inside = true;
    for (int y = 0; y < bitmap.Height(); ++y) {
      for (int x = 0; x < bitmap.Width(); ++x) {
        if (bitmap.GetPixel(x, y) == 0xFFFFFF) continue;
        ++count;
        // The right and bottom edges are outside the box: {20, 10, 180, 40} takes in x from 20 to
        // 179 and y from 10 to 39.
        if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) *inside = false;
      }
    }
    return count;
  }
  // Declared before the context, so it is destroyed after it and outlives the context it is
  // selected into.
  CBitmap bitmap;
  CDC dc;
};

TEST(TextWin32, GdiDrawsIntoTheBitmapWithinTheRectangle) {
  Canvas canvas(200, 60);
  CFont font;
  font.CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 4, 0x20, 2, 0, "Arial");
  CFont* previous = canvas.dc.SelectObject(&font);
  canvas.dc.SetBkMode(TRANSPARENT);
  RECT box{20, 10, 180, 40};
  // Read after the canvas has been painted white, so a later difference comes from the text alone.
  const std::uint64_t generation = canvas.bitmap.Generation();
  // A length of -1 means up to the terminating null. DT_VCENTER works only together with
  // DT_SINGLELINE.
  const int height = canvas.dc.DrawText("Sales 2024", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The font is destroyed before the canvas, so the context must let go of it first.
  canvas.dc.SelectObject(previous);
  EXPECT_GT(height, 0);
  bool inside = false;
  EXPECT_GT(canvas.Ink(box, &inside), 20);
  EXPECT_TRUE(inside);
  // The pixels changed behind the raster's back: the bitmap says so.
  EXPECT_NE(canvas.bitmap.Generation(), generation);
}

TEST(TextWin32, TextIsClippedToItsRectangle) {
  Canvas canvas(200, 60);
  CFont font;
  font.CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 4, 0x20, 2, 0, "Arial");
  CFont* previous = canvas.dc.SelectObject(&font);
  RECT box{10, 10, 40, 30};
  // Without DT_NOCLIP the drawing is cut at the box, here 30 pixels wide for 29 characters.
  canvas.dc.DrawText("a text far wider than its box", -1, &box, DT_LEFT | DT_TOP | DT_SINGLELINE);
  canvas.dc.SelectObject(previous);
  bool inside = false;
  EXPECT_GT(canvas.Ink(box, &inside), 0);
  EXPECT_TRUE(inside);
}

TEST(TextWin32, MetricsAndExtentsComeFromTheFont) {
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CFont font;
  font.CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 4, 0x20, 2, 0, "Arial");
  dc.SelectObject(&font);
  TEXTMETRIC metrics;
  ASSERT_TRUE(dc.GetTextMetrics(&metrics));
  // A positive height given to CreateFont is that of the whole cell, so ascent and descent add up
  // to it.
  EXPECT_EQ(metrics.tmHeight, 15);
  EXPECT_EQ(metrics.tmAscent + metrics.tmDescent, 15);
  const SIZE one = dc.GetTextExtent("1", 1);
  const SIZE three = dc.GetTextExtent("111", 3);
  EXPECT_EQ(one.cy, 15);
  // The extent is the sum of the character widths, so three equal digits measure exactly three
  // times one.
  EXPECT_EQ(three.cx, 3 * one.cx);
  // A UTF-8 character is measured as one character.
  EXPECT_EQ(dc.GetTextExtent("\xC3\xA9", 2).cx, dc.GetTextExtent("\xE9", 1).cx);
}

}  // namespace
}  // namespace plotvane
