// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart/chart.h"
#include "entry/load_chart.h"
#include "entry/ole_color.h"
#include "framework/system_colors.h"
#include "plotvane/plotvane.h"

namespace plotvane {
namespace {

// Exercises LoadChart by filling charts from a flat, row-major block of doubles and reading the
// result back through the chart's getters. Expected results rest on one layout: rows x cols values
// plus one extra, which opens a further row in column 0, and one label per opened row plus a
// closing one. Hand-written cases pin styles, limits, refusals and colours. Table-driven cases
// compare a plain chart, a subclass that records the virtual calls, and a slow index-by-index
// model of those calls. The data and colour arrays travel as bare pointers, so a test must size
// them for its shape before it loads.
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

// Collects the label texts in index order, so a comparison with a literal vector checks their
// count and position as well as their wording.
std::vector<std::string> Labels(const CChart& chart) {
  std::vector<std::string> labels;
  for (int i = 0; i < chart.GetLabelCount(); ++i) {
    CString text;
    chart.GetLabel(i, text);
    labels.push_back(text.str());
  }
  return labels;
}

// The local starts at 0, so a getter that writes nothing yields 0 instead of an indeterminate
// value. Width and Color follow the same pattern.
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
  // Thirteen values are exactly what a 1 x 12 shape reads, 12 + 1. A test with a larger shape has
  // to replace the vector first.
  std::vector<double> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  // Entry 0 is the background and entry s + 1 belongs to series s.
  std::vector<std::uint32_t> colors = {0x00112233, 0x00AA0000, 0x0000BB00, 0x000000CC, 0x00010101,
                                       0x00020202, 0x00030303, 0x00040404, 0x00050505, 0x00060606,
                                       0x00070707, 0x00080808};
  OutputArgs output{"unused.bmp", 400, 300};
  GridSize grid{3, 2};
  // With these defaults the labels start at 10, the label step is 2, the grid count is 5 and the
  // value step is 20. Tests override single fields by name and rely on the rest staying as set
  // here.
  ChartArgs args{PLOTVANE_TYPE_SIDE_BY_SIDE, "Title", 2, 5, "X", "Y", 10, 20, PLOTVANE_MARKER_SQUARE};

  // Passes no lengths along with the pointers, so the vectors must already hold what the grid and
  // type call for: rows x cols + 1 values for a known type, and the background colour plus one per
  // styled series.
  int Load(CChart& chart) const {
    return LoadChart(chart, data.data(), colors.data(), output, grid, args);
  }
};

// With 0 x 3 the last index read is 0 x 3 = 0, so the value 1 is still loaded into series 0 and
// gets label 7. The closing label 8 follows.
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

// A 3 x 2 shape reads indices 0 to 6. Index 6 holds 7 and falls in column 0, so series 0 ends one
// longer than series 1. Four opened rows and the closing label give 10 to 14, while the layout
// counts four categories, the length of the longest series.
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

// With one column the extra value is simply the fourth in a row of three, and both types must
// agree because neither has a second column to fill.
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

// Index i goes to column i % 4: values 1, 5 and 9 land in column 0, while 4 and 8 land in column 3
// and are dropped. The stride stays at four even though three columns are kept.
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

// The row 1, 2, 3 is stored as 1, 3, 6. The extra value 4 opens a new row, so the sum restarts and
// series 0 receives 4 rather than 10.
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
  // Twelve columns and the background make 13 colours, one more than the default array holds.
  call.colors.resize(13, 0x00ABCDEF);
  CChart chart;
  ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
  EXPECT_EQ(Values(chart, 9), std::vector<double>{55});  // 1 + ... + 10
  // The thirteenth value begins a second row, so it is stored as 13 and not as the running total
  // 91.
  EXPECT_EQ(Values(chart, 0), (std::vector<double>{1, 13}));
  for (int s = 0; s < kSeriesCount; ++s) {
    EXPECT_EQ(Kind(chart, s), kKindBar) << s;
    EXPECT_EQ(Width(chart, s), 7) << s;
  }
}

// The type selects how values, labels, styles and background are loaded, so an unknown one leaves
// all of those at their defaults. Titles, steps and grid count do not depend on it, and the call
// still reports success with the type stored as given.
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
  // The marker argument is checked on series 2, the one that overlap draws as a line.
  int marker = 0;
  chart.GetSeriesMarker(2, &marker);
  EXPECT_EQ(marker, PLOTVANE_MARKER_SQUARE);
}

// Out-of-range settings do not fail the call. A zero step leaves the default of 10, a label step
// below 1 becomes 1, and the grid count is held within 0 to 100. The step 0xFFFFFFFF must arrive
// as 4294967295.0, which shows that it is not taken through a signed 32-bit integer on the way.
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

// Here 150 x 80 becomes 200 x 100, while 201 x 101, one above each minimum, is kept exactly.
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

// With -2 x 3 the last index is -6, so no value is read and no row opens. The closing label still
// takes number 0 and shows the base, 4. Styling depends on the column count alone, so series 0 to
// 2 become bars.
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

// A 1 x 1 shape reads two values and makes three labels. Counting on from 2147483647 must continue
// at -2147483648 as two's complement does.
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
      // The addition is done unsigned because signed overflow is undefined in C++. The longest
      // text, -2147483648, takes 11 characters and a terminator, which fits in the 16 bytes.
      std::snprintf(text, sizeof text, "%d",
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(base) + n));
      expected.emplace_back(text);
    }
    EXPECT_EQ(Labels(chart), expected);
  }
}

// The shape limit is rows x cols + 1 <= 2147483647. 0x40000000 x 2 needs 2147483649 values and is
// refused. Empty labels, title and image rectangle afterwards show that the arguments are checked
// before the chart is changed.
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
    // Calls LoadChart directly, since Call::Load passes its own vectors' pointers and has no way
    // to pass a null one.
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
  // 1000 x 3 + 1 = 3001 values: the extra one gives series 0 its 1001st, and 1001 opened rows plus
  // the closing label make 1002 labels.
  EXPECT_EQ(chart.GetSeries(0)->GetCount(), 1001);
  EXPECT_EQ(chart.GetSeries(1)->GetCount(), 1000);
  EXPECT_EQ(chart.GetSeries(2)->GetCount(), 1000);
  EXPECT_EQ(chart.GetLabelCount(), 1002);
}

// ---- Every value and label through the chart's own operations ----------------------

// Records every AddSeriesValue and SetLabel call, then does what CChart does: loading a
// subclass must make each call, in the order of the data block, and leave the chart as
// loading a plain CChart (which skips the calls) does.
class RecordingChart : public CChart {
 public:
  struct Value {
    int series;
    double value;
  };
  // Records the arguments before forwarding them, so the log shows what the loader asked for
  // whether or not the base class accepts it.
  bool AddSeriesValue(int series, double value) override {
    values.push_back({series, value});
    order.push_back('v');
    return CChart::AddSeriesValue(series, value);
  }
  bool SetLabel(int index, const CString& text) override {
    labels.emplace_back(index, text.str());
    order.push_back('l');
    return CChart::SetLabel(index, text);
  }
  std::vector<Value> values;
  std::vector<std::pair<int, std::string>> labels;
  // One letter per call, 'v' for a value and 'l' for a label. Two separate vectors could not show
  // how the calls interleave; a 1 x 3 shape gives "vlvvvll".
  std::string order;
};

// Compares doubles by representation: == would treat -0.0 and 0.0 as equal and a NaN as different
// from itself. memcpy reads the bits without breaking the aliasing rules.
std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The calls the data block asks for, worked out one index at a time: what loading
// through the chart's operations has to give.
struct ExpectedCalls {
  std::vector<RecordingChart::Value> values;
  std::vector<std::pair<int, std::string>> labels;
  std::string order;
};

// A deliberately plain model of the loader, kept independent of it so that the two can disagree.
// It reads rows x cols + 1 values from the call without checking, so the data must be long enough,
// and it expects at least one column. It is meant for the three known types; any other would be
// treated like stacked without the sums.
ExpectedCalls Expect(const Call& call) {
  ExpectedCalls out;
  const std::int64_t cols = call.grid.cols;
  // Widened to 64 bits before multiplying, so the product of two 32-bit numbers cannot overflow.
  const std::int64_t last = std::int64_t{call.grid.rows} * cols;
  const int type = call.args.type;
  const std::int64_t loaded = type == PLOTVANE_TYPE_OVERLAP        ? std::min<std::int64_t>(cols, 3)
                              : type == PLOTVANE_TYPE_SIDE_BY_SIDE ? std::min<std::int64_t>(cols, 2)
                                                                   : std::min<std::int64_t>(cols, 10);
  // The index passed to SetLabel counts from 0, whereas the text counts from labelBase and wraps
  // in 32 bits.
  const auto label = [&](std::uint32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "%d",
                  static_cast<std::int32_t>(static_cast<std::uint32_t>(call.args.labelBase) + n));
    out.labels.emplace_back(static_cast<int>(n), text);
    out.order.push_back('l');
  };
  std::uint32_t n = 0;
  double sum = 0;
  // The column c is stepped along with i and returns to 0 after cols - 1. A negative last skips
  // the loop, which leaves just the closing label below.
  for (std::int64_t i = 0, c = 0; i <= last; ++i, c = c + 1 == cols ? 0 : c + 1) {
    const double v = call.data[static_cast<std::size_t>(i)];
    // The sum is updated before the column limit is tested, so columns that are not stored still
    // take part in it. Restarting by assignment rather than adding to zero keeps a leading -0.0
    // negative.
    sum = c == 0 ? v : sum + v;
    if (c < loaded) {
      out.values.push_back({static_cast<int>(c), type == PLOTVANE_TYPE_STACKED ? sum : v});
      out.order.push_back('v');
    }
    // The label follows the value that opens its row, which is why the order string begins "vl"
    // for any shape with zero or more rows.
    if (c == 0) label(n++);
  }
  label(n);
  return out;
}

// One shape to load. BulkCall turns it into a full argument set, and the name identifies the case
// in failure messages.
struct BulkCase {
  const char* name;
  int type;
  GridSize grid;
  std::int32_t labelBase;
  std::vector<double> data;  // empty: 1, 2, 3, ... as many as the shape reads
};

// Values whose sums depend on the order they are added in, missing values of every
// form, signed zeros and the ends of the double range.
std::vector<double> AwkwardValues() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double max = std::numeric_limits<double>::max();
  // Near 1e16 doubles are 2 apart, so 1e16 + 1 - 1e16 gives 0, while 1e16 - 1e16 + 1 gives 1:
  // reordered additions show up. 1e308 + 1e308 overflows to infinity, and 4.9e-324 is the smallest
  // positive double. There are 21 values, so a shape using them may have at most 20 cells.
  return {1e16, 1, -1e16, 0.1, 0.2, 0.3, kMissingValue, nan, inf, -inf, -0.0, 0.0, -max, max,
          4.9e-324, -7.5, 1e308, 1e308, 3, -2, 5};
}

// Shared by the tests of recorded calls, of plain against recorded contents, and of charts that
// already hold values. A new case with its own data must supply rows x cols + 1 values, and its
// columns must be positive for the load to succeed.
const BulkCase kBulkCases[] = {
    {"overlap, three columns", PLOTVANE_TYPE_OVERLAP, {4, 3}, 1, {}},
    {"overlap, one column", PLOTVANE_TYPE_OVERLAP, {5, 1}, 1, {}},
    {"overlap, two columns", PLOTVANE_TYPE_OVERLAP, {3, 2}, 1, {}},
    {"overlap, columns beyond the third", PLOTVANE_TYPE_OVERLAP, {3, 5}, 1, {}},
    {"side by side, columns beyond the second", PLOTVANE_TYPE_SIDE_BY_SIDE, {4, 3}, 1, {}},
    {"side by side, one column", PLOTVANE_TYPE_SIDE_BY_SIDE, {2, 1}, 1, {}},
    {"stacked, three columns", PLOTVANE_TYPE_STACKED, {4, 3}, 1, {}},
    {"stacked, one column", PLOTVANE_TYPE_STACKED, {3, 1}, 1, {}},
    {"stacked, ten columns", PLOTVANE_TYPE_STACKED, {2, 10}, 1, {}},
    {"stacked, columns beyond the tenth still sum", PLOTVANE_TYPE_STACKED, {2, 13}, 1, {}},
    {"no rows: the extra value alone", PLOTVANE_TYPE_OVERLAP, {0, 3}, 1, {}},
    {"no rows, stacked", PLOTVANE_TYPE_STACKED, {0, 4}, 1, {}},
    {"negative rows read nothing", PLOTVANE_TYPE_OVERLAP, {-1, 3}, 1, {}},
    {"most negative rows", PLOTVANE_TYPE_STACKED, {INT_MIN, 1}, 1, {}},
    {"labels wrap at the top of the range", PLOTVANE_TYPE_OVERLAP, {6, 1}, INT_MAX - 2, {}},
    {"labels from the bottom of the range", PLOTVANE_TYPE_SIDE_BY_SIDE, {4, 2}, INT_MIN, {}},
    {"labels through zero", PLOTVANE_TYPE_OVERLAP, {12, 1}, -5, {}},
    {"labels gain a digit", PLOTVANE_TYPE_OVERLAP, {12, 1}, 95, {}},
    {"labels gain the tenth digit", PLOTVANE_TYPE_STACKED, {4, 2}, 999999998, {}},
    {"awkward values, overlap", PLOTVANE_TYPE_OVERLAP, {6, 3}, 0, AwkwardValues()},
    {"awkward values, side by side", PLOTVANE_TYPE_SIDE_BY_SIDE, {10, 2}, 0, AwkwardValues()},
    {"awkward values, stacked", PLOTVANE_TYPE_STACKED, {5, 4}, 0, AwkwardValues()},
    {"awkward values, stacked by threes", PLOTVANE_TYPE_STACKED, {6, 3}, 0, AwkwardValues()},
    {"awkward values, stacked in one row", PLOTVANE_TYPE_STACKED, {1, 20}, 0, AwkwardValues()},
};

Call BulkCall(const BulkCase& c) {
  Call call;
  call.grid = c.grid;
  call.args.type = c.type;
  call.args.labelBase = c.labelBase;
  const std::int64_t last = std::int64_t{c.grid.rows} * c.grid.cols;
  if (!c.data.empty()) {
    call.data = c.data;
  } else {
    call.data.clear();
    // Even a negative shape gets one value, because the data pointer must not be null and an empty
    // vector may return null. Generated values run 1.25, 2.5, 3.75 and so on.
    for (std::int64_t i = 0; i <= std::max<std::int64_t>(last, 0); ++i) {
      call.data.push_back(static_cast<double>(i + 1) * 1.25);
    }
  }
  // Stacked shapes read at most ten series colours after the background, so 16 entries suffice
  // even for the 20-column case.
  call.colors.resize(16, 0x00ABCDEF);
  return call;
}

// The size assertion comes before the loop because vb is indexed by va's length. A failed ASSERT
// leaves only this helper; the calling test carries on with its next statement.
void ExpectSameContents(const CChart& a, const CChart& b, const char* name) {
  for (int s = 0; s < kSeriesCount; ++s) {
    const std::vector<double> va = Values(a, s);
    const std::vector<double> vb = Values(b, s);
    ASSERT_EQ(va.size(), vb.size()) << name << ", series " << s;
    for (std::size_t i = 0; i < va.size(); ++i) {
      EXPECT_EQ(Bits(va[i]), Bits(vb[i])) << name << ", series " << s << ", value " << i;
    }
  }
  EXPECT_EQ(Labels(a), Labels(b)) << name;
}

TEST(LoadChart, ASubclassSeesEveryValueAndLabelInOrder) {
  for (const BulkCase& c : kBulkCases) {
    const Call call = BulkCall(c);
    // Guards the test's own input: both the loader and Expect index the data without knowing its
    // length. For negative shapes the minimum is one value.
    ASSERT_GE(call.data.size(),
              static_cast<std::size_t>(std::max<std::int64_t>(std::int64_t{c.grid.rows} * c.grid.cols, 0)) + 1)
        << c.name;
    RecordingChart chart;
    ASSERT_EQ(call.Load(chart), PLOTVANE_OK) << c.name;
    const ExpectedCalls expected = Expect(call);
    // Must stop the test on a mismatch, since the loop below indexes both lists by the expected
    // length.
    ASSERT_EQ(chart.values.size(), expected.values.size()) << c.name;
    for (std::size_t i = 0; i < expected.values.size(); ++i) {
      EXPECT_EQ(chart.values[i].series, expected.values[i].series) << c.name << ", call " << i;
      EXPECT_EQ(Bits(chart.values[i].value), Bits(expected.values[i].value)) << c.name << ", call " << i;
    }
    EXPECT_EQ(chart.labels, expected.labels) << c.name;
    EXPECT_EQ(chart.order, expected.order) << c.name;
  }
}

TEST(LoadChart, APlainChartHoldsWhatTheCallsStore) {
  for (const BulkCase& c : kBulkCases) {
    const Call call = BulkCall(c);
    RecordingChart byCalls;
    CChart plain;
    ASSERT_EQ(call.Load(byCalls), PLOTVANE_OK) << c.name;
    ASSERT_EQ(call.Load(plain), PLOTVANE_OK) << c.name;
    ExpectSameContents(plain, byCalls, c.name);
    // Layout runs after the contents are compared, so a difference in stored data is reported as
    // such before differences in the ranges derived from it.
    byCalls.Layout();
    plain.Layout();
    EXPECT_EQ(plain.GetCategoryCount(), byCalls.GetCategoryCount()) << c.name;
    EXPECT_EQ(Bits(plain.GetYMin()), Bits(byCalls.GetYMin())) << c.name;
    EXPECT_EQ(Bits(plain.GetYMax()), Bits(byCalls.GetYMax())) << c.name;
    EXPECT_EQ(plain.GetHGridCount(), byCalls.GetHGridCount()) << c.name;
  }
}

TEST(LoadChart, LoadingAChartThatHoldsValuesAppendsAndRelabels) {
  // Values already held stay and the new ones follow; labels are set from index 0,
  // over those already there, and those past the new ones stay.
  for (const BulkCase& c : kBulkCases) {
    const Call call = BulkCall(c);
    RecordingChart byCalls;
    CChart plain;
    // The cast gives both list elements the type CChart*, which the braced list needs to deduce
    // one. Calls through it are still virtual, so the recording chart also logs this preparation.
    for (CChart* chart : {static_cast<CChart*>(&byCalls), &plain}) {
      for (int s = 0; s < kSeriesCount; ++s) {
        // Series s starts with s + 1 values, for example -0.5 for series 0 and -1, -2 for series
        // 1. Different lengths expose a loader that assumes the series are empty or equally long.
        for (int i = 0; i <= s; ++i) chart->AddSeriesValue(s, -0.5 * (s + 1) - i);
      }
      // Forty labels outnumber the 14 that the longest shape here makes, so old labels remain past
      // the new ones. Their lengths run from 0 to 19, so new texts replace both shorter and longer
      // ones.
      for (int i = 0; i < 40; ++i) chart->SetLabel(i, CString(std::string(static_cast<std::size_t>(i % 20), 'x')));
      ASSERT_EQ(call.Load(*chart), PLOTVANE_OK) << c.name;
    }
    ExpectSameContents(plain, byCalls, c.name);
  }
}

// A chart that keeps what it is given its own way: loading it must go through its
// operations, whatever the plain chart would store.
class FilteringChart : public CChart {
 public:
  // Refuses series 1 and doubles the rest, so a loader that bypassed the override would leave
  // visibly different contents.
  bool AddSeriesValue(int series, double value) override {
    if (series == 1) return false;
    return CChart::AddSeriesValue(series, value * 2);
  }
  bool SetLabel(int index, const CString& text) override {
    return CChart::SetLabel(index, CString(std::string("#") + text.str()));
  }
};

// The running sums in column 0 are 1, 3, 5 and 7, stored doubled as 2, 6, 10 and 14. The refusal
// of series 1 does not fail the load, and the labels 9 to 13 carry the added prefix.
TEST(LoadChart, OverridesDecideWhatIsStored) {
  Call call;
  call.grid = {3, 2};
  call.args.type = PLOTVANE_TYPE_STACKED;
  call.args.labelBase = 9;
  FilteringChart chart;
  ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
  EXPECT_EQ(Values(chart, 0), (std::vector<double>{2, 6, 10, 14}));
  EXPECT_TRUE(Values(chart, 1).empty());
  EXPECT_EQ(Labels(chart), (std::vector<std::string>{"#9", "#10", "#11", "#12", "#13"}));
}

// 60 rows of one column read 61 values and make 62 labels, enough to cross each boundary of
// interest. From 2147483600, for instance, 48 labels fit before the number wraps to the negative
// end.
TEST(LoadChart, ConsecutiveLabelsAreWhatTheRuntimeFormats) {
  // Many labels in a row from bases where the digits carry, gain a digit, cross zero
  // and wrap: loaded into a plain chart and through a subclass's calls.
  for (const std::int32_t base : {0, 1, 7, 89, 990, 9990, 99990, 999990, 9999990, 99999990, 999999990,
                                  2147483600, INT_MAX - 30, -30, -1000, -1000000030, INT_MIN}) {
    SCOPED_TRACE(base);
    Call call;
    call.grid = {60, 1};
    call.data.assign(61, 1.0);
    call.args.labelBase = base;
    std::vector<std::string> expected;
    for (std::uint32_t n = 0; n < 62; ++n) {
      char text[16];
      std::snprintf(text, sizeof text, "%d", static_cast<std::int32_t>(static_cast<std::uint32_t>(base) + n));
      expected.emplace_back(text);
    }
    CChart plain;
    ASSERT_EQ(call.Load(plain), PLOTVANE_OK);
    EXPECT_EQ(Labels(plain), expected);
    RecordingChart byCalls;
    ASSERT_EQ(call.Load(byCalls), PLOTVANE_OK);
    EXPECT_EQ(Labels(byCalls), expected);
  }
}

// ---- Colours -----------------------------------------------------------------------

// The same on every system: a palette index is the default palette's entry, as GDI
// draws it (entries and fallback measured against GDI under Wine, where
// test_colors_win32.cpp compares them with what GDI draws). System colours are the
// platform's: the classic scheme (test_system_colors_posix.cpp) or the host's.
TEST(OleTranslateColor, FormsOfTheValue) {
  // An empty optional marks a value that must be refused. In 0x01FF0003 the third byte is ignored
  // and entry 3 is used, while an index past entry 19 gives entry 0 instead of failing. System
  // indices are stricter: 0x80010005 is refused for its upper bytes although 5 alone would be in
  // the table.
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
    // A recognisable starting value shows that a refused colour leaves the output alone, since the
    // second check expects it back unchanged.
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
  // Series 1 gets a colour of its own beforehand, so the check can tell a colour left alone from
  // one reset to the default.
  chart.SetSeriesColor(1, 0x00777777);
  ASSERT_EQ(call.Load(chart), PLOTVANE_OK);
  EXPECT_EQ(chart.GetBackgroundColor(), RGB(200, 255, 255));
  // Compared with GetSysColor instead of a literal because system colours can differ between
  // hosts.
  EXPECT_EQ(Color(chart, 0), GetSysColor(8));
  EXPECT_EQ(Color(chart, 1), 0x00777777u);
  EXPECT_EQ(Color(chart, 2), RGB(128, 128, 0));
}

// Two columns style series 0 and 1 only, so series 2 keeps its default kind. Overlap would style
// series 2 for the same grid.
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
