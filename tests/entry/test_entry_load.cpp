// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "entry/load_chart.h"
#include "entry/ole_color.h"
#include "framework/system_colors.h"
#include "plotvane/plotvane.h"

namespace plotvane {
namespace {

std::vector<double> Values(const CChart& chart, int series) {
  std::vector<double> values;
  const CChartSeries* s = chart.GetSeries(series);
  for (int i = 0; i < s->GetCount(); ++i) {
    double v = 0;
    s->GetAt(i, &v);
    values.push_back(v);
  }
  return values;
}

std::vector<std::string> Labels(const CChart& chart) {
  std::vector<std::string> labels;
  for (int i = 0; i < chart.GetLabelCount(); ++i) {
    CString text;
    chart.GetLabel(i, text);
    labels.push_back(text.str());
  }
  return labels;
}

int Kind(const CChart& chart, int series) {
  int kind = 0;
  chart.GetSeriesKind(series, &kind);
  return kind;
}

int Width(const CChart& chart, int series) {
  int width = 0;
  chart.GetSeriesWidth(series, &width);
  return width;
}

COLORREF Color(const CChart& chart, int series) {
  COLORREF color = 0;
  chart.GetSeriesColor(series, &color);
  return color;
}

// The arguments of one call, with room for ten series' colours.
struct Call {
  std::vector<double> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  std::vector<std::uint32_t> colors = {0x00112233, 0x00AA0000, 0x0000BB00, 0x000000CC, 0x00010101,
                                       0x00020202, 0x00030303, 0x00040404, 0x00050505, 0x00060606,
                                       0x00070707, 0x00080808};
  OutputArgs output{"unused.bmp", 400, 300};
  GridSize grid{3, 2};
  ChartArgs args{PLOTVANE_TYPE_SIDE_BY_SIDE, "Title", 2, 5, "X", "Y", 10, 20, PLOTVANE_MARKER_SQUARE};

  int Load(CChart& chart) const {
    return LoadChart(chart, data.data(), colors.data(), output, grid, args);
  }
};

TEST(LoadChart, NoRowsReadsOneValueAndMakesTwoLabels) {
  Call call;
  call.grid = {0, 3};
  call.args.type = PLOTVANE_TYPE_OVERLAP;
  call.args.labelBase = 7;
  CChart chart;
  ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
  EXPECT_EQ(Values(chart, 0), std::vector<double>{1});
  EXPECT_TRUE(Values(chart, 1).empty());
  EXPECT_TRUE(Values(chart, 2).empty());
  EXPECT_EQ(Labels(chart), (std::vector<std::string>{"7", "8"}));
}

TEST(LoadChart, SideBySideReadsOneValueMoreThanTheRowsHold) {
  Call call;
  CChart chart;
  ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
  EXPECT_EQ(Values(chart, 0), (std::vector<double>{1, 3, 5, 7}));
  EXPECT_EQ(Values(chart, 1), (std::vector<double>{2, 4, 6}));
  EXPECT_EQ(Labels(chart), (std::vector<std::string>{"10", "11", "12", "13", "14"}));
  chart.Layout();
  EXPECT_EQ(chart.GetCategoryCount(), 4);
}

TEST(LoadChart, OneColumnPutsEveryValueInSeriesZero) {
  for (const int type : {PLOTVANE_TYPE_OVERLAP, PLOTVANE_TYPE_SIDE_BY_SIDE}) {
    Call call;
    call.grid = {3, 1};
    call.args.type = type;
    call.args.labelBase = 0;
    CChart chart;
    ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
    EXPECT_EQ(Values(chart, 0), (std::vector<double>{1, 2, 3, 4})) << type;
    EXPECT_TRUE(Values(chart, 1).empty()) << type;
    EXPECT_EQ(Labels(chart), (std::vector<std::string>{"0", "1", "2", "3", "4"})) << type;
  }
}

TEST(LoadChart, OverlapTakesThreeColumnsAndIgnoresTheRest) {
  Call call;
  call.grid = {2, 4};
  call.args.type = PLOTVANE_TYPE_OVERLAP;
  CChart chart;
  ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
  EXPECT_EQ(Values(chart, 0), (std::vector<double>{1, 5, 9}));
  EXPECT_EQ(Values(chart, 1), (std::vector<double>{2, 6}));
  EXPECT_EQ(Values(chart, 2), (std::vector<double>{3, 7}));
  EXPECT_TRUE(Values(chart, 3).empty());
}

TEST(LoadChart, StackedHoldsRunningSums) {
  Call call;
  call.data = {1, 2, 3, 4};
  call.grid = {1, 3};
  call.args.type = PLOTVANE_TYPE_STACKED;
  CChart chart;
  ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
  EXPECT_EQ(Values(chart, 0), (std::vector<double>{1, 4}));
  EXPECT_EQ(Values(chart, 1), std::vector<double>{3});
  EXPECT_EQ(Values(chart, 2), std::vector<double>{6});
}

TEST(LoadChart, StackedColumnsBeyondTenStillAddToTheSum) {
  Call call;
  call.grid = {1, 12};
  call.args.type = PLOTVANE_TYPE_STACKED;
  call.colors.resize(13, 0x00ABCDEF);
  CChart chart;
  ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
  EXPECT_EQ(Values(chart, 9), std::vector<double>{55});  // 1 + ... + 10
  EXPECT_EQ(Values(chart, 0), (std::vector<double>{1, 13}));
  for (int s = 0; s < kSeriesCount; ++s) {
    EXPECT_EQ(Kind(chart, s), kKindBar) << s;
    EXPECT_EQ(Width(chart, s), 7) << s;
  }
}

TEST(LoadChart, UnknownTypeLoadsNothingButStillSetsTheRest) {
  Call call;
  call.args.type = 5;
  call.args.labelStep = 3;
  CChart chart;
  ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
  for (int s = 0; s < kSeriesCount; ++s) EXPECT_TRUE(Values(chart, s).empty()) << s;
  EXPECT_EQ(chart.GetLabelCount(), 0);
  EXPECT_EQ(chart.GetChartType(), 5);
  EXPECT_EQ(chart.GetBackgroundColor(), RGB(200, 255, 255));
  EXPECT_EQ(Kind(chart, 0), kKindLine);
  EXPECT_EQ(chart.GetTitle(), "Title");
  EXPECT_EQ(chart.GetXAxisTitle(), "X");
  EXPECT_EQ(chart.GetYAxisTitle(), "Y");
  EXPECT_EQ(chart.GetLabelStep(), 3);
  EXPECT_EQ(chart.GetHGridCount(), 5);
  EXPECT_EQ(chart.GetYStep(), 20.0);
}

TEST(LoadChart, StylesOfEachType) {
  const struct {
    int type;
    std::vector<int> kinds;
    std::vector<int> widths;
  } cases[] = {
      {PLOTVANE_TYPE_OVERLAP, {kKindBar, kKindBar, kKindLine}, {7, 7, 1}},
      {PLOTVANE_TYPE_SIDE_BY_SIDE, {kKindBar, kKindBar}, {4, 4}},
      {PLOTVANE_TYPE_STACKED, {kKindBar, kKindBar}, {7, 7}},
  };
  for (const auto& c : cases) {
    Call call;
    call.args.type = c.type;
    CChart chart;
    ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
    EXPECT_EQ(chart.GetBackgroundColor(), 0x00112233u) << c.type;
    for (std::size_t s = 0; s < c.kinds.size(); ++s) {
      const int i = static_cast<int>(s);
      EXPECT_EQ(Kind(chart, i), c.kinds[s]) << c.type << ", series " << s;
      EXPECT_EQ(Width(chart, i), c.widths[s]) << c.type << ", series " << s;
      EXPECT_EQ(Color(chart, i), call.colors[s + 1]) << c.type << ", series " << s;
    }
    // The series after the styled ones keep their defaults.
    const int next = static_cast<int>(c.kinds.size());
    EXPECT_EQ(Kind(chart, next), kKindLine) << c.type;
    EXPECT_EQ(Width(chart, next), 2) << c.type;
    EXPECT_EQ(Color(chart, next), 0u) << c.type;
  }
  Call overlap;
  overlap.args.type = PLOTVANE_TYPE_OVERLAP;
  CChart chart;
  overlap.Load(chart);
  int marker = 0;
  chart.GetSeriesMarker(2, &marker);
  EXPECT_EQ(marker, PLOTVANE_MARKER_SQUARE);
}

TEST(LoadChart, SettingsAreClampedByTheChart) {
  const struct {
    const char* name;
    std::uint32_t yStep;
    std::int32_t labelStep;
    std::int32_t gridCount;
    double step;
    int stride;
    int grid;
  } cases[] = {
      {"zero step keeps 10", 0, 1, 0, 10.0, 1, 0},
      {"largest step", 0xFFFFFFFFu, 1, 0, 4294967295.0, 1, 0},
      {"stride below 1", 5, -3, 0, 5.0, 1, 0},
      {"stride 1", 5, 1, 0, 5.0, 1, 0},
      {"grid above 100", 5, 1, 250, 5.0, 1, 100},
      {"grid below 0", 5, 1, -4, 5.0, 1, 0},
  };
  for (const auto& c : cases) {
    Call call;
    call.args.yStep = c.yStep;
    call.args.labelStep = c.labelStep;
    call.args.gridCount = c.gridCount;
    CChart chart;
    ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
    EXPECT_EQ(chart.GetYStep(), c.step) << c.name;
    EXPECT_EQ(chart.GetLabelStep(), c.stride) << c.name;
    EXPECT_EQ(chart.GetHGridCount(), c.grid) << c.name;
  }
}

TEST(LoadChart, SmallImagesAreRaisedTo200By100) {
  Call call;
  call.output = {"unused.bmp", 150, 80};
  CChart chart;
  ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
  EXPECT_EQ(chart.GetImageRect(), CRect(0, 0, 200, 100));
  call.output = {"unused.bmp", 201, 101};
  CChart larger;
  call.Load(larger);
  EXPECT_EQ(larger.GetImageRect(), CRect(0, 0, 201, 101));
}

TEST(LoadChart, NullTextsAreEmpty) {
  Call call;
  call.args.title = nullptr;
  call.args.xTitle = nullptr;
  call.args.yTitle = nullptr;
  CChart chart;
  ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
  EXPECT_TRUE(chart.GetTitle().IsEmpty());
  EXPECT_TRUE(chart.GetXAxisTitle().IsEmpty());
  EXPECT_TRUE(chart.GetYAxisTitle().IsEmpty());
}

TEST(LoadChart, NegativeRowsSkipTheValuesButNotTheLastLabelOrTheStyles) {
  Call call;
  call.grid = {-2, 3};
  call.args.type = PLOTVANE_TYPE_STACKED;
  call.args.labelBase = 4;
  CChart chart;
  ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
  for (int s = 0; s < kSeriesCount; ++s) EXPECT_TRUE(Values(chart, s).empty()) << s;
  EXPECT_EQ(Labels(chart), std::vector<std::string>{"4"});
  EXPECT_EQ(Kind(chart, 2), kKindBar);
  EXPECT_EQ(Kind(chart, 3), kKindLine);
}

TEST(LoadChart, LabelNumbersWrapAtTheEndOfTheirRange) {
  Call call;
  call.grid = {1, 1};
  call.args.labelBase = INT_MAX;
  CChart chart;
  ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
  EXPECT_EQ(Labels(chart), (std::vector<std::string>{"2147483647", "-2147483648", "-2147483647"}));
}

TEST(LoadChart, LabelTextsAreWhatTheRuntimeFormatsWithPercentD) {
  // Four rows of one column make six labels, labelBase to labelBase + 5, wrapping in
  // 32 bits: every digit count, both signs, zero and both ends of the range.
  for (const std::int32_t base :
       {INT_MIN, INT_MIN + 1, -1000000000, -123456789, -100000, -99999, -10, -9, -4, -1, 0, 1, 6, 9, 10,
        95, 99, 100, 99996, 12345, 999999, 1000000, 2000000000, INT_MAX - 4, INT_MAX - 2, INT_MAX}) {
    SCOPED_TRACE(base);
    Call call;
    call.grid = {4, 1};
    call.args.labelBase = base;
    CChart chart;
    ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
    std::vector<std::string> expected;
    for (std::uint32_t n = 0; n < 6; ++n) {
      char text[16];
      std::snprintf(text, sizeof text, "%d",
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(base) + n));
      expected.emplace_back(text);
    }
    EXPECT_EQ(Labels(chart), expected);
  }
}

TEST(LoadChart, BadShapesAndPointersAreRefusedWithoutTouchingTheChart) {
  const struct {
    const char* name;
    GridSize grid;
    bool nullData;
    bool nullColors;
  } cases[] = {
      {"no columns", {3, 0}, false, false},
      {"negative columns", {3, -1}, false, false},
      {"most negative columns", {3, INT_MIN}, false, false},
      {"value count past 32 bits", {INT_MAX, 2}, false, false},
      {"value count just past the limit", {0x40000000, 2}, false, false},
      {"null data", {3, 2}, true, false},
      {"null colours", {3, 2}, false, true},
  };
  for (const auto& c : cases) {
    Call call;
    call.grid = c.grid;
    CChart chart;
    EXPECT_EQ(LoadChart(chart, c.nullData ? nullptr : call.data.data(),
                        c.nullColors ? nullptr : call.colors.data(), call.output, call.grid,
                        call.args),
              PLOTVANE_E_ARGUMENT)
        << c.name;
    EXPECT_EQ(chart.GetLabelCount(), 0) << c.name;
    EXPECT_EQ(chart.GetTitle(), "") << c.name;
    EXPECT_EQ(chart.GetImageRect(), CRect()) << c.name;
  }
}

TEST(LoadChart, TheLargestValueCountIsAccepted) {
  // rows x cols + 1 = 2^31 - 1 values is the largest shape accepted. The type is
  // unknown, so nothing is read and only the count is checked.
  Call call;
  call.grid = {0x3FFFFFFF, 2};
  call.args.type = 5;
  CChart chart;
  EXPECT_EQ(call.Load(chart), PLOTVANE_OK);
}

TEST(LoadChart, SeriesAreSizedBeforeTheyAreFilled) {
  // Room for every value up front: the series never reallocate while loading.
  Call call;
  call.grid = {1000, 3};
  call.data.assign(3001, 1.5);
  call.args.type = PLOTVANE_TYPE_OVERLAP;
  CChart chart;
  ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
  EXPECT_EQ(chart.GetSeries(0)->GetCount(), 1001);
  EXPECT_EQ(chart.GetSeries(1)->GetCount(), 1000);
  EXPECT_EQ(chart.GetSeries(2)->GetCount(), 1000);
  EXPECT_EQ(chart.GetLabelCount(), 1002);
}

// ---- Colours -----------------------------------------------------------------------

// The same on every system: a palette index is the default palette's entry, as GDI
// draws it (entries and fallback measured against GDI under Wine, where
// test_colors_win32.cpp compares them with what GDI draws). System colours are the
// platform's: the classic scheme (test_system_colors_posix.cpp) or the host's.
TEST(OleTranslateColor, FormsOfTheValue) {
  const struct {
    const char* name;
    OLE_COLOR ole;
    std::optional<COLORREF> color;
  } cases[] = {
      {"plain RGB", 0x00123456, 0x00123456},
      {"black", 0x00000000, 0x00000000},
      {"white", 0x00FFFFFF, 0x00FFFFFF},
      {"palette index 0", 0x01000000, RGB(0, 0, 0)},
      {"palette index 1", 0x01000001, RGB(128, 0, 0)},
      {"palette index 3, olive", 0x01000003, RGB(128, 128, 0)},
      {"palette index 7", 0x01000007, RGB(192, 192, 192)},
      {"palette index 8, money green", 0x01000008, RGB(192, 220, 192)},
      {"palette index 9, sky blue", 0x01000009, RGB(166, 202, 240)},
      {"palette index 10, cream", 0x0100000A, RGB(255, 251, 240)},
      {"palette index 11", 0x0100000B, RGB(160, 160, 164)},
      {"palette index 16", 0x01000010, RGB(0, 0, 255)},
      {"palette index 19, the last", 0x01000013, RGB(255, 255, 255)},
      {"palette index 20, past the palette: entry 0", 0x01000014, RGB(0, 0, 0)},
      {"palette index 0xFFFF", 0x0100FFFF, RGB(0, 0, 0)},
      {"palette index with a third byte", 0x01FF0003, RGB(128, 128, 0)},
      {"palette index 0x3456", 0x01123456, RGB(0, 0, 0)},
      {"palette-relative form", 0x02ABCDEF, 0x00ABCDEF},
      {"system index past the table", 0x8000001F, std::nullopt},
      {"system index far past the table", 0x800000FF, std::nullopt},
      {"system index in the upper bytes", 0x80010005, std::nullopt},
      {"high byte 3", 0x03000000, std::nullopt},
      {"high byte 0x7F", 0x7F000000, std::nullopt},
      {"high byte 0x81", 0x81000005, std::nullopt},
      {"all bits", 0xFFFFFFFF, std::nullopt},
  };
  for (const auto& c : cases) {
    COLORREF color = 0xDEADBEEF;
    EXPECT_EQ(OleTranslateColor(c.ole, &color), c.color.has_value()) << c.name;
    EXPECT_EQ(color, c.color.value_or(0xDEADBEEF)) << c.name;
  }
}

TEST(LoadChart, ColoursThatNameNothingLeaveTheDefaults) {
  Call call;
  call.args.type = PLOTVANE_TYPE_OVERLAP;
  call.colors[0] = 0x05000000;  // background: no such form
  call.colors[1] = 0x80000008;  // series 0: window text
  call.colors[2] = 0x800000FF;  // series 1: no such system colour
  call.colors[3] = 0x01000003;  // series 2: palette index 3, olive
  CChart chart;
  chart.SetSeriesColor(1, 0x00777777);
  ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
  EXPECT_EQ(chart.GetBackgroundColor(), RGB(200, 255, 255));
  EXPECT_EQ(Color(chart, 0), GetSysColor(8));
  EXPECT_EQ(Color(chart, 1), 0x00777777u);
  EXPECT_EQ(Color(chart, 2), RGB(128, 128, 0));
}

TEST(LoadChart, StackedReadsOneColourPerColumnUpToTen) {
  Call call;
  call.grid = {1, 2};
  call.args.type = PLOTVANE_TYPE_STACKED;
  call.colors.resize(3);  // background and two series: nothing more is read
  CChart chart;
  ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
  EXPECT_EQ(Color(chart, 0), call.colors[1]);
  EXPECT_EQ(Color(chart, 1), call.colors[2]);
  EXPECT_EQ(Kind(chart, 2), kKindLine);
}

}  // namespace
}  // namespace plotvane
