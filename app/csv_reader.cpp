// SPDX-License-Identifier: MIT
#include "csv_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "text/text_encoding.h"
#include "plotvane/plotvane.h"

namespace plotvane::cli {
namespace {

constexpr double kMissingValue = PLOTVANE_MISSING_VALUE;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kDetectionRows = 20;
// The most characters of a cell that a message shows.
constexpr std::size_t kShownLength = 40;

struct Cell {
  std::string_view text;  // without the surrounding quotes and outer blanks
  bool quoted = false;
  bool escapedQuote = false;
  std::size_t line = 0;
};

enum class CellKind { kNumber, kMissing, kText, kOutOfRange };

bool IsBlank(char c, char separator) { return c == ' ' || (c == '\t' && separator != '\t'); }

std::string_view Trim(std::string_view s, char separator) {
  while (!s.empty() && IsBlank(s.front(), separator)) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back(), separator)) s.remove_suffix(1);
  return s;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x) == y;
         });
}

bool IsMissingSpelling(std::string_view s) {
  for (std::string_view spelling : {"-", "na", "n/a", "#n/a", "nan"}) {
    if (EqualsIgnoringCase(s, spelling)) return true;
  }
  return false;
}

// from_chars over the whole of `s`; it alone decides what a number looks like, except
// that the text must start like a number so that "inf" and "nan" are not numbers.
CellKind ParseNumber(std::string_view s, double& value) {
  if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
  std::string_view digits = s;
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty() || !((digits.front() >= '0' && digits.front() <= '9') || digits.front() == '.')) {
    return CellKind::kText;
  }
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, value, std::chars_format::general);
  if (ptr != end) return CellKind::kText;
  if (ec == std::errc::result_out_of_range) {
    // Too small for a double reads as the nearest one (0 or a subnormal), as strtod
    // gives it; only too large is out of range.
    const std::string copy(s);
    const double nearest = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(nearest)) return CellKind::kOutOfRange;
    value = nearest;
    return CellKind::kNumber;
  }
  if (ec != std::errc()) return CellKind::kText;
  return CellKind::kNumber;
}

CellKind Classify(const Cell& cell, char separator, double& value) {
  std::string_view s = Trim(cell.text, separator);
  if (s.empty()) return CellKind::kMissing;
  if (!cell.escapedQuote) {
    CellKind kind = ParseNumber(s, value);
    if (kind != CellKind::kText) return kind;
    // A decimal comma, only where the comma cannot be the separator.
    if (separator == ';' && s.size() < 64 && s.find(',') != std::string_view::npos &&
        s.find('.') == std::string_view::npos) {
      std::array<char, 64> buffer{};
      std::replace_copy(s.begin(), s.end(), buffer.begin(), ',', '.');
      kind = ParseNumber(std::string_view(buffer.data(), s.size()), value);
      if (kind != CellKind::kText) return kind;
    }
  }
  return IsMissingSpelling(s) ? CellKind::kMissing : CellKind::kText;
}

// Splits the input into records of cells, one record at a time, without copying.
class Scanner {
 public:
  Scanner(std::string_view text, char separator) : text_(text), separator_(separator) {}

  // Reads the next record into `cells`; false at the end of the input or on an error
  // (then `error.message` is set).
  bool NextRecord(std::vector<Cell>& cells, CsvError& error) {
    cells.clear();
    if (pos_ >= text_.size()) return false;
    for (;;) {
      Cell cell;
      cell.line = line_;
      SkipBlanks();
      if (pos_ < text_.size() && text_[pos_] == '"') {
        if (!ReadQuoted(cell, cells.size() + 1, error)) return false;
      } else {
        std::size_t start = pos_;
        while (pos_ < text_.size() && !IsCellEnd(text_[pos_])) ++pos_;
        cell.text = Trim(text_.substr(start, pos_ - start), separator_);
      }
      cells.push_back(cell);
      if (pos_ < text_.size() && text_[pos_] == separator_) {
        ++pos_;
        continue;
      }
      EndLine();
      return true;
    }
  }

  std::size_t line() const { return line_; }

 private:
  bool IsCellEnd(char c) const { return c == separator_ || c == '\n' || c == '\r'; }

  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_], separator_)) ++pos_;
  }

  void EndLine() {
    if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    ++line_;
  }

  void CountLines(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))) ++line_;
    }
  }

  bool ReadQuoted(Cell& cell, std::size_t column, CsvError& error) {
    cell.quoted = true;
    std::size_t start = ++pos_;
    for (;;) {
      std::size_t quote = text_.find('"', pos_);
      if (quote == std::string_view::npos) {
        error = {cell.line, column, "the quoted cell is not closed", false};
        return false;
      }
      if (quote + 1 < text_.size() && text_[quote + 1] == '"') {
        cell.escapedQuote = true;
        pos_ = quote + 2;
        continue;
      }
      cell.text = text_.substr(start, quote - start);
      CountLines(cell.text);
      pos_ = quote + 1;
      break;
    }
    SkipBlanks();
    if (pos_ < text_.size() && !IsCellEnd(text_[pos_])) {
      error = {line_, column, "unexpected text after the closing quote", false};
      return false;
    }
    return true;
  }

  std::string_view text_;
  char separator_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
};

std::string_view WithoutByteOrderMark(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  return text;
}

// A line of nothing but blanks; a lone "" is an empty cell, not a blank line.
bool IsBlankRecord(const std::vector<Cell>& cells) {
  return cells.size() == 1 && cells[0].text.empty() && !cells[0].quoted;
}

// The cell as the user wrote it, for a message: doubled quotes read as one. Only as
// much is collapsed as a message shows, in one pass, however long the cell.
std::string Quoted(const Cell& cell, char separator) {
  const std::string_view text = Trim(cell.text, separator);
  std::string shown;
  for (std::size_t i = 0; i < text.size() && shown.size() <= kShownLength; ++i) {
    shown += text[i];
    if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') ++i;
  }
  return "'" + Printable(shown) + "'";
}

// Whether a cell that is no number looks like a row split by some other separator.
bool LooksSplitOtherwise(const std::vector<Cell>& cells) {
  if (cells.size() != 1) return false;
  return cells[0].text.find_first_of("| ") != std::string_view::npos;
}

}  // namespace

namespace {

// Characters that move or hide what a terminal shows without being control bytes:
// the C1 controls written as UTF-8, and the invisible format and direction marks.
bool ActsOnTheTerminal(char32_t character) {
  return character < 0xA0 || (character >= 0x200B && character <= 0x200F) ||
         (character >= 0x2028 && character <= 0x202E) || (character >= 0x2060 && character <= 0x206F) ||
         character == 0xFEFF;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += text[at++];
      continue;
    }
    // A valid UTF-8 character past ASCII shows as itself; a lone byte past ASCII
    // could be read by a terminal as a control (0x9B is CSI), so it shows as '?'.
    char32_t character = 0;
    const std::size_t length = byte >= 0x80 ? Utf8Sequence(text, at, &character) : 0;
    if (length > 1) {
      if (ActsOnTheTerminal(character)) {
        out += '?';
      } else {
        out.append(text.substr(at, length));
      }
      at += length;
    } else {
      out += '?';
      ++at;
    }
  }
  return out;
}

std::string Printable(std::string_view text) {
  std::string out = PrintableText(text.substr(0, kShownLength));
  if (text.size() > kShownLength) out += "...";
  return out;
}

char DetectSeparator(std::string_view text) {
  text = WithoutByteOrderMark(text);
  constexpr std::array<char, 3> kCandidates = {'\t', ';', ','};
  // Cells per record for each candidate over the first records, quotes respected.
  std::array<std::size_t, 3> firstCount{};
  std::array<bool, 3> consistent = {true, true, true};
  std::array<std::size_t, 3> count{};
  std::size_t records = 0;
  bool inQuotes = false;
  bool recordHasText = false;
  auto finishRecord = [&] {
    if (!recordHasText) return;
    for (std::size_t k = 0; k < kCandidates.size(); ++k) {
      if (records == 0) {
        firstCount[k] = count[k];
      } else if (count[k] != firstCount[k]) {
        consistent[k] = false;
      }
      count[k] = 0;
    }
    ++records;
    recordHasText = false;
  };
  for (std::size_t i = 0; i < text.size() && records < kDetectionRows; ++i) {
    char c = text[i];
    if (c == '"') inQuotes = !inQuotes;
    if (inQuotes) {
      recordHasText = true;
      continue;
    }
    if (c == '\n' || c == '\r') {
      finishRecord();
      continue;
    }
    if (c != ' ') recordHasText = true;
    for (std::size_t k = 0; k < kCandidates.size(); ++k) {
      if (c == kCandidates[k]) ++count[k];
    }
  }
  if (records < kDetectionRows) finishRecord();
  for (std::size_t k = 0; k < kCandidates.size(); ++k) {
    if (records > 0 && consistent[k] && firstCount[k] > 0) return kCandidates[k];
  }
  // No candidate splits the rows evenly: take the one that splits the first row most.
  std::size_t best = kCandidates.size() - 1;
  for (std::size_t k = 0; k < kCandidates.size(); ++k) {
    if (firstCount[k] > firstCount[best]) best = k;
  }
  return kCandidates[best];
}

namespace {

// The cells of a row that the selection reads, in its order: `Count` of them, of
// which those past the row's end are missing. Only the cells present are walked, each
// with its place among the selected cells and its 1-based column number, so that a
// range far past the row's end costs no more than one that ends with it. The one
// column selection of every table: a CSV record's cells, or a row of values in memory.
template <typename Row>
class Picked {
 public:
  Picked(const Row& cells, const ColumnSelection& selection) : cells_(cells), selection_(selection) {}

  // Saturates: only a selection that is refused at the end (a column no row reaches)
  // could count past the largest size.
  std::size_t Count() const {
    if (selection_.empty()) return cells_.size();
    std::size_t count = 0;
    for (const ColumnRange& range : selection_) count = AddSaturating(count, RangeCount(range));
    return count;
  }

  // Whether some selected column lies past the record's end.
  bool Cut() const {
    return std::any_of(selection_.begin(), selection_.end(),
                       [&](const ColumnRange& range) { return range.last > cells_.size(); });
  }

  // Calls visit(place, column, cell) for each present cell in order, until it returns
  // false; false when it did.
  template <typename Visit>
  bool Walk(Visit&& visit) const {
    const std::size_t end = cells_.size();
    if (selection_.empty()) return WalkColumns(0, 1, end, visit);
    std::size_t place = 0;
    for (const ColumnRange& range : selection_) {
      if (!WalkColumns(place, range.first, range.last != 0 ? std::min(range.last, end) : end, visit)) return false;
      place = AddSaturating(place, RangeCount(range));
    }
    return true;
  }

 private:
  static std::size_t AddSaturating(std::size_t a, std::size_t b) {
    return b > std::numeric_limits<std::size_t>::max() - a ? std::numeric_limits<std::size_t>::max() : a + b;
  }

  // The cells a range selects from this record, present or not.
  std::size_t RangeCount(const ColumnRange& range) const {
    if (range.last != 0) return range.last - range.first + 1;
    return cells_.size() >= range.first ? cells_.size() - range.first + 1 : 0;
  }

  template <typename Visit>
  bool WalkColumns(std::size_t place, std::size_t first, std::size_t last, Visit& visit) const {
    for (std::size_t column = first; column <= last; ++column, place = AddSaturating(place, 1)) {
      if (!visit(place, column, cells_[column - 1])) return false;
    }
    return true;
  }

  const Row& cells_;
  const ColumnSelection& selection_;
};

std::string TooManyValues(std::size_t maxValues) {
  return "the table holds more than " + std::to_string(maxValues) + " values to draw (rows x columns drawn)";
}

// A selected column that no row reaches: the refusal, naming the list as `listName`
// and the table's width as `width` says it, or nothing.
std::optional<std::string> SelectionPastTheTable(const ColumnSelection& selection, std::size_t widest,
                                                 std::string_view listName, const std::string& width) {
  for (const ColumnRange& range : selection) {
    const std::size_t needed = range.last == 0 ? range.first : range.last;
    if (needed > widest) {
      return (range.last == 0 ? "no column from " + std::to_string(range.first) + " on"
                              : "no column " + std::to_string(needed)) +
             " (" + std::string(listName) + "): " + width;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckColumnListLength(const ColumnSelection& columns) {
  if (columns.size() <= kKeptColumns) return std::nullopt;
  return "the column list has " + std::to_string(columns.size()) + " entries; no chart draws more than " +
         std::to_string(kKeptColumns) + " columns";
}

bool ParseCsv(std::string_view text, Table& table, CsvError& error) { return ParseCsv(text, {}, table, error); }

bool ParseCsv(std::string_view text, const ColumnSelection& selection, Table& table, CsvError& error,
              std::size_t maxValues, std::string_view columnsName) {
  text = WithoutByteOrderMark(text);
  table = Table{};
  error = CsvError{};
  // Each entry of the list walks every row again: a list longer than any chart draws
  // would cost rows x its length for nothing.
  if (std::optional<std::string> refused = CheckColumnListLength(selection)) {
    error = {0, 0, std::move(*refused), false};
    return false;
  }
  table.separator = DetectSeparator(text);
  Scanner scanner(text, table.separator);

  // Row lengths (the cells selected, present or not) are kept only once a row differs
  // from the first one, and which rows lack a selected column only once one does. Each
  // row keeps the values of its first kKeptColumns cells.
  std::vector<std::size_t> lengths;
  std::vector<bool> cutRows;
  std::vector<Cell> cells;
  std::size_t widest = 0;
  bool first = true;
  while (scanner.NextRecord(cells, error)) {
    if (IsBlankRecord(cells)) continue;
    const Picked<std::vector<Cell>> picked(cells, selection);
    if (first) {
      first = false;
      bool anyNumber = false;
      bool anyText = false;
      picked.Walk([&](std::size_t, std::size_t, const Cell& cell) {
        double value = 0.0;
        const CellKind kind = Classify(cell, table.separator, value);
        anyNumber = anyNumber || kind == CellKind::kNumber || kind == CellKind::kOutOfRange;
        anyText = anyText || kind == CellKind::kText;
        return true;
      });
      if (!anyNumber && anyText) {
        table.hasHeader = true;
        continue;
      }
    }
    // Data rows only: a column that just the header reaches holds no values.
    widest = std::max(widest, cells.size());
    const std::size_t length = picked.Count();
    const std::size_t kept = std::min(length, kKeptColumns);
    const std::size_t rowStart = table.values.size();
    if (kept > maxValues - std::min(maxValues, rowStart)) {
      error = {cells.empty() ? 0 : cells.front().line, 0, TooManyValues(maxValues), false};
      return false;
    }
    table.values.resize(rowStart + kept, kMissingValue);
    const bool read = picked.Walk([&](std::size_t place, std::size_t column, const Cell& cell) {
      double value = kMissingValue;
      switch (Classify(cell, table.separator, value)) {
        case CellKind::kNumber:
          break;
        case CellKind::kMissing:
          value = kMissingValue;
          break;
        case CellKind::kOutOfRange:
          error = {cell.line, column, Quoted(cell, table.separator) + " is out of range", false};
          return false;
        case CellKind::kText: {
          // A text first cell before numbers only: a column of names.
          const bool restAreNumbers = length > 1 && picked.Walk([&](std::size_t other, std::size_t, const Cell& rest) {
            double ignored = 0.0;
            return other == 0 || Classify(rest, table.separator, ignored) != CellKind::kText;
          });
          error = {cell.line, column, Quoted(cell, table.separator) + " is not a number", place == 0 && restAreNumbers};
          if (LooksSplitOtherwise(cells)) error.message += " (cells are separated by commas, semicolons or tabs)";
          return false;
        }
      }
      if (place < kept) table.values[rowStart + place] = value;
      return true;
    });
    if (!read) return false;
    const bool cut = picked.Cut();
    if (table.rows == 0) table.cols = length;
    if (lengths.empty() && length != table.cols) lengths.assign(table.rows, table.cols);
    if (!lengths.empty()) lengths.push_back(length);
    if (cutRows.empty() && cut) cutRows.assign(table.rows, false);
    if (!cutRows.empty()) cutRows.push_back(cut);
    ++table.rows;
  }
  if (!error.message.empty()) return false;
  if (table.rows == 0) {
    error = {0, 0, table.hasHeader ? "no data rows after the header" : "no data rows", false};
    return false;
  }
  if (std::optional<std::string> past = SelectionPastTheTable(
          selection, widest, columnsName,
          "the widest row has " + std::to_string(widest) + (widest == 1 ? " cell" : " cells"))) {
    error = {0, 0, std::move(*past), false};
    return false;
  }
  if (!lengths.empty()) {
    table.cols = *std::max_element(lengths.begin(), lengths.end());
    const std::size_t kept = table.KeptCols();
    std::vector<double> padded(table.rows * kept, kMissingValue);
    std::size_t from = 0;
    for (std::size_t r = 0; r < table.rows; ++r) {
      const std::size_t rowKept = std::min(lengths[r], kKeptColumns);
      std::copy_n(table.values.begin() + static_cast<std::ptrdiff_t>(from), rowKept,
                  padded.begin() + static_cast<std::ptrdiff_t>(r * kept));
      from += rowKept;
    }
    table.values = std::move(padded);
  }
  for (std::size_t r = 0; r < table.rows; ++r) {
    const bool shorter = !lengths.empty() && lengths[r] < table.cols;
    const bool cut = !cutRows.empty() && cutRows[r];
    if (shorter || cut) ++table.paddedRows;
  }
  return true;
}

bool SelectColumns(const double* values, std::size_t rows, std::size_t cols, const ColumnSelection& selection,
                   Table& table, std::string& error, std::string_view columnsName, std::size_t maxValues) {
  table = Table{};
  if (std::optional<std::string> refused = CheckColumnListLength(selection)) {
    error = std::move(*refused);
    return false;
  }
  // A table of no rows is a chart of no categories, as the library draws one; a row
  // of no values is no table.
  if (cols == 0) {
    error = "the table's rows hold no values: a row needs at least one";
    return false;
  }
  if (std::optional<std::string> past = SelectionPastTheTable(
          selection, cols, columnsName, "the table has " + std::to_string(cols) + (cols == 1 ? " column" : " columns"))) {
    error = std::move(*past);
    return false;
  }
  table.rows = rows;
  table.cols = Picked<std::span<const double>>(std::span(values, cols), selection).Count();
  const std::size_t kept = table.KeptCols();
  if (rows > maxValues / kept) {
    error = TooManyValues(maxValues);
    return false;
  }
  table.values.assign(rows * kept, kMissingValue);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::span<const double> row(values + r * cols, cols);
    double* out = table.values.data() + r * kept;
    Picked<std::span<const double>>(row, selection).Walk([&](std::size_t place, std::size_t, double value) {
      if (place < kept) out[place] = std::isnan(value) ? kMissingValue : value;
      return place + 1 < kept;
    });
  }
  return true;
}

}  // namespace plotvane::cli
