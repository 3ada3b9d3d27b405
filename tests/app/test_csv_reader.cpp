// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "csv_reader.h"
#include "plotvane/plotvane.h"

namespace plotvane::cli {
namespace {

// Feeds CSV text straight to ParseCsv and checks the table or the error it fills in. CsvReads
// covers what is accepted, CsvRejects the position and words of each refusal, and CsvKeeps how
// much of a wide table is stored; single tests follow for long cells, extreme numbers and a large
// input. ParseCsv returns whether it succeeded, and the tests look at the table's contents or the
// error's fields only after asserting that result. Values lie row after row in one flat vector,
// which Rows cuts up again for comparison.
constexpr double M = PLOTVANE_MISSING_VALUE;
constexpr std::size_t kOpen = 0;  // a column range that runs to the end of each row

std::vector<std::vector<double>> Rows(const Table& table) {
  std::vector<std::vector<double>> rows;
  for (std::size_t r = 0; r < table.rows; ++r) {
    // The stride is KeptCols and not cols: with 12 columns read and 10 kept, the second row starts
    // at index 10. The casts turn the unsigned index into the signed offset that iterators take.
    rows.emplace_back(table.values.begin() + static_cast<std::ptrdiff_t>(r * table.KeptCols()),
                      table.values.begin() + static_cast<std::ptrdiff_t>((r + 1) * table.KeptCols()));
  }
  return rows;
}

struct ReadCase {
  const char* name;
  std::string text;
  char separator;
  bool header;
  std::vector<std::vector<double>> rows;
  // Counts the rows that were short and not the cells filled in: "4" under "1,2,3" lacks two cells
  // and adds one.
  std::size_t paddedRows = 0;
  ColumnSelection columns = {};  // --columns; empty: every column
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class CsvReads : public testing::TestWithParam<ReadCase> {};

// Separator and header are found from the text alone, so each case states what should be
// recognised as well as the values.
TEST_P(CsvReads, Table) {
  const ReadCase& c = GetParam();
  Table table;
  CsvError error;
  ASSERT_TRUE(ParseCsv(c.text, c.columns, table, error)) << error.line << ":" << error.column << " " << error.message;
  EXPECT_EQ(table.separator, c.separator);
  EXPECT_EQ(table.hasHeader, c.header);
  EXPECT_EQ(Rows(table), c.rows);
  // Also holds for ragged input: short rows are filled up with M, so the vector has no gaps and
  // each row's start can be computed.
  EXPECT_EQ(table.values.size(), table.rows * table.KeptCols());
  EXPECT_EQ(table.paddedRows, c.paddedRows);
}

// The separator is judged by the data rows too: "Sales; EUR,Costs" has one semicolon and one
// comma, and the rows below it settle on the comma. A comma inside a number is a decimal sign only
// in a semicolon file, so "1,5;2" gives 1.5 and 2. The first row is a header if it holds text and
// no number; "NA,-" holds only missing values and is data. In the trailing arguments, the number
// after the rows is paddedRows, and the last braces are column ranges, first to last.
INSTANTIATE_TEST_SUITE_P(
    Reader, CsvReads,
    testing::Values(
        // Separators.
        ReadCase{"Comma", "1,2,3\n4,5,6\n", ',', false, {{1, 2, 3}, {4, 5, 6}}},
        ReadCase{"Semicolon", "1;2\n3;4\n", ';', false, {{1, 2}, {3, 4}}},
        ReadCase{"Tab", "1\t2\n3\t4\n", '\t', false, {{1, 2}, {3, 4}}},
        ReadCase{"SingleColumnIsComma", "5\n7\n", ',', false, {{5}, {7}}},
        ReadCase{"DecimalCommaInASemicolonFile", "x;y\n1,5;2\n3;4,25\n", ';', true, {{1.5, 2}, {3, 4.25}}},
        ReadCase{"SemicolonInHeaderTextDoesNotWin", "Sales; EUR,Costs\n1,2\n3,4\n", ',', true, {{1, 2}, {3, 4}}},
        ReadCase{"CommaInHeaderTextOfATabFile", "Sales, EUR\tCosts\n1\t2\n", '\t', true, {{1, 2}}},
        ReadCase{"HeaderWiderThanTheRows", "a,b,c\n1,2\n3,4\n", ',', true, {{1, 2}, {3, 4}}},
        // Header detection.
        ReadCase{"TextHeaderIsSkipped", "month,sales\n1,2\n", ',', true, {{1, 2}}},
        ReadCase{"HeaderWithEmptyCells", "a,,c\n1,2,3\n", ',', true, {{1, 2, 3}}},
        ReadCase{"FirstRowOfMissingValuesIsData", "NA,-\n1,2\n", ',', false, {{M, M}, {1, 2}}},
        ReadCase{"NumericFirstRowIsData", "2023,2024\n1,2\n", ',', false, {{2023, 2024}, {1, 2}}},
        // Quotes.
        ReadCase{"QuotedNumbers", "\"1.5\",\"2\"\n", ',', false, {{1.5, 2}}},
        ReadCase{"QuotedHeaderWithSeparator", "\"Sales, EUR\",\"Costs\"\n1,2\n", ',', true, {{1, 2}}},
        ReadCase{"DoubledQuotesInHeader", "\"say \"\"hi\"\"\",b\n1,2\n", ',', true, {{1, 2}}},
        ReadCase{"QuotedHeaderOverTwoLines", "\"Sales\nEUR\",b\n1,2\n", ',', true, {{1, 2}}},
        ReadCase{"QuotedEmptyCellIsMissing", "\"\",1\n", ',', false, {{M, 1}}},
        ReadCase{"BlanksAroundAQuotedCell", " \"1\" ,2\n", ',', false, {{1, 2}}},
        // Line ends and byte-order mark.
        ReadCase{"Crlf", "a,b\r\n1,2\r\n3,4\r\n", ',', true, {{1, 2}, {3, 4}}},
        ReadCase{"CrOnly", "1,2\r3,4\r", ',', false, {{1, 2}, {3, 4}}},
        ReadCase{"NoFinalLineEnd", "1,2\n3,4", ',', false, {{1, 2}, {3, 4}}},
        ReadCase{"ByteOrderMarkBeforeHeader", "\xEF\xBB\xBF" "a,b\n1,2\n", ',', true, {{1, 2}}},
        ReadCase{"ByteOrderMarkBeforeNumbers", "\xEF\xBB\xBF" "1,2\n", ',', false, {{1, 2}}},
        // Missing values and number forms.
        ReadCase{"MissingSpellings", "1,,3\n-,NA,n/a\n#N/A,nan,  \n", ',', false,
                 {{1, M, 3}, {M, M, M}, {M, M, M}}},
        ReadCase{"BlanksAndSigns", " 1 , +2 \n 3.5e2,-0.25\n", ',', false, {{1, 2}, {350, -0.25}}},
        ReadCase{"LeadingDot", ".5,-.5\n", ',', false, {{0.5, -0.5}}},
        ReadCase{"TrailingSeparatorGivesAMissingCell", "1,2,\n3,4,\n", ',', false, {{1, 2, M}, {3, 4, M}}},
        // Blank lines and ragged rows.
        ReadCase{"BlankTrailingLines", "1,2\n3,4\n\n\n   \n", ',', false, {{1, 2}, {3, 4}}},
        ReadCase{"BlankLinesBetweenRows", "1,2\n\n3,4\n", ',', false, {{1, 2}, {3, 4}}},
        ReadCase{"ShortRowsArePadded", "1,2,3\n4\n5,6\n", ',', false, {{1, 2, 3}, {4, M, M}, {5, 6, M}}, 2},
        ReadCase{"ALongerRowWidensTheTable", "1\n2,3\n", ',', false, {{1, M}, {2, 3}}, 1},
        // Chosen columns (--columns), in their order; the others may hold anything.
        ReadCase{"NamesColumnLeftOut", "Jan,4,5\nFeb,6,7\n", ',', false, {{4, 5}, {6, 7}}, 0, {{2, kOpen}}},
        ReadCase{"ColumnsReorderedAndRepeated", "1,2,3\n4,5,6\n", ',', false, {{3, 1, 3}, {6, 4, 6}}, 0,
                 {{3, 3}, {1, 1}, {3, 3}}},
        ReadCase{"ColumnRange", "1,2,3,4\n5,6,7,8\n", ',', false, {{2, 3}, {6, 7}}, 0, {{2, 3}}},
        ReadCase{"OtherColumnsHoldAnything", "2024-01-01,1,\"x, y\",1e999,inf\nn.a.,2,,,\n", ',', false, {{1}, {2}},
                 0, {{2, 2}}},
        // The header rule looks at the chosen cells: a number elsewhere keeps it a header.
        ReadCase{"HeaderBesideANumber", "2024,sales,costs\nJan,1,2\n", ',', true, {{1, 2}}, 0, {{2, kOpen}}},
        ReadCase{"NumbersInTheChosenCellsAreData", "month,5\nJan,6\n", ',', false, {{5}, {6}}, 0, {{2, 2}}},
        // A chosen column past a row's end is missing there, and the row counts as padded.
        ReadCase{"ShortRowLacksAChosenColumn", "1,2,3\n4\n5,6,7\n", ',', false, {{1, 3}, {4, M}, {5, 7}}, 1,
                 {{1, 1}, {3, 3}}},
        ReadCase{"OpenRangeFollowsEachRow", "1,x,3,4\n5,y\n6,z,7\n", ',', false, {{1, 3, 4}, {5, M, M}, {6, 7, M}},
                 2, {{1, 1}, {3, kOpen}}}),
    testing_support::CaseName());

struct ErrorCase {
  const char* name;
  std::string text;
  // Counted from 1. Line and column are both 0 when the error belongs to the whole table and not
  // to a cell, as with "no data rows".
  std::size_t line;
  std::size_t column;
  std::string message;
  // Expected where the bad cell is the first one read in its row and numbers follow it: "Jan,5"
  // sets it, while "a,b" and a row of a single cell do not. With columns 2 to 3 chosen, the first
  // one read is the file's second.
  bool inLabelColumn = false;
  ColumnSelection columns = {};
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class CsvRejects : public testing::TestWithParam<ErrorCase> {};

TEST_P(CsvRejects, WithLineAndColumn) {
  const ErrorCase& c = GetParam();
  Table table;
  CsvError error;
  // Stops the test if the text is accepted, since the error's fields would then describe nothing.
  ASSERT_FALSE(ParseCsv(c.text, c.columns, table, error));
  EXPECT_EQ(error.line, c.line);
  EXPECT_EQ(error.column, c.column);
  EXPECT_EQ(error.message, c.message);
  EXPECT_EQ(error.inLabelColumn, c.inLabelColumn);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, CsvRejects,
    testing::Values(
        ErrorCase{"TextCell", "1,2\n3,abc\n", 2, 2, "'abc' is not a number"},
        ErrorCase{"TextRowAfterData", "1,2\na,b\n", 2, 1, "'a' is not a number"},
        ErrorCase{"LabelColumn", "Month,Sales\nJan,5\n", 2, 1, "'Jan' is not a number", true},
        ErrorCase{"TextInTheLastColumnIsNoLabelColumn", "5,Jan\n", 1, 2, "'Jan' is not a number"},
        ErrorCase{"InfinityIsNotANumber", "1,inf\n", 1, 2, "'inf' is not a number"},
        ErrorCase{"HexIsNotANumber", "1,0x10\n", 1, 2, "'0x10' is not a number"},
        ErrorCase{"TwoSigns", "1,+-2\n", 1, 2, "'+-2' is not a number"},
        ErrorCase{"OutOfRange", "1,1e999\n", 1, 2, "'1e999' is out of range"},
        ErrorCase{"QuotedThousandsSeparator", "\"1,234\",5\n", 1, 1, "'1,234' is not a number", true},
        ErrorCase{"DecimalCommaOnlyInSemicolonFiles", "1,2\n\"1,5\",2\n", 2, 1, "'1,5' is not a number", true},
        ErrorCase{"DoubledQuotesShownOnce", "1,\"a\"\"b\"\n", 1, 2, "'a\"b' is not a number"},
        ErrorCase{"ControlBytesShownSafely", "1,a\x01" "b\n", 1, 2, "'a?b' is not a number"},
        ErrorCase{"BytesPastAsciiShownSafely", "1,a\x9B" "2J\xC3\xA4\n", 1, 2, "'a?2J\xC3\xA4' is not a number"},
        // A first row that holds no number is a header, so the error is on the second.
        ErrorCase{"PipesAreNoSeparator", "1|2|3\n4|5|6\n", 2, 1,
                  "'4|5|6' is not a number (cells are separated by commas, semicolons or tabs)"},
        ErrorCase{"SpacesAreNoSeparator", "1 2 3\n4 5 6\n", 2, 1,
                  "'4 5 6' is not a number (cells are separated by commas, semicolons or tabs)"},
        ErrorCase{"LinesCountBlankLinesAndCrlf", "1,2\r\n\r\n3,x\r\n", 3, 2, "'x' is not a number"},
        ErrorCase{"LinesCountInsideQuotedCells", "\"a\nb\",c\n1,x\n", 3, 2, "'x' is not a number"},
        ErrorCase{"UnclosedQuote", "1,2\n3,\"4\n", 2, 2, "the quoted cell is not closed"},
        ErrorCase{"TextAfterClosingQuote", "1,\"2\"x\n", 1, 2, "unexpected text after the closing quote"},
        ErrorCase{"EmptyInput", "", 0, 0, "no data rows"},
        ErrorCase{"OnlyBlankLines", "\n  \n", 0, 0, "no data rows"},
        ErrorCase{"OnlyAHeader", "a,b\r\n", 0, 0, "no data rows after the header"},
        // With chosen columns, the column named is the file's.
        ErrorCase{"TextInAChosenColumn", "1,a,2\n3,b,x\n", 2, 3, "'x' is not a number", false, {{1, 1}, {3, 3}}},
        ErrorCase{"OutOfRangeInAChosenColumn", "a,1e999\n", 1, 2, "'1e999' is out of range", false, {{2, 2}}},
        ErrorCase{"LabelHintForTheFirstChosenColumn", "1,Jan,5\n", 1, 2, "'Jan' is not a number", true, {{2, 3}}},
        ErrorCase{"ColumnNoRowReaches", "1,2,3\n4,5\n", 0, 0, "no column 5 (--columns): the widest row has 3 cells",
                  false, {{2, 5}}},
        ErrorCase{"ColumnOnlyTheHeaderReaches", "a,b\n1\n", 0, 0,
                  "no column from 2 on (--columns): the widest row has 1 cell", false, {{2, kOpen}}},
        ErrorCase{"OpenRangeNoRowReaches", "1\n", 0, 0, "no column from 4 on (--columns): the widest row has 1 cell",
                  false, {{4, kOpen}}},
        ErrorCase{"QuotesStillCountInOtherColumns", "1,\"open\n", 1, 2, "the quoted cell is not closed", false,
                  {{1, 1}}},
        // Columns past the kept ones are still read and checked.
        ErrorCase{"TextPastTheKeptColumns", "1,2,3,4,5,6,7,8,9,10,11,x\n", 1, 12, "'x' is not a number"},
        ErrorCase{"LabelHintPastTheKeptColumns", "a,1,2,3,4,5,6,7,8,9,10,11\n", 1, 1, "'a' is not a number", true},
        ErrorCase{"NoLabelHintWithTextPastTheKeptColumns", "a,1,2,3,4,5,6,7,8,9,10,x\n", 1, 1,
                  "'a' is not a number"},
        // Counted, not walked: a range far past every row is refused at once.
        ErrorCase{"RangeFarPastEveryRow", "1,2,3\n4,5,6\n", 0, 0,
                  "no column 999999999 (--columns): the widest row has 3 cells", false, {{2, 999'999'999}}},
        ErrorCase{"RangeToTheLargestColumn", "1,2,3\n", 0, 0,
                  "no column 18446744073709551615 (--columns): the widest row has 3 cells", false,
                  {{1, 3}, {1, SIZE_MAX}, {1, SIZE_MAX}, {8, kOpen}}},
        ErrorCase{"TextBeforeARangePastTheEnd", "1,2,3\n4,5,x\n", 2, 3, "'x' is not a number", false,
                  {{2, 2'147'483'647}}}),
    testing_support::CaseName());

// A table keeps the values of its first kKeptColumns columns in each row, whatever
// its width and however many columns the selection names: its memory follows the
// rows, not the longest row or the numbers typed.
struct KeptCase {
  const char* name;
  std::string text;
  ColumnSelection columns;
  std::size_t rows;
  // Counts a column once for each time the selection names it: 1-3 given ten times makes 30.
  std::size_t cols;  // read, kept or not
  std::size_t paddedRows;
  // May list fewer rows than the table has, so a case of 5001 rows needs to spell out only two.
  std::vector<std::vector<double>> firstRows;  // the kept values of the first rows
  friend void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }
};

// Each cell holds its own column number, so a kept value shows where it came from. WideRow(3) is
// "1,2,3" and a line end.
std::string WideRow(std::size_t cells) {
  std::string row;
  for (std::size_t c = 1; c <= cells; ++c) row += std::to_string(c) + (c < cells ? "," : "\n");
  return row;
}

std::string Repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

class CsvKeeps : public testing::TestWithParam<KeptCase> {};

TEST_P(CsvKeeps, TheFirstColumnsOfEveryRow) {
  const KeptCase& c = GetParam();
  Table table;
  CsvError error;
  ASSERT_TRUE(ParseCsv(c.text, c.columns, table, error)) << error.message;
  EXPECT_EQ(table.rows, c.rows);
  EXPECT_EQ(table.cols, c.cols);
  EXPECT_EQ(table.paddedRows, c.paddedRows);
  // For 5001 rows and 5000 columns this is 50,010 values, where a full table would have
  // 25,005,000.
  EXPECT_EQ(table.values.size(), c.rows * std::min(c.cols, kKeptColumns));
  const std::vector<std::vector<double>> rows = Rows(table);
  // Must come before the slice below, which would run past the end of rows if too few were read.
  ASSERT_GE(rows.size(), c.firstRows.size());
  EXPECT_EQ(std::vector(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(c.firstRows.size())), c.firstRows);
}

// In ShortRowsAfterTheWideOne the width becomes known only at the last row, so the three rows
// already stored must still be widened to ten values. In the last case 3,3 gives one column and 1
// onwards gives 30, 31 in all; the row "5,6" has no third cell, so it starts with M and then
// repeats 5 and 6 from the open range.
INSTANTIATE_TEST_SUITE_P(
    Reader, CsvKeeps,
    testing::Values(
        KeptCase{"TenOfTwelve", "1,2,3,4,5,6,7,8,9,10,11,12\n", {}, 1, 12, 0, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}},
        KeptCase{"OneWideRowAmongShortOnes", WideRow(5000) + Repeated("7\n", 5000), {}, 5001, 5000, 5000,
                 {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {7, M, M, M, M, M, M, M, M, M}}},
        KeptCase{"ShortRowsAfterTheWideOne", Repeated("7,8\n", 3) + WideRow(20), {}, 4, 20, 3,
                 {{7, 8, M, M, M, M, M, M, M, M}}},
        KeptCase{"ARangeNamedManyTimes", Repeated("1,2,3\n", 100), ColumnSelection(10, ColumnRange{1, 3}), 100,
                 30, 0, {{1, 2, 3, 1, 2, 3, 1, 2, 3, 1}}},
        KeptCase{"AWideRangeOverAWideRow", WideRow(3000) + "1\n", {{2, 3000}}, 2, 2999, 1,
                 {{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {M, M, M, M, M, M, M, M, M, M}}},
        KeptCase{"AnOpenRangePastTheKeptColumns", WideRow(30) + "5,6\n", {{3, 3}, {1, kOpen}}, 2, 31, 1,
                 {{3, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {M, 5, 6, M, M, M, M, M, M, M}}}),
    testing_support::CaseName());

TEST(CsvReader, LongCellsAreCutInMessages) {
  Table table;
  CsvError error;
  // 100 letters are cut to 40 and the dots mark the cut. The 1 in front makes the row data, so the
  // text is an error and not a header.
  ASSERT_FALSE(ParseCsv("1," + std::string(100, 'z') + "\n", table, error));
  EXPECT_EQ(error.message, "'" + std::string(40, 'z') + "...' is not a number");
  // Doubled quotes count once towards the shown length.
  ASSERT_FALSE(ParseCsv("1,\"" + std::string(2000, '"') + "\"\n", table, error));
  // 2000 quotes are 1000 doubled ones, still more than 40, so the cut applies after they are
  // reduced. The next input has 80, which is exactly 40 characters, and must appear without dots.
  EXPECT_EQ(error.message, "'" + std::string(40, '"') + "...' is not a number");
  ASSERT_FALSE(ParseCsv("1,\"" + std::string(80, '"') + "\"\n", table, error));
  EXPECT_EQ(error.message, "'" + std::string(40, '"') + "' is not a number");
}

// Too small for a double is the nearest double, as strtod reads it; too large is an
// error.
TEST(CsvReader, TinyNumbersAreTheNearestDouble) {
  Table table;
  CsvError error;
  // 4.9e-324 is the smallest positive double and must survive, while 1e-400 lies far below it and
  // becomes zero. strtod may set ERANGE for a result that is too small as well as for one too
  // large, so that signal alone cannot decide which input is refused.
  ASSERT_TRUE(ParseCsv("1e-400,-1e-400,4.9e-324,1\n", table, error)) << error.message;
  EXPECT_EQ(table.values, (std::vector<double>{0.0, -0.0, 4.9e-324, 1.0}));
  EXPECT_FALSE(ParseCsv("1,-1e400\n", table, error));
  EXPECT_EQ(error.message, "'-1e400' is out of range");
}

TEST(CsvReader, AMillionRowsKeepTheirValues) {
  std::string text = "a,b\n";
  // Row i holds i itself, so a value that slipped to another row is noticed, and each seventh row
  // has a missing second cell.
  for (int i = 0; i < 1'000'000; ++i) text += std::to_string(i) + "," + (i % 7 == 0 ? "NA" : "0.5") + "\n";
  Table table;
  CsvError error;
  ASSERT_TRUE(ParseCsv(text, table, error));
  // Asserted first, together with the column count, because the indexes below are only valid for
  // this shape: row r, column c is at 2 * r + c.
  ASSERT_EQ(table.rows, 1'000'000u);
  ASSERT_EQ(table.cols, 2u);
  EXPECT_EQ(table.values[2 * 999'998], 999'998.0);
  EXPECT_EQ(table.values[2 * 999'998 + 1], 0.5);
  // 700 is a multiple of 7, so its second cell was NA; 999,998 leaves a remainder of 6 and kept
  // its 0.5.
  EXPECT_EQ(table.values[2 * 700 + 1], M);
}

}  // namespace
}  // namespace plotvane::cli
