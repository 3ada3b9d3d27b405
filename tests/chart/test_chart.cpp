// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "chart/chart.h"
#include "hooks/scripted_hooks.h"
#include "framework/color_dialog.h"

namespace plotvane {
namespace {

// Drives a CChart through its setters and getters alone, without laying it out. Every test builds
// its own chart, so no state passes between them. Three answers to bad input are told apart: an
// index out of range is refused, a bad value step is refused with the old one kept, and counts are
// clamped yet reported as success. Calls that fail are also checked for what they must leave
// alone, by giving the outputs known values beforehand. The colour dialog is answered by a
// scripted object that lives for one block.
TEST(Chart, StartsWithDefaults) {
  CChart chart;
  EXPECT_EQ(chart.GetLabelStep(), 1);
  EXPECT_EQ(chart.GetYStep(), 10.0);
  EXPECT_TRUE(chart.AreYLabelsShown());
  EXPECT_EQ(chart.GetHGridCount(), 0);
  EXPECT_EQ(chart.GetCategoryCount(), 0);
  EXPECT_EQ(chart.GetLabelCount(), 0);
  EXPECT_EQ(chart.GetBackgroundColor(), RGB(200, 255, 255));
  EXPECT_EQ(chart.GetChartType(), 0);
  EXPECT_TRUE(chart.GetTitle().IsEmpty());
  EXPECT_TRUE(chart.GetXAxisTitle().IsEmpty());
  EXPECT_TRUE(chart.GetYAxisTitle().IsEmpty());
}

TEST(Chart, SeriesOperationsRefuseIndicesOutsideZeroToNine) {
  CChart chart;
  COLORREF color = 0x123456;
  int value = 42;
  double number = 4.5;
  // -1 and 10 are the nearest indices on either side of the valid ones, and 1000 is far outside.
  // The getters share the three variables above, so one stray write in any round shows up after
  // the loop.
  for (int i : {-1, 10, 1000}) {
    EXPECT_FALSE(chart.SetSeriesColor(i, 0xFF)) << i;
    EXPECT_FALSE(chart.GetSeriesColor(i, &color)) << i;
    EXPECT_FALSE(chart.SetSeriesWidth(i, 3)) << i;
    EXPECT_FALSE(chart.GetSeriesWidth(i, &value)) << i;
    EXPECT_FALSE(chart.SetSeriesKind(i, 2)) << i;
    EXPECT_FALSE(chart.GetSeriesKind(i, &value)) << i;
    EXPECT_FALSE(chart.SetSeriesMarker(i, 2)) << i;
    EXPECT_FALSE(chart.GetSeriesMarker(i, &value)) << i;
    EXPECT_FALSE(chart.AddSeriesValue(i, 1.0)) << i;
    EXPECT_FALSE(chart.SetSeriesValue(i, 0, 1.0)) << i;
    EXPECT_FALSE(chart.GetSeriesValue(i, 0, &number)) << i;
  }
  EXPECT_EQ(color, 0x123456u);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(number, 4.5);
  // A refused AddSeriesValue must not land in some other series either, so all of them must still
  // be empty.
  for (int i = 0; i < kSeriesCount; ++i) EXPECT_EQ(chart.GetSeries(i)->GetCount(), 0);
}

TEST(Chart, SeriesOperationsForwardToTheSeries) {
  CChart chart;
  EXPECT_TRUE(chart.SetSeriesColor(9, 0xABCDEF));
  EXPECT_TRUE(chart.SetSeriesWidth(9, 25));
  EXPECT_TRUE(chart.SetSeriesKind(9, 4));
  EXPECT_TRUE(chart.SetSeriesMarker(9, 8));
  EXPECT_TRUE(chart.AddSeriesValue(9, 3.0));
  EXPECT_TRUE(chart.SetSeriesValue(9, 0, 6.0));
  // Series 9 holds one value, so index 1 is just past its end: setting replaces a held value and
  // does not append.
  EXPECT_FALSE(chart.SetSeriesValue(9, 1, 6.0));
  COLORREF color = 0;
  int width = 0, kind = 0, marker = 0;
  double value = 0;
  EXPECT_TRUE(chart.GetSeriesColor(9, &color));
  EXPECT_TRUE(chart.GetSeriesWidth(9, &width));
  EXPECT_TRUE(chart.GetSeriesKind(9, &kind));
  EXPECT_TRUE(chart.GetSeriesMarker(9, &marker));
  EXPECT_TRUE(chart.GetSeriesValue(9, 0, &value));
  EXPECT_EQ(color, 0xABCDEFu);
  // The width of 25 was accepted above but stored as 10, the series' upper bound; kind and marker
  // come back as given.
  EXPECT_EQ(width, 10);
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(marker, 8);
  EXPECT_EQ(value, 6.0);
}

// Setting label 5 on an empty list makes six labels, with 0 to 4 empty. A failed read leaves the
// caller's text as it was, and a negative index is refused without changing the count.
TEST(Chart, LabelsGrowWithEmptyTexts) {
  CChart chart;
  EXPECT_TRUE(chart.SetLabel(5, "x"));
  EXPECT_EQ(chart.GetLabelCount(), 6);
  CString text = "unchanged";
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(chart.GetLabel(i, text));
    EXPECT_TRUE(text.IsEmpty()) << i;
  }
  ASSERT_TRUE(chart.GetLabel(5, text));
  EXPECT_EQ(text, "x");
  text = "unchanged";
  EXPECT_FALSE(chart.GetLabel(6, text));
  EXPECT_FALSE(chart.GetLabel(-1, text));
  EXPECT_EQ(text, "unchanged");
  EXPECT_FALSE(chart.SetLabel(-1, "y"));
  EXPECT_EQ(chart.GetLabelCount(), 6);
}

TEST(Chart, SettersRefuseOrClamp) {
  CChart chart;
  // Zero, negative, NaN and infinite steps are all refused, and the default of 10 must survive all
  // four calls.
  EXPECT_FALSE(chart.SetYStep(0.0));
  EXPECT_FALSE(chart.SetYStep(-3.0));
  EXPECT_FALSE(chart.SetYStep(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(chart.SetYStep(std::numeric_limits<double>::infinity()));
  EXPECT_EQ(chart.GetYStep(), 10.0);
  EXPECT_TRUE(chart.SetYStep(2.5));
  EXPECT_EQ(chart.GetYStep(), 2.5);

  struct Case { int given; int stored; };
  // Out of range counts are not errors here: 250 is stored as 100 and -4 as 0, and the setter
  // still returns TRUE.
  for (const Case c : {Case{250, 100}, Case{-4, 0}, Case{100, 100}, Case{0, 0}, Case{7, 7}}) {
    EXPECT_TRUE(chart.SetHGridCount(c.given));
    EXPECT_EQ(chart.GetHGridCount(), c.stored) << c.given;
  }
  // The label step has a floor of 1, so 0 and -5 both become 1.
  for (const Case c : {Case{-5, 1}, Case{0, 1}, Case{1, 1}, Case{3, 3}}) {
    EXPECT_TRUE(chart.SetLabelStep(c.given));
    EXPECT_EQ(chart.GetLabelStep(), c.stored) << c.given;
  }
  EXPECT_TRUE(chart.SetChartType(5));
  EXPECT_EQ(chart.GetChartType(), 5);
}

TEST(Chart, BoundsRaiseSmallImagesAndClampTheOrigin) {
  struct Case { int top, left, right, bottom; CRect expected; };
  // SetBounds takes top before left, while CRect takes left before top. In the first case both
  // origin coordinates rise from -5 to 0, and 150 by 50 grows to 200 by 100; the next two sit on
  // that minimum and one past it.
  const Case cases[] = {
      {-5, -5, 150, 50, CRect(0, 0, 200, 100)},
      {0, 0, 200, 100, CRect(0, 0, 200, 100)},
      {0, 0, 201, 101, CRect(0, 0, 201, 101)},
      {3, 7, 640, 480, CRect(7, 3, 640, 480)},  // the first argument is the top edge
  };
  for (const Case& c : cases) {
    CChart chart;
    EXPECT_TRUE(chart.SetBounds(c.top, c.left, c.right, c.bottom));
    EXPECT_EQ(chart.GetImageRect(), c.expected);
  }
}

TEST(Chart, ChooseBackgroundColorCancelsWithoutADesktop) {
  CChart chart;
  EXPECT_FALSE(chart.ChooseBackgroundColor());
  EXPECT_EQ(chart.GetBackgroundColor(), RGB(200, 255, 255));
}

TEST(Chart, ChooseBackgroundColorTakesTheChosenColourOnOk) {
  CChart chart;
  {
    ScriptedColorAnswer answer(IDOK, RGB(1, 2, 3));
    EXPECT_TRUE(chart.ChooseBackgroundColor());
  }
  EXPECT_EQ(chart.GetBackgroundColor(), RGB(1, 2, 3));
  {
    // The cancelled dialog carries a different colour, so a chart that copied the colour without
    // looking at the answer would fail the last check.
    ScriptedColorAnswer answer(IDCANCEL, RGB(9, 9, 9));
    EXPECT_FALSE(chart.ChooseBackgroundColor());
  }
  EXPECT_EQ(chart.GetBackgroundColor(), RGB(1, 2, 3));
}

}  // namespace
}  // namespace plotvane
