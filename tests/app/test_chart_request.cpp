// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "chart_request.h"
#include "cli_test_support.h"

namespace plotvane::cli {
namespace {

// Checks the steps that turn a parsed table and the options into the records handed to the drawing
// library. The first groups test the pieces on their own: the range of the plotted values, the
// layout of the picture, and the value axis and label spacing that depend on that layout. The
// later groups test BuildChartRequest, which yields data, colours, chart settings and warnings, or
// an error for a table that is too large. Most groups are tables of named cases, and MakeTable
// supplies the input, so no file is read.
constexpr double M = PLOTVANE_MISSING_VALUE;

// A table of `cols` columns as the reader leaves it: the values of the kept ones.
Table MakeTable(std::size_t cols, const std::vector<double>& values) {
  Table t;
  t.cols = cols;
  // cols must not be zero, and the count of values should be a multiple of it, since values left
  // over after the last full row are dropped.
  t.rows = values.size() / cols;
  for (std::size_t r = 0; r < t.rows; ++r) {
    // Rows are found in the source by the full width but copied only up to KeptCols(), while
    // t.cols keeps the full width. That is how a warning can still count columns whose values are
    // gone. Row 1 of a three-column table starts at index 3. The casts are there because iterators
    // take signed offsets.
    t.values.insert(t.values.end(), values.begin() + static_cast<std::ptrdiff_t>(r * cols),
                    values.begin() + static_cast<std::ptrdiff_t>(r * cols + t.KeptCols()));
  }
  return t;
}

struct RangeCase {
  const char* name;
  // Decides how many columns count and whether they count singly or as running sums.
  std::int32_t type;
  Table table;
  double minimum;
  double maximum;
  friend void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }
};

// The range has to follow what is drawn, not what the table holds: a value in a column that the
// type leaves out must not stretch the axis.
class PlottedRanges : public testing::TestWithParam<RangeCase> {};

TEST_P(PlottedRanges, OfTheDrawnSeries) {
  const RangeCase& c = GetParam();
  ValueRange range = PlottedRange(c.table, c.type);
  // Exact comparison is fine here, as the values and their sums are small whole numbers.
  EXPECT_EQ(range.minimum, c.minimum);
  EXPECT_EQ(range.maximum, c.maximum);
}

// The undrawn columns hold large numbers such as 99, so reading one too many shows at once. In
// StackedUsesRunningSums the rows add up to 1, 3, 6 and 4, -6, -5, hence -6 to 6. In
// StackedMissingHidesTheRest the first row stops at 1 and its 50 never counts, while the second
// gives 2, 5, 9. Zero belongs to every range, so {3, 5} gives 0 to 5.
INSTANTIATE_TEST_SUITE_P(
    ChartRequest, PlottedRanges,
    testing::Values(
        RangeCase{"AlwaysContainsZero", PLOTVANE_TYPE_OVERLAP, MakeTable(1, {3, 5}), 0, 5},
        RangeCase{"OverlapReadsThreeColumns", PLOTVANE_TYPE_OVERLAP, MakeTable(4, {1, -2, 3, 99, 4, 5, -6, -99}), -6, 5},
        RangeCase{"SideBySideReadsTwoColumns", PLOTVANE_TYPE_SIDE_BY_SIDE, MakeTable(3, {1, 2, 99, -3, 4, -99}), -3, 4},
        RangeCase{"MissingValuesAreLeftOut", PLOTVANE_TYPE_OVERLAP, MakeTable(2, {M, 2, -1, M}), -1, 2},
        RangeCase{"StackedUsesRunningSums", PLOTVANE_TYPE_STACKED, MakeTable(3, {1, 2, 3, 4, -10, 1}), -6, 6},
        // Once a part is missing its sum and every sum above it are missing too.
        RangeCase{"StackedMissingHidesTheRest", PLOTVANE_TYPE_STACKED, MakeTable(3, {1, M, 50, 2, 3, 4}), 0, 9},
        RangeCase{"StackedStopsAtTheTenthColumn", PLOTVANE_TYPE_STACKED,
                  MakeTable(11, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 100}), 0, 10},
        RangeCase{"AllMissing", PLOTVANE_TYPE_SIDE_BY_SIDE, MakeTable(2, {M, M}), 0, 0}),
    testing_support::CaseName());

struct AxisCase {
  const char* name;
  ValueRange range;
  // Empty leaves the choice to ChooseValueAxis; a given value comes back unchanged, even a grid
  // count of 0.
  std::optional<std::uint32_t> yStep;
  std::optional<std::int32_t> gridCount;
  std::int32_t height;
  std::uint32_t expectedStep;
  std::int32_t expectedGrid;
  // Has a default so that cases without a title can leave it out.
  bool hasTitle = false;
  friend void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.name; }
};

class ValueAxes : public testing::TestWithParam<AxisCase> {};

// A step is good when its divisions fit the height. For 0 to 200 a step of 20 would need 11
// divisions, the top being rounded past 200, but only 9 fit; 25 needs exactly 9. Both ends count:
// -12 to 47 in tens takes 2 divisions below zero and 5 above, 7 together. A step given by the user
// stays even if it needs too many divisions; then the count stops at 10.
TEST_P(ValueAxes, StepAndGrid) {
  const AxisCase& c = GetParam();
  // The height passes through LayOutChart, so the axis is judged by the plot that is left after
  // the title and margins, not by the picture.
  ValueAxis axis = ChooseValueAxis(c.range, c.yStep, c.gridCount, LayOutChart(640, c.height, c.hasTitle));
  EXPECT_EQ(axis.yStep, c.expectedStep);
  EXPECT_EQ(axis.gridCount, c.expectedGrid);
}

// At 480 pixels the plot is 421 high: at most 9 divisions of 45 pixels.
INSTANTIATE_TEST_SUITE_P(
    ChartRequest, ValueAxes,
    testing::Values(
        // The library rounds the top past the next multiple: 45 -> 50, 50 -> 60.
        AxisCase{"FortyFiveGivesFiveTens", {0, 45}, {}, {}, 480, 10, 5},
        AxisCase{"FiftyGivesSixTens", {0, 50}, {}, {}, 480, 10, 6},
        AxisCase{"SmallValuesSplitOneStepInFive", {0, 0.35}, {}, {}, 480, 1, 5},
        AxisCase{"FourSteps", {0, 3}, {}, {}, 480, 1, 4},
        AxisCase{"NoValues", {0, 0}, {}, {}, 480, 1, 5},
        AxisCase{"Millions", {0, 1234567}, {}, {}, 480, 200000, 7},
        AxisCase{"QuarterSteps", {0, 200}, {}, {}, 480, 25, 9},
        AxisCase{"LowPictureTwoStepsInFour", {0, 90}, {}, {}, 100, 50, 4},
        AxisCase{"TallPictureAtMostTen", {0, 95}, {}, {}, 2000, 10, 10},
        AxisCase{"NegativeValuesCountBothEnds", {-12, 47}, {}, {}, 480, 10, 7},
        AxisCase{"GivenStep", {0, 60}, 25u, {}, 480, 25, 3},
        AxisCase{"GivenStepWithTooManyDivisions", {0, 1000}, 1u, {}, 480, 1, 10},
        AxisCase{"GivenGrid", {0, 45}, {}, 4, 480, 10, 4},
        AxisCase{"GivenBoth", {0, 45}, 7u, 0, 480, 7, 0},
        // With a title at 404 pixels the plot is 315 high: room for 7 divisions.
        AxisCase{"TitledPlotHeightFromTheLayout", {0, 65}, {}, {}, 404, 10, 7, true}),
    testing_support::CaseName());

struct LayoutCase {
  const char* name;
  std::int32_t width;
  std::int32_t height;
  bool hasTitle;
  // Holds the size after any raising, then the size of the plot.
  ChartLayout expected;
  friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

class Layouts : public testing::TestWithParam<LayoutCase> {};

// A title takes height only: at 400x300 the plot stays 351 wide and shrinks from 264 to 234.
TEST_P(Layouts, AsTheLibraryDividesThePicture) {
  const LayoutCase& c = GetParam();
  const ChartLayout layout = LayOutChart(c.width, c.height, c.hasTitle);
  // The picture size is compared too, because small requests are raised: 10x10 is laid out as
  // 200x100, and everything computed from the layout must use the raised size.
  EXPECT_EQ(layout.width, c.expected.width);
  EXPECT_EQ(layout.height, c.expected.height);
  EXPECT_EQ(layout.plotWidth, c.expected.plotWidth);
  EXPECT_EQ(layout.plotHeight, c.expected.plotHeight);
}

// The title band ends at an eighth of the frame's bottom coordinate, not of its height:
// a titled plot is 373 pixels high at 480 and 840 at 1080.
INSTANTIATE_TEST_SUITE_P(
    ChartRequest, Layouts,
    testing::Values(LayoutCase{"Titled400x300", 400, 300, true, {400, 300, 351, 234}},
                    LayoutCase{"Untitled400x300", 400, 300, false, {400, 300, 351, 264}},
                    LayoutCase{"Titled640x480", 640, 480, true, {640, 480, 565, 373}},
                    LayoutCase{"Untitled640x480", 640, 480, false, {640, 480, 565, 421}},
                    LayoutCase{"Titled1920x1080", 1920, 1080, true, {1920, 1080, 1702, 840}},
                    LayoutCase{"SmallSizesRaised", 10, 10, false, {200, 100, 174, 88}}),
    testing_support::CaseName());

// Nine divisions over a span of 2e12 would need a step of about 2.2e11, far above the uint32 limit
// of about 4.29e9. No step can cover the range, so the test asks only for a usable result: a step
// that has not become 0 and a grid count from 1 to 100.
TEST(ChartRequest, ValuesBeyondInt32KeepAWholeUint32Step) {
  ValueAxis axis = ChooseValueAxis({-1e12, 1e12}, {}, {}, LayOutChart(640, 480, false));
  EXPECT_GE(axis.yStep, 1u);
  EXPECT_GT(axis.gridCount, 0);
  EXPECT_LE(axis.gridCount, 100);
}

struct LabelCase {
  const char* name;
  // Two more than the rows of the table: twelve months give 14.
  std::size_t labels;
  // Matters through the length of the numbers: a base of ten digits needs a wider step than a base
  // of one.
  std::int32_t labelBase;
  std::int32_t width;
  std::int32_t step;
  friend void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }
};

class LabelSteps : public testing::TestWithParam<LabelCase> {};

// The height is fixed and there is no title, since only the width of the plot bears on the labels.
TEST_P(LabelSteps, KeepLabelsApart) {
  const LabelCase& c = GetParam();
  EXPECT_EQ(ChooseLabelStep(c.labels, c.labelBase, LayOutChart(c.width, 480, false)), c.step);
}

// At 640 pixels the plot is 565 wide. 102 labels leave 101 gaps of about 5.6 pixels, so every
// tenth label gives 56 pixels between numbers; 52 labels leave about 11 pixels, and every fifth
// gives 55. At 1920 the same 52 labels have about 33 pixels each and all fit. With no labels the
// step is still 1, so it can be used as a divisor or increment.
INSTANTIATE_TEST_SUITE_P(
    ChartRequest, LabelSteps,
    testing::Values(LabelCase{"TwelveMonthsAllFit", 14, 1, 640, 1},
                    LabelCase{"HundredRowsEveryTenth", 102, 1, 640, 10},
                    LabelCase{"FiftyRowsEveryFifth", 52, 1, 640, 5},
                    LabelCase{"WiderPictureFitsMore", 52, 1, 1920, 1},
                    LabelCase{"LongNumbersNeedMoreRoom", 14, 2'000'000'000, 640, 5},
                    LabelCase{"HundredThousandRows", 100'002, 1, 1920, 5000},
                    LabelCase{"NarrowPictureIsRaisedTo200", 14, 1, 10, 5},
                    LabelCase{"NoLabels", 0, 1, 640, 1}),
    testing_support::CaseName());

struct CutCase {
  const char* name;
  // Rows of the table, unlike LabelCase, which counts labels; the test adds the two extra labels
  // itself.
  std::size_t rows;
  std::int32_t labelBase;
  std::int32_t width;
  bool cut;
  friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

class LabelCuts : public testing::TestWithParam<CutCase> {};

// Each label has a box of twice the spacing plus 7 pixels; at 640 pixels the plot is
// 565 wide. "101" in an 18-pixel box still shows whole, "251" in 14 pixels does not;
// "2041" fits 34 pixels, "2081" not 21 (checked on rendered pictures).
TEST_P(LabelCuts, WhenTheBoxIsNarrowerThanTheNumber) {
  // With 100 rows the 101 gaps are about 5.6 pixels each, and twice that plus 7 gives the box of
  // 18. With 150 rows the gap is about 3.7 and the box 14, too narrow for three digits.
  const CutCase& c = GetParam();
  EXPECT_EQ(LabelsAreCut(c.rows + 2, c.labelBase, LayOutChart(c.width, 480, false)), c.cut);
}

// The cases come in pairs around the limit. 200 rows are cut at 640 pixels but not at 1920, where
// the gap is about 8.5 pixels and the box about 24. Forty and eighty rows from the same base
// differ only in the spacing.
INSTANTIATE_TEST_SUITE_P(ChartRequest, LabelCuts,
                         testing::Values(CutCase{"TwelveMonths", 12, 1, 640, false},
                                         CutCase{"HundredRowsStillFit", 100, 1, 640, false},
                                         CutCase{"HundredFiftyRowsFromAHundred", 150, 100, 640, true},
                                         CutCase{"TwoHundredRows", 200, 1, 640, true},
                                         CutCase{"TwoHundredRowsInAWidePicture", 200, 1, 1920, false},
                                         CutCase{"FortyYearsFit", 40, 2000, 640, false},
                                         CutCase{"EightyYearsAreCut", 80, 2000, 640, true},
                                         CutCase{"ThousandRows", 1000, 1, 640, true}),
                         testing_support::CaseName());

class BuildRequest : public testing::Test {
 protected:
  // Uses EXPECT_TRUE because ASSERT_TRUE works only in functions that return void. After a failure
  // the test therefore goes on with whatever the request holds.
  ChartRequest Build(Table table) {
    ChartRequest request;
    std::string error;
    EXPECT_TRUE(BuildChartRequest(options, std::move(table), request, error)) << error;
    return request;
  }
  // Tests change this before they call Build. Each test has its own fixture, so no setting carries
  // over to the next.
  Options options;
};

TEST_F(BuildRequest, PassesTheTableWithOneTrailingMissingValue) {
  ChartRequest r = Build(MakeTable(3, {1, 2, 3, 4, 5, 6}));
  // Two rows of three give six values and one missing value at the end, which the grid's rows and
  // cols do not count. The vectors are compared with ==, so the marker has to be a number that
  // equals itself.
  EXPECT_EQ(r.data, (std::vector<double>{1, 2, 3, 4, 5, 6, M}));
  EXPECT_EQ(r.grid.rows, 2);
  EXPECT_EQ(r.grid.cols, 3);
}

TEST_F(BuildRequest, MapsTheOptionsOntoTheRecords) {
  // Every number set here is different, so two fields mapped crosswise would show.
  options.type = PLOTVANE_TYPE_SIDE_BY_SIDE;
  options.title = "Sales";
  options.xTitle = "Month";
  options.yTitle = "EUR";
  options.width = 800;
  options.height = 600;
  options.labelStep = 3;
  options.gridCount = 8;
  options.yStep = 25;
  options.labelBase = 2015;
  options.marker = PLOTVANE_MARKER_SQUARE;
  ChartRequest r = Build(MakeTable(2, {1, 2}));
  EXPECT_EQ(r.chart.type, PLOTVANE_TYPE_SIDE_BY_SIDE);
  EXPECT_STREQ(r.chart.title, "Sales");
  EXPECT_STREQ(r.chart.xTitle, "Month");
  EXPECT_STREQ(r.chart.yTitle, "EUR");
  EXPECT_EQ(r.width, 800);
  EXPECT_EQ(r.height, 600);
  EXPECT_EQ(r.chart.labelStep, 3);
  // Grid count and step arrive as given, although the table holds only 1 and 2 and the axis would
  // be chosen otherwise without them.
  EXPECT_EQ(r.chart.gridCount, 8);
  EXPECT_EQ(r.chart.yStep, 25u);
  EXPECT_EQ(r.chart.labelBase, 2015);
  EXPECT_EQ(r.chart.marker, PLOTVANE_MARKER_SQUARE);
  EXPECT_TRUE(r.warnings.empty());
}

// A chart without titles still carries valid pointers. EXPECT_STREQ tells null from an empty text,
// and the ASSERT before it stops the test on null.
TEST_F(BuildRequest, EmptyTitlesAreEmptyTextsNotNull) {
  ChartRequest r = Build(MakeTable(1, {1}));
  ASSERT_NE(r.chart.title, nullptr);
  EXPECT_STREQ(r.chart.title, "");
}

TEST_F(BuildRequest, ColoursCoverEverySeriesTheLibraryReads) {
  // Three series colours at least (type 0 reads entries 0-3), and one per column.
  EXPECT_EQ(Build(MakeTable(1, {1})).colors.size(), 4u);
  options.type = PLOTVANE_TYPE_STACKED;
  // Of twelve columns the library is given the ten it draws.
  ChartRequest r = Build(MakeTable(12, std::vector<double>(12, 1.0)));
  // The data holds the ten kept values and the trailing missing one, 11 in all. The colours also
  // number 11, but there the extra entry is the background at index 0, so series n has its colour
  // at index n and its default at palette index n - 1.
  EXPECT_EQ(r.grid.cols, 10);
  EXPECT_EQ(r.data.size(), 11u);
  ASSERT_EQ(r.colors.size(), 11u);
  EXPECT_EQ(r.colors[0], kDefaultBackground);
  EXPECT_EQ(r.colors[1], kDefaultPalette[0]);
  EXPECT_EQ(r.colors[10], kDefaultPalette[9]);
}

TEST_F(BuildRequest, GivenColoursReplaceTheDefaultsInOrder) {
  options.background = 0x00112233u;
  // An entry without a value keeps the default of its own place: the second series gets the second
  // palette colour, not the first one still unused.
  options.colors = {0x000000FFu, std::nullopt, 0x00FF0000u};
  ChartRequest r = Build(MakeTable(3, {1, 2, 3}));
  EXPECT_EQ(r.colors, (std::vector<std::uint32_t>{0x00112233u, 0x000000FFu, kDefaultPalette[1], 0x00FF0000u}));
}

struct WarningCase {
  const char* name;
  std::int32_t type;
  std::size_t cols;
  // Only the number of given colours matters to the warnings, so the test fills them all with one
  // value.
  std::size_t colors;
  // Put into every column of a single row.
  double value;
  std::vector<std::string> warnings;
  friend void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }
};

class RequestWarnings : public testing::TestWithParam<WarningCase> {};

TEST_P(RequestWarnings, Said) {
  const WarningCase& c = GetParam();
  Options options;
  options.type = c.type;
  options.colors.assign(c.colors, 0x00FFFFFFu);
  ChartRequest request;
  std::string error;
  ASSERT_TRUE(BuildChartRequest(options, MakeTable(c.cols, std::vector<double>(c.cols, c.value)), request, error));
  // The whole list is compared, so an unexpected additional warning fails the case too.
  EXPECT_EQ(request.warnings, c.warnings);
}

// The limit on colours is the number of series drawn: two for side by side, but for a stacked
// chart the number of columns, so one column with two colours warns. Ten stacked columns with ten
// colours lie exactly on both limits and stay silent. 3e9 is beyond the int32 range of the axis;
// the chart is still built, with a warning.
INSTANTIATE_TEST_SUITE_P(
    ChartRequest, RequestWarnings,
    testing::Values(
        WarningCase{"NoneForThreeColumns", PLOTVANE_TYPE_OVERLAP, 3, 3, 1.0, {}},
        WarningCase{"OverlapDrawsThree", PLOTVANE_TYPE_OVERLAP, 4, 0, 1.0,
                    {"the table has 4 columns; an overlap chart draws only the first 3"}},
        WarningCase{"SideBySideDrawsTwo", PLOTVANE_TYPE_SIDE_BY_SIDE, 3, 0, 1.0,
                    {"the table has 3 columns; a side-by-side chart draws only the first 2"}},
        WarningCase{"StackedDrawsTen", PLOTVANE_TYPE_STACKED, 11, 0, 1.0,
                    {"the table has 11 columns; columns past the tenth are not drawn"}},
        WarningCase{"StackedTenIsFine", PLOTVANE_TYPE_STACKED, 10, 10, 1.0, {}},
        WarningCase{"MoreColoursThanSeries", PLOTVANE_TYPE_SIDE_BY_SIDE, 2, 3, 1.0,
                    {"3 colours given but only 2 series are drawn; the rest are ignored"}},
        WarningCase{"StackedColoursFollowTheColumns", PLOTVANE_TYPE_STACKED, 1, 2, 1.0,
                    {"2 colours given but only 1 series is drawn; the rest are ignored"}},
        WarningCase{"HugeValues", PLOTVANE_TYPE_OVERLAP, 1, 0, 3e9,
                    {"values beyond +-2147483647 do not fit the value axis"}}),
    testing_support::CaseName());

// The values and the trailing missing one together must stay within 2147483647. 1073741823 rows of
// 2 make 2147483646 values and just fit; one more row makes 2147483648 and does not. The limit
// holds for the product, so a single very wide row is refused as well, and so is a table without
// columns.
TEST(ChartRequest, ShapesUpToTheLibrarysThirtyTwoBitIndex) {
  EXPECT_TRUE(FitsTheLibrary(2'147'483'646, 1));
  EXPECT_FALSE(FitsTheLibrary(2'147'483'647, 1));
  EXPECT_TRUE(FitsTheLibrary(1'073'741'823, 2));
  EXPECT_FALSE(FitsTheLibrary(1'073'741'824, 2));
  EXPECT_FALSE(FitsTheLibrary(1, 2'147'483'647));
  EXPECT_FALSE(FitsTheLibrary(1, 0));
}

TEST(ChartRequest, RefusesATableTooLargeToPassOn) {
  // Only the shape is looked at before refusing, so no values need to be held.
  Table table;
  // 2^31 rows of one column, two values above the limit. The table's values stay empty, so a build
  // that went on to copy them would read what is not there.
  table.rows = std::size_t{1} << 31;
  table.cols = 1;
  ChartRequest request;
  std::string error;
  EXPECT_FALSE(BuildChartRequest(Options{}, std::move(table), request, error));
  // The message gives the shape as well as the limit, and the limit is the largest count that
  // FitsTheLibrary accepts above.
  EXPECT_EQ(error, "the table has too many values (2147483648 rows x 1 columns; at most 2147483646 values)");
}

}  // namespace
}  // namespace plotvane::cli
