// SPDX-License-Identifier: MIT
// The CSV reader of the plotvane command: a table of numbers, one row per category and
// one column per series.
//
// What it accepts:
//   - separators: comma, semicolon or tab, detected from the first rows (the one that
//     splits them into an equal number of cells wins; tab before semicolon before comma);
//   - a first row that holds no number at all is a header and is skipped;
//   - quoted cells ("a, b", "say ""hi"""), which may also span lines;
//   - LF, CRLF or CR line ends, and a UTF-8 byte-order mark;
//   - spaces around a cell; a leading '+'; in a semicolon file a decimal comma (1,5);
//   - missing values: an empty cell, -, NA, N/A, #N/A or NaN (any letter case);
//   - rows of different lengths: the table is as wide as its longest row and shorter
//     rows are padded with missing values;
//   - lines holding nothing but spaces are skipped wherever they are.
// Anything else in a cell is an error that names its line and column.
//
// Only the first ten columns read are kept (the most any chart draws): the table costs
// memory in proportion to its rows, however wide its rows or its column selection.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plotvane::cli {

// The most series a chart draws (a stacked chart's ten): no picture depends on the
// values of later columns, so they are checked but not kept.
inline constexpr std::size_t kKeptColumns = 10;

// The most values a table may hold to draw (rows x the columns drawn): a table past
// it is refused at the row that passes it, before more of it is read or any drawn.
inline constexpr std::size_t kMaxTableValues = 100'000'000;

// The one table of every way in: read from CSV (ParseCsv) or selected from a table in
// memory (SelectColumns).
struct Table {
  std::vector<double> values;  // rows x KeptCols(), row by row; gaps hold the missing value
  std::size_t rows = 0;
  std::size_t cols = 0;  // the columns read, kept or not: the table's width in messages
  char separator = ',';
  bool hasHeader = false;
  std::size_t paddedRows = 0;  // rows that were shorter than the longest one

  std::size_t KeptCols() const { return std::min(cols, kKeptColumns); }
};

// Columns to read as series, 1-based, in this order: each range holds first to last;
// a last of 0 runs to the end of each row (only the final range may). Empty: every
// column. A range past a row's end costs nothing: its columns there are counted, not
// walked.
struct ColumnRange {
  std::size_t first = 1;
  std::size_t last = 0;
  friend bool operator==(const ColumnRange&, const ColumnRange&) = default;
};
using ColumnSelection = std::vector<ColumnRange>;

// Each entry of a column list walks every row again, so a list longer than any chart
// draws (kKeptColumns entries) would cost rows x its length and draw nothing more: the
// refusal, or nothing when the list is short enough. A range is one entry however
// wide: the cells it walks are the row's own.
std::optional<std::string> CheckColumnListLength(const ColumnSelection& columns);

struct CsvError {
  std::size_t line = 0;    // 1-based line of the input; 0 when about the whole input
  std::size_t column = 0;  // 1-based cell number within its row
  std::string message;
  bool inLabelColumn = false;  // a text first cell in a row that otherwise holds numbers
};

// Parses a whole CSV text into `table`. On failure returns false with `error` set
// and leaves `table` unspecified. Allocates only the table itself: cells are parsed
// in place.
bool ParseCsv(std::string_view text, Table& table, CsvError& error);
// Only the selected columns are read, in the selection's order; the others may hold
// anything and are not parsed. The header rule looks at the selected cells only.
// A selection CheckColumnListLength refuses is refused before anything is read, and
// a table of more than `maxValues` values to keep at the row that passes it.
// `columnsName` is the column list's option as the caller names it in messages.
bool ParseCsv(std::string_view text, const ColumnSelection& columns, Table& table, CsvError& error,
              std::size_t maxValues = kMaxTableValues, std::string_view columnsName = "--columns");

// The table a caller holds in memory, rows x cols values row by row (NaN or the
// library's missing value leave a value out), cut to `columns` as ParseCsv cuts a
// CSV table: the same Table, the same refusals (a list CheckColumnListLength refuses,
// a selected column past the table's width, more than `maxValues` values to keep), with `error` set and `table` unspecified on failure. `columnsName`
// is the column list's option as the caller names it in messages.
bool SelectColumns(const double* values, std::size_t rows, std::size_t cols, const ColumnSelection& columns,
                   Table& table, std::string& error, std::string_view columnsName = "--columns",
                   std::size_t maxValues = kMaxTableValues);

// The separator ParseCsv would choose for `text`.
char DetectSeparator(std::string_view text);

// `text` cut to a readable length, shown as PrintableText shows it, for error messages.
std::string Printable(std::string_view text);
// The whole of `text` with what a terminal could act on shown as '?': control bytes,
// bytes past ASCII that are no valid UTF-8, and the C1 controls and invisible format
// marks written in UTF-8 (each shown as one '?'). Other UTF-8 characters show as
// themselves. As Printable shows them; for file names and messages.
std::string PrintableText(std::string_view text);

}  // namespace plotvane::cli
