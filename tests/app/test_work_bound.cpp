// SPDX-License-Identifier: MIT
// The work a table may cost is bounded before it is spent, for every way in: a column
// list longer than any chart draws is refused before a row is read, and a table of
// more values to draw than the limit at the row that passes it. Work is counted (rows
// read, tables built), not timed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "command.h"
#include "csv_reader.h"
#include "options.h"

namespace plotvane::cli {
namespace {

using testing_support::RunInProcess;

std::string Rows(std::size_t rows, const std::string& row) {
  std::string text;
  for (std::size_t i = 0; i < rows; ++i) text += row;
  return text;
}

ColumnSelection Repeated(std::size_t entries) { return ColumnSelection(entries, ColumnRange{1, 1}); }

TEST(WorkBound, AListOfTheMostColumnsAChartDrawsIsRead) {
  Table table;
  CsvError error;
  ASSERT_TRUE(ParseCsv(Rows(3, "1,2\n"), Repeated(kKeptColumns), table, error)) << error.message;
  EXPECT_EQ(table.rows, 3u);
  EXPECT_EQ(table.cols, kKeptColumns);
}

// 100,000 rows with a list of 10,000 entries once cost rows x entries cell reads.
TEST(WorkBound, ALongerListIsRefusedBeforeARowIsRead) {
  const std::string text = Rows(100'000, "1\n");
  Table table;
  table.rows = 99;  // a table left from before is cleared
  CsvError error;
  ASSERT_FALSE(ParseCsv(text, Repeated(10'000), table, error));
  EXPECT_EQ(error.message, "the column list has 10000 entries; no chart draws more than 10 columns");
  EXPECT_EQ(error.line, 0u);
  EXPECT_EQ(table.rows, 0u);
  EXPECT_TRUE(table.values.empty());
  EXPECT_FALSE(ParseCsv(text, Repeated(kKeptColumns + 1), table, error));
  EXPECT_EQ(table.rows, 0u);
}

TEST(WorkBound, TheCommandRefusesALongListBeforeOpeningItsInput) {
  std::string list = "1";
  for (int i = 1; i < 10'000; ++i) list += ",1";
  // The input does not exist: had it been opened, that would be the error.
  const testing_support::Outcome run = RunInProcess({"--columns", list, "/nonexistent/table.csv", "-o", "/nonexistent/x.bmp"});
  EXPECT_EQ(run.status, kExitUsage);
  EXPECT_EQ(run.err,
            "plotvane: error: option '--columns': the column list has 10000 entries; no chart draws more than 10 "
            "columns\nTry 'plotvane --help' for more information.\n");
}

TEST(WorkBound, SetOptionCallersGetTheSameRefusalFromCheckOptions) {
  Options options;
  std::string list = "2";
  for (int i = 1; i < 11; ++i) list += ",2";
  ASSERT_EQ(SetOption(options, "columns", list, "columns"), std::nullopt);
  EXPECT_EQ(CheckOptions(options, "columns"),
            "option 'columns': the column list has 11 entries; no chart draws more than 10 columns");
}

// The reader stops at the row whose values pass the limit: the rows after it are not
// read (a cell that is no number there would otherwise be the error).
TEST(WorkBound, ATableOfTooManyValuesStopsAtTheRowThatPassesTheLimit) {
  const std::string text = "1,2\n3,4\n5,6\nnot,numbers\n";
  Table table;
  CsvError error;
  ASSERT_FALSE(ParseCsv(text, {}, table, error, 5));
  EXPECT_EQ(error.message, "the table holds more than 5 values to draw (rows x columns drawn)");
  EXPECT_EQ(error.line, 3u);
  ASSERT_TRUE(ParseCsv(text.substr(0, 12), {}, table, error, 6)) << error.message;
  EXPECT_EQ(table.values.size(), 6u);
}

// Only the columns drawn count: a wide table keeps ten of them a row.
TEST(WorkBound, TheLimitCountsTheColumnsKeptNotTheColumnsRead) {
  std::string row = "1";
  for (int i = 1; i < 50; ++i) row += ",1";
  Table table;
  CsvError error;
  EXPECT_TRUE(ParseCsv(Rows(2, row + "\n"), {}, table, error, 20)) << error.message;
  EXPECT_FALSE(ParseCsv(Rows(3, row + "\n"), {}, table, error, 20));
}

// ---- A table in memory goes through the same selection as a CSV table. ----

TEST(SelectColumns, KeepsWhatParseCsvKeepsOfTheSameTable) {
  const double values[] = {1, 2, 3, 4, std::nan(""), 6, 7, 8, 9, 10, 11, 12};
  for (const ColumnSelection& selection :
       {ColumnSelection{}, ColumnSelection{{3, 3}, {1, 2}}, ColumnSelection{{2, 0}}, ColumnSelection{{4, 4}, {4, 4}}}) {
    Table memory;
    std::string error;
    ASSERT_TRUE(SelectColumns(values, 3, 4, selection, memory, error)) << error;
    Table csv;
    CsvError csvError;
    ASSERT_TRUE(ParseCsv("1,2,3,4\nNaN,6,7,8\n9,10,11,12\n", selection, csv, csvError)) << csvError.message;
    EXPECT_EQ(memory.rows, csv.rows);
    EXPECT_EQ(memory.cols, csv.cols);
    EXPECT_EQ(memory.values, csv.values);
  }
}

TEST(SelectColumns, AWideTableKeepsTheColumnsAChartDraws) {
  std::vector<double> values(2 * 30);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i);
  Table table;
  std::string error;
  ASSERT_TRUE(SelectColumns(values.data(), 2, 30, {}, table, error)) << error;
  EXPECT_EQ(table.cols, 30u);
  ASSERT_EQ(table.values.size(), 2 * kKeptColumns);
  EXPECT_EQ(table.values[kKeptColumns], 30.0);
}

struct SelectRefusal {
  const char* name;
  std::size_t cols;
  ColumnSelection selection;
  std::size_t maxValues;
  std::string message;
};

class SelectRefuses : public testing::TestWithParam<SelectRefusal> {};

TEST_P(SelectRefuses, WithTheCallersNameForTheList) {
  const SelectRefusal& c = GetParam();
  const std::vector<double> values(4 * c.cols, 1.0);
  Table table;
  std::string error;
  EXPECT_FALSE(SelectColumns(values.data(), 4, c.cols, c.selection, table, error, "columns", c.maxValues));
  EXPECT_EQ(error, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    WorkBound, SelectRefuses,
    testing::Values(SelectRefusal{"ColumnPastTheTable", 2, {{3, 3}}, kMaxTableValues,
                                  "no column 3 (columns): the table has 2 columns"},
                    SelectRefusal{"OpenRangePastTheTable", 2, {{3, 0}}, kMaxTableValues,
                                  "no column from 3 on (columns): the table has 2 columns"},
                    SelectRefusal{"ALongList", 2, ColumnSelection(11, ColumnRange{1, 1}), kMaxTableValues,
                                  "the column list has 11 entries; no chart draws more than 10 columns"},
                    SelectRefusal{"TooManyValues", 2, {}, 7,
                                  "the table holds more than 7 values to draw (rows x columns drawn)"},
                    SelectRefusal{"NoColumns", 0, {}, kMaxTableValues,
                                  "the table's rows hold no values: a row needs at least one"}),
    testing_support::CaseName());

}  // namespace
}  // namespace plotvane::cli
