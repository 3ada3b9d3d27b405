// SPDX-License-Identifier: MIT
// Fuzz target: the plotvane command's input, its command line and its CSV reader.
//
// Input, in order:
//   argsLength  2 bytes  little-endian, the low 12 bits: how many of the next bytes
//                        are the command line
//   arguments   that many bytes, split at each zero byte into the arguments
//   table       the rest: the CSV text, any bytes (zero bytes included)
//
// Checks: the command line is parsed the same way twice and a refusal says why; an
// accepted column selection is well formed. The table is read with that selection
// (or none), and a table read is complete: the values of its kept columns (at most ten)
// in every row, each a number or the missing value, no more rows than bytes. Read with no selection and with the selection "1-" (every column),
// it gives the same table or the same error. A table read is turned into the
// library's arguments when the options were accepted: one value past the rows and
// one colour per series after the background.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart_request.h"
#include "csv_reader.h"
#include "fuzz_support.h"
#include "options.h"
#include "plotvane/plotvane.h"

namespace plotvane::fuzz {
namespace {

using cli::ColumnSelection;
using cli::CsvError;
using cli::Table;

// Large enough for long cells and many rows, small enough to stay fast.
constexpr std::size_t kMaxRequestValues = 1 << 16;

std::vector<std::string> SplitArguments(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> args(1);
  for (const std::uint8_t b : bytes) {
    if (b == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(b));
    }
  }
  if (args.back().empty()) args.pop_back();
  return args;
}

void CheckSelection(const ColumnSelection& columns) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    Require(columns[i].first >= 1, "columns count from 1");
    Require(columns[i].last == 0 || columns[i].last >= columns[i].first, "a range runs forwards");
    Require(columns[i].last != 0 || i + 1 == columns.size(), "an open range comes last");
  }
}

void CheckTable(const Table& table, std::string_view text) {
  Require(table.rows >= 1 && table.cols >= 1, "a table read has a row and a column");
  Require(table.values.size() == table.rows * table.KeptCols(), "a table holds the values of its kept columns");
  Require(table.paddedRows <= table.rows, "no more padded rows than rows");
  // Every row takes a byte of the text at least: however wide the rows or the column
  // selection, the table grows with its text only.
  Require(table.rows <= text.size(), "no more rows than bytes");
  for (const double v : table.values) {
    Require(std::isfinite(v), "every value is a number or the missing value");
  }
}

void CheckError(const CsvError& error) {
  Require(!error.message.empty(), "a refused table says why");
  Require(error.line == 0 || error.column >= 1, "a place has a column");
}

bool SameTable(const Table& a, const Table& b) {
  return a.rows == b.rows && a.cols == b.cols && a.hasHeader == b.hasHeader && a.paddedRows == b.paddedRows &&
         a.separator == b.separator && a.values == b.values;
}

}  // namespace
}  // namespace plotvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace plotvane;
  using namespace plotvane::fuzz;
  FuzzInput in(bytes, size);
  const std::size_t argsLength = in.U16() & 0x0FFF;
  const std::vector<std::string> args = SplitArguments(in.Bytes(argsLength));
  const std::span<const std::uint8_t> rest = in.Rest();
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());

  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  const cli::ParsedCommandLine parsed = cli::ParseCommandLine(argv);
  const cli::ParsedCommandLine again = cli::ParseCommandLine(argv);
  Require(parsed.action == again.action && parsed.options == again.options && parsed.error == again.error,
          "the command line parses the same way twice");
  if (parsed.action == cli::Action::kUsageError) Require(!parsed.error.empty(), "a refusal says why");
  const bool run = parsed.action == cli::Action::kRun;
  if (run) CheckSelection(parsed.options.columns);

  Table table;
  CsvError error;
  const bool read = cli::ParseCsv(text, run ? parsed.options.columns : ColumnSelection{}, table, error);
  if (read) {
    CheckTable(table, text);
  } else {
    CheckError(error);
  }

  Table every;
  CsvError everyError;
  const bool readEvery = cli::ParseCsv(text, ColumnSelection{{1, 0}}, every, everyError);
  Table plain;
  CsvError plainError;
  const bool readPlain = cli::ParseCsv(text, plain, plainError);
  Require(readEvery == readPlain, "the selection 1- reads what no selection reads");
  if (readPlain) {
    Require(SameTable(every, plain), "the selection 1- gives the table no selection gives");
  } else {
    Require(everyError.message == plainError.message && everyError.line == plainError.line &&
                everyError.column == plainError.column,
            "the selection 1- fails as no selection fails");
  }

  if (run && read && table.values.size() <= kMaxRequestValues) {
    const std::size_t rows = table.rows;
    const std::size_t cols = table.KeptCols();
    cli::ChartRequest request;
    std::string why;
    if (cli::BuildChartRequest(parsed.options, std::move(table), request, why)) {
      Require(request.data.size() == rows * cols + 1, "one value past the rows");
      Require(request.data.back() == PLOTVANE_MISSING_VALUE, "the value past the rows is missing");
      Require(request.colors.size() >= cols + 1 && request.colors.size() >= 4, "a colour for every series");
      Require(request.grid.rows == static_cast<std::int32_t>(rows) && request.grid.cols == static_cast<std::int32_t>(cols),
              "the shape is the table's");
      Require(request.chart.labelStep >= 1, "a label stride of at least 1");
    } else {
      Require(!why.empty(), "a refused request says why");
    }
  }
  return 0;
}
