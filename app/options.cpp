// SPDX-License-Identifier: MIT
#include "options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <system_error>
#include <type_traits>

#include "plotvane_version.h"

namespace plotvane::cli {
namespace {

// Turns command-line words, or single name and value pairs, into an Options value, and writes the
// help from the same data. kOptionTable is the centre: Parser::Run and SetOption look an option up
// there, Apply converts and stores its value, and the help, the documentation list and the
// spelling suggestions are generated from its rows. Functions that set or check options return a
// message when they refuse and nullopt when they succeed. SetOption does not run CheckOptions, so
// code that sets options one at a time has to call it afterwards.
constexpr std::uint32_t kLastSystemColor = 30;

// Changes only the ASCII letters A to Z, so the result does not depend on the locale, and other
// bytes, such as those of UTF-8 text, pass through unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The whole text must be the number. from_chars stops at the first character it cannot use, so
// "12px" is caught by ptr != end, and a number too large for Int is caught by ec. Spaces are not
// skipped, and a base 16 number must come without its 0x.
template <typename Int>
std::optional<Int> ParseWhole(std::string_view s, int base = 10) {
  Int value{};
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, value, base);
  if (s.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Callers strip the leading # or 0x first. The number of digits is not checked here, so a caller
// that needs exactly three or six has to look at the length itself.
std::optional<std::uint32_t> ParseHexDigits(std::string_view s) {
  if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
  return ParseWhole<std::uint32_t>(s, 16);
}

// Counts the insertions, deletions and replacements that turn one word into the other, keeping a
// single row of the usual table: after round i, row[j] is the distance between the first i
// characters of a and the first j of b. "colr" and "colors" are 2 apart.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The value up and to the left, saved because row[j - 1] has been overwritten by the time
    // column j needs it.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Used both as the accepted values of --background and inside ColorDescription, so the wording has
// to read well in the middle of a sentence.
constexpr std::string_view kColorForms =
    "#RRGGBB, #RGB, a CSS colour name (such as red, navy or rebeccapurple), amber, or an OLE colour number "
    "in decimal or 0x hex (0x00BBGGRR, or a system colour 0x80000000 to 0x8000001E)";

using S = OptionSection;
using K = OptionKind;
using C = OptionScope;
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kIntMin = std::numeric_limits<std::int32_t>::min();

// A row alone does not make an option work: Apply needs a branch for its name, or the value is
// accepted and nothing is stored. The two numbers are the bounds that Apply's `whole` enforces,
// and the text after them completes "expects ..." in a refusal. The defaults are prose for the
// help and set nothing here. Within a section, the help lists rows in the order they stand in.
constexpr OptionSpec kOptionTable[] = {
    {"columns", 0, "LIST", S::kInput, K::kColumnList, C::kChart, 0, 0, "",
     "1-based numbers and ranges such as 2,4 or 2-5 or 3- (to the end), at most 10 of them; the other columns "
     "may hold anything (names, dates)",
     "every column", "read only these columns as series, in this order"},
    {"type", 't', "TYPE", S::kChart, K::kChoice, C::kChart, 0, 0, "overlap, side, stacked or 0-2",
     "overlap (0), two overlapping bar series and a line (columns 1-3); side or side-by-side (1), two bar "
     "series side by side (columns 1-2); stacked (2), the running sums of up to ten columns stacked",
     "overlap", "the chart"},
    {"title", 0, "TEXT", S::kChart, K::kText, C::kChart, 0, 0, "", "text", "none", "the chart's title"},
    {"x-title", 0, "TEXT", S::kChart, K::kText, C::kChart, 0, 0, "", "text", "none", "the category axis' title"},
    {"y-title", 0, "TEXT", S::kChart, K::kText, C::kChart, 0, 0, "", "text", "none", "the value axis' title"},
    {"size", 's', "WxH", S::kChart, K::kSize, C::kChart, 1, kIntMax, "WIDTHxHEIGHT in pixels, such as 640x480",
     "WIDTHxHEIGHT in pixels, such as 640x480", "640x480", "the picture's size, raised to at least 200x100"},
    {"label-step", 0, "N", S::kChart, K::kWhole, C::kChart, 1, kIntMax, "a whole number of at least 1",
     "a whole number of at least 1", "as many labels as fit, from the data", "label every Nth category"},
    {"label-base", 0, "N", S::kChart, K::kWhole, C::kChart, kIntMin, kIntMax, "a whole number", "a whole number",
     "1", "the number printed under the first category"},
    {"grid", 0, "N", S::kChart, K::kWhole, C::kChart, 0, 100, "a whole number from 0 to 100",
     "a whole number from 0 to 100 (0: none, and no value labels); when the data go below zero the library "
     "replaces it with divisions of its own, one grid line on zero",
     "one line on every value step, from the data", "horizontal grid divisions"},
    {"y-step", 0, "N", S::kChart, K::kWhole, C::kChart, 1, 4294967295, "a whole number from 1 to 4294967295",
     "a whole number from 1 to 4294967295",
     "a step of 1, 2, 2.5 or 5 times a power of ten that fits, from the data",
     "round the value axis to multiples of N"},
    {"marker", 0, "SHAPE", S::kChart, K::kChoice, C::kChart, 0, 0,
     "none, triangle, square, circle, diamond or 0, 1, 2, 4, 8",
     "none, triangle, square, circle, diamond, or 0, 1, 2, 4, 8", "circle", "the markers of the line"},
    {"background", 0, "COLOR", S::kChart, K::kColor, C::kChart, 0, 0, "", kColorForms, "white",
     "the picture's background"},
    {"colors", 0, "C1,C2,...", S::kChart, K::kColorList, C::kChart, 0, 0, "",
     "colours as for --background, one per series in column order; an empty entry keeps its default",
     "#4878B0, amber (#F0A030), #C03030, #50A090, #70A840, #E0C040, #9070B0, #E08098, #906848, #A0A0A0",
     "the series' colours"},
    {"output", 'o', "FILE", S::kOutput, K::kPath, C::kCommand, 0, 0, "", "a file name, or - for standard output",
     "chart.bmp, or chart.png with --format png",
     "the picture to write; a name ending in .png writes a PNG; - writes the picture to standard output, which "
     "must not be a terminal; a picture that would be written over its own table (by any name) is refused"},
    {"format", 0, "FORMAT", S::kOutput, K::kChoice, C::kPicture, 0, 0, "bmp or png", "bmp or png",
     "png for a name ending in .png, bmp otherwise, for - and in a batch",
     "the format of every picture, whatever its name"},
    {"quiet", 'q', "", S::kOutput, K::kFlag, C::kCommand, 0, 0, "", "", "", "print nothing when the picture is written"},
    {"help", 'h', "", S::kOutput, K::kFlag, C::kCommand, 0, 0, "", "", "", "show this help and exit"},
    {"version", 'V', "", S::kOutput, K::kFlag, C::kCommand, 0, 0, "", "", "", "show the version and exit"},
    {"output-dir", 0, "DIR", S::kBatch, K::kPath, C::kCommand, 0, 0, "", "a directory name",
     "the current directory; created when missing",
     "write each FILE's chart to DIR/NAME.EXT, NAME being the file name without its last extension"},
    {"jobs", 'j', "N", S::kBatch, K::kWhole, C::kCommand, 1, kMaxJobs, "a whole number from 1 to 1024",
     "a whole number from 1 to 1024", "one per processor", "charts drawn at once"},
};

// The option meant by a mistyped name: one within two edits, or one it begins.
std::string Suggestion(std::string_view unknown) {
  const OptionSpec* best = nullptr;
  // One more than the largest distance accepted. The comparison below is strict, so of two equally
  // close names the earlier row wins.
  std::size_t bestDistance = 3;
  for (const OptionSpec& option : kOptionTable) {
    // A beginning of at least three letters counts as an exact hit: "back" is six edits from
    // "background" but still suggests it. Shorter beginnings would match too much.
    bool prefix = unknown.size() >= 3 && option.name.starts_with(unknown);
    std::size_t d = prefix ? 0 : EditDistance(unknown, option.name);
    if (d < bestDistance) {
      best = &option;
      bestDistance = d;
    }
  }
  return best != nullptr ? " (did you mean --" + std::string(best->name) + "?)" : "";
}

// Gives the number type of an option's field whether the field is a plain integer or an optional
// one, so that `whole` can narrow to it in both cases.
template <typename T>
struct ValueOf {
  using type = T;
};
template <typename T>
struct ValueOf<std::optional<T>> {
  using type = T;
};

std::string Expects(std::string_view name, std::string_view value, std::string_view expected) {
  return "option '" + std::string(name) + "' expects " + std::string(expected) + ", not '" + std::string(value) + "'";
}

// Sets one option from its value; the refusal names the option as `name`. The actions
// (--help, --version) are the parser's.
std::optional<std::string> Apply(Options& o, const OptionSpec& option, std::string_view name, std::string_view value) {
  // Parses in 64 bits and checks the row's bounds before narrowing, so an excessive number is
  // refused instead of wrapping: --y-step takes 4294967295 and refuses 4294967296. The bounds in
  // the row must therefore fit the target field.
  const auto whole = [&](auto& target) -> std::optional<std::string> {
    std::optional<std::int64_t> number;
    if (!value.starts_with('+')) number = ParseWhole<std::int64_t>(value);
    if (!number || *number < option.low || *number > option.high) return Expects(name, value, option.expects);
    target = static_cast<typename ValueOf<std::remove_cvref_t<decltype(target)>>::type>(*number);
    return std::nullopt;
  };
  // Checks only that a name was given. Whether the file or directory can be used is not looked at
  // here.
  const auto path = [&](std::string_view what) -> std::optional<std::string> {
    if (value.empty()) return "option '" + std::string(name) + "' needs a " + std::string(what) + " name";
    return std::nullopt;
  };
  const std::string_view key = option.name;
  if (key == "type") {
    const std::optional<std::int32_t> type = ParseChartType(value);
    if (!type) return Expects(name, value, option.expects);
    o.type = *type;
  } else if (key == "title") {
    o.title = value;
  } else if (key == "x-title") {
    o.xTitle = value;
  } else if (key == "y-title") {
    o.yTitle = value;
  } else if (key == "size") {
    // Splits at the first x, and each half must be a whole number by itself: "640x480x2" fails
    // because "480x2" is not one. Zero and negative sides are refused below.
    const std::size_t x = value.find_first_of("xX");
    std::optional<std::int32_t> w, h;
    if (x != std::string_view::npos) {
      w = ParseWhole<std::int32_t>(value.substr(0, x));
      h = ParseWhole<std::int32_t>(value.substr(x + 1));
    }
    if (!w || !h || *w < 1 || *h < 1) return Expects(name, value, option.expects);
    o.width = *w;
    o.height = *h;
  } else if (key == "label-step") {
    return whole(o.labelStep);
  } else if (key == "grid") {
    return whole(o.gridCount);
  } else if (key == "label-base") {
    return whole(o.labelBase);
  } else if (key == "y-step") {
    return whole(o.yStep);
  } else if (key == "marker") {
    const std::optional<std::int32_t> marker = ParseMarker(value);
    if (!marker) return Expects(name, value, option.expects);
    o.marker = *marker;
  } else if (key == "background") {
    std::string error;
    const std::optional<std::uint32_t> color = ParseColor(value, error);
    if (!color) return "option '" + std::string(name) + "': " + error;
    o.background = color;
  } else if (key == "colors") {
    // Collected apart and moved into the options at the end, so a bad colour leaves an earlier
    // list in place. Empty items hold their position: "red,,navy" gives three entries with the
    // middle one unset, and a trailing comma adds an unset entry.
    std::vector<std::optional<std::uint32_t>> colors;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = value.find(',', start);
      const std::string_view item = value.substr(start, comma == std::string_view::npos ? comma : comma - start);
      if (item.empty()) {
        colors.emplace_back();
      } else {
        std::string error;
        const std::optional<std::uint32_t> color = ParseColor(item, error);
        // Empty entries are in the list too, so the size plus one is the position counted from 1:
        // in "red,,#12" the refusal names colour 3.
        if (!color) return "option '" + std::string(name) + "', colour " + std::to_string(colors.size() + 1) + ": " + error;
        colors.push_back(color);
      }
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    o.colors = std::move(colors);
  } else if (key == "columns") {
    std::string error;
    std::optional<ColumnSelection> columns = ParseColumns(value, error);
    if (!columns) return "option '" + std::string(name) + "': " + error;
    o.columns = std::move(*columns);
  } else if (key == "output") {
    if (auto refused = path("file")) return refused;
    o.output = value;
    // Run needs to know that -o was given, since it conflicts with several inputs and with
    // --output-dir. That test waits until all the words have been read.
    o.outputGiven = true;
  } else if (key == "output-dir") {
    if (auto refused = path("directory")) return refused;
    // '-' is standard output for -o; a batch's pictures cannot all go there.
    if (value == "-") {
      return "option '" + std::string(name) +
             "' needs a directory: a batch's pictures cannot go to standard output (write ./- for a directory "
             "named -)";
    }
    o.outputDir = std::string(value);
  } else if (key == "format") {
    const std::string lower = Lower(value);
    if (lower == "bmp") {
      o.format = PictureFormat::kBmp;
    } else if (lower == "png") {
      o.format = PictureFormat::kPng;
    } else {
      return Expects(name, value, option.expects);
    }
  } else if (key == "jobs") {
    return whole(o.jobs);
  } else if (key == "quiet") {
    o.quiet = true;
  }
  return std::nullopt;
}

// Serves one command line: result_ gathers the options as the words are read and is not reset, so
// another command line needs a new Parser.
class Parser {
 public:
  ParsedCommandLine Run(std::span<const char* const> args) {
    bool optionsEnded = false;
    bool haveInput = false;
    // Ends at the first --help or --version, leaving later words unread: "--help --bogus" shows
    // the help, while "--bogus --help" is a usage error.
    for (std::size_t i = 0; i < args.size() && result_.action == Action::kRun; ++i) {
      std::string_view arg = args[i] != nullptr ? args[i] : "";
      // A lone "-" is an input, standard input, and not an option. An empty word also counts as an
      // input, and after "--" so does a word that begins with a dash.
      if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
        if (haveInput) {
          result_.options.moreInputs.emplace_back(arg);
        } else {
          result_.options.input = std::string(arg);
        }
        haveInput = true;
        continue;
      }
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      const OptionSpec* option = nullptr;
      std::string name;
      std::optional<std::string_view> value;
      if (arg.starts_with("--")) {
        std::string_view body = arg.substr(2);
        std::size_t equals = body.find('=');
        // Without '=' the position is npos and the key is the whole body. Only the first '='
        // splits, so --title=a=b sets "a=b", and --title= gives an empty value, which is different
        // from a missing one.
        std::string_view key = body.substr(0, equals);
        if (equals != std::string_view::npos) value = body.substr(equals + 1);
        name = "--" + std::string(key);
        option = FindOption(key);
        if (option == nullptr) return Fail("unknown option '" + name + "'" + Suggestion(key));
        if (!option->TakesValue() && value) return Fail("option '" + name + "' takes no value");
      } else {
        // Short options are not bundled: what follows the letter is its value, as in -s640x480, so
        // -qh is refused because -q takes none. An '=' after the letter would be part of the
        // value.
        name = std::string(arg.substr(0, 2));
        for (const OptionSpec& s : kOptionTable) {
          // The lone dash was handled above, so a second character exists here.
          if (s.shortName != 0 && s.shortName == arg[1]) option = &s;
        }
        if (option == nullptr) return Fail("unknown option '" + name + "'");
        if (arg.size() > 2) {
          if (!option->TakesValue()) return Fail("option '" + name + "' takes no value");
          value = arg.substr(2);
        }
      }
      if (option->TakesValue() && !value) {
        // The next word is the value whatever it looks like: "--title --grid" sets the title to
        // "--grid". The increment below keeps that word from being read again as an option or a
        // file.
        if (i + 1 >= args.size() || args[i + 1] == nullptr) {
          return Fail("option '" + name + "' needs a value");
        }
        value = args[++i];
      }
      if (option->name == "help") {
        result_.action = Action::kHelp;
      } else if (option->name == "version") {
        result_.action = Action::kVersion;
      } else if (std::optional<std::string> refused = Apply(result_.options, *option, name, value.value_or(""))) {
        return Fail(std::move(*refused));
      }
    }
    const Options& o = result_.options;
    // Help and version are answered even when the options read so far contradict each other.
    if (result_.action != Action::kRun) return result_;
    // Tested after the loop so that the order of -o, --output-dir and the file names makes no
    // difference.
    if (o.outputGiven && (!o.moreInputs.empty() || o.outputDir)) {
      // The first file is in options.input and not in moreInputs, hence the one added to the
      // count.
      return Fail(o.outputDir ? "-o and --output-dir cannot be given together"
                              : "-o names one picture but " + std::to_string(o.moreInputs.size() + 1) +
                                    " files are given; use --output-dir DIR for a batch");
    }
    if (std::optional<std::string> refused = CheckOptions(o)) return Fail(std::move(*refused));
    return result_;
  }

 private:
  // The returned copy still holds the options applied before the refusal, so callers must look at
  // the action before using them.
  ParsedCommandLine Fail(std::string message) {
    result_.action = Action::kUsageError;
    result_.error = std::move(message);
    return result_;
  }

  ParsedCommandLine result_;
};

// Breaks `text` into lines of at most `width` characters after `indent` spaces; the
// first line continues after `first` (already `firstWidth` characters long).
std::string Wrap(std::string_view text, std::size_t indent, std::size_t width, std::size_t firstWidth) {
  std::string out;
  std::size_t column = firstWidth;
  std::size_t start = 0;
  // True at the start so that the first word is placed without a space or a width check, right
  // after what the caller has already written.
  bool lineStart = true;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    // The added 1 is the space before the word. With a width of 80 and 75 columns filled, a word
    // of four characters still fits and one of five moves down. A word longer than a line is not
    // broken. Widths are counted in bytes.
    if (!lineStart && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineStart = true;
    }
    if (!lineStart) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineStart = false;
    start = end + 1;
  }
  return out;
}

// The front ends' view of the chart options, made once from the table.
struct ChartDocs {
  std::vector<ChartOptionDoc> docs;
  ChartDocs() {
    for (const OptionSpec& option : kOptionTable) {
      // Leaves out what concerns the command alone, such as --jobs, but keeps --format, whose
      // scope is the picture.
      if (option.scope != OptionScope::kCommand) {
        docs.push_back({option.name, option.values, option.defaults, option.meaning, option.kind, option.low,
                        option.high, option.UrlMaySet()});
      }
    }
  }
};

// Indexed by the value of OptionSection. A new section needs a title here at the same position, or
// HelpText leaves its options out.
constexpr std::string_view kSectionTitles[] = {"Input:", "Chart:", "Output:", "Batch:"};
}  // namespace


// The result is an OLE colour, with red in the lowest byte. The # forms and the names are RGB and
// get converted, but a number is taken as OLE already: #FF0000 and 0xFF both mean red.
std::optional<std::uint32_t> ParseColor(std::string_view text, std::string& error) {
  std::string lower = Lower(text);
  if (lower.starts_with('#')) {
    std::string_view digits = std::string_view(lower).substr(1);
    std::optional<std::uint32_t> rgb = ParseHexDigits(digits);
    // The length decides the form, so "#ff" parses as a number but still ends in the error below.
    if (rgb && digits.size() == 6) return OleFromRgb(*rgb);
    if (rgb && digits.size() == 3) {
      // Each digit is doubled by multiplying by 0x11, as CSS does: #F80 becomes FF, 88, 00.
      std::uint32_t r = (*rgb >> 8) & 0xFu, g = (*rgb >> 4) & 0xFu, b = *rgb & 0xFu;
      return OleFromRgb((r * 0x11u) << 16 | (g * 0x11u) << 8 | b * 0x11u);
    }
    error = "'" + std::string(text) + "' is not a colour of the form #RRGGBB or #RGB";
    return std::nullopt;
  }
  if (const std::optional<std::uint32_t> rgb = FindNamedColor(lower)) return OleFromRgb(*rgb);
  std::optional<std::uint32_t> number;
  // A number starts with 0x or a digit. "ff0000" without its # does neither, and is reported as an
  // unknown colour.
  if (lower.starts_with("0x")) {
    number = ParseHexDigits(std::string_view(lower).substr(2));
  } else if (!lower.empty() && lower.front() >= '0' && lower.front() <= '9') {
    number = ParseWhole<std::uint32_t>(lower);
  }
  if (!number) {
    error = "unknown colour '" + std::string(text) +
            "' (use #RRGGBB, a name such as red or navy, or an OLE colour number such as 0x80000005)";
    return std::nullopt;
  }
  // The top byte tells the kind of OLE colour. 0x80 is a system colour whose low 24 bits are an
  // index up to 30, so 0x8000001E passes and 0x8000001F does not. 0 to 2 are returned unchanged,
  // and the other values are refused.
  std::uint32_t form = *number >> 24;
  if (form == 0x80u) {
    if ((*number & 0x00FFFFFFu) > kLastSystemColor) {
      error = "'" + std::string(text) + "' is not a system colour (0x80000000 to 0x8000001E)";
      return std::nullopt;
    }
  } else if (form > 0x02u) {
    error = "'" + std::string(text) +
            "' is not an OLE colour (0x00BBGGRR, 0x01/0x02 palette forms, or 0x800000NN system colours)";
    return std::nullopt;
  }
  return number;
}

// Each item becomes a first and a last column, and a last of 0 marks a range open to the end: "4"
// gives 4 and 4, "2-5" gives 2 and 5, "3-" gives 3 and 0. The order and any repeats are kept. The
// limit on how many columns may be listed is applied by CheckOptions, not here.
std::optional<ColumnSelection> ParseColumns(std::string_view text, std::string& error) {
  ColumnSelection columns;
  const auto number = [](std::string_view s) -> std::optional<std::size_t> {
    if (s.starts_with('+') || s.starts_with('-')) return std::nullopt;
    const std::optional<std::size_t> n = ParseWhole<std::size_t>(s);
    // Columns count from 1. Refusing 0 also leaves it free as the mark of an open range.
    if (!n || *n < 1) return std::nullopt;
    return n;
  };
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    // Only the first dash separates, so "2-5-7" fails on "5-7", and "-3" fails on its empty first
    // half. An empty item, as after a trailing comma, is refused as well.
    const std::size_t dash = item.find('-');
    const std::optional<std::size_t> first = number(item.substr(0, dash));
    std::optional<std::size_t> last = first;
    const bool open = dash != std::string_view::npos && dash + 1 == item.size();
    if (dash != std::string_view::npos && !open) last = number(item.substr(dash + 1));
    if (!first || !last) {
      error = "'" + std::string(item) + "' is not a column number (from 1) or a range such as 2-5 or 3-";
      return std::nullopt;
    }
    if (!open && *last < *first) {
      error = "the range '" + std::string(item) + "' runs backwards";
      return std::nullopt;
    }
    // An open range is noticed when another item follows it: "5,3-" is accepted and "3-,5" is not.
    if (!columns.empty() && columns.back().last == 0) {
      error = "the open range '" + std::to_string(columns.back().first) + "-' must come last";
      return std::nullopt;
    }
    columns.push_back({*first, open ? 0 : *last});
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return columns;
}

std::optional<std::int32_t> ParseChartType(std::string_view text) {
  std::string lower = Lower(text);
  if (lower == "overlap" || lower == "0") return PLOTVANE_TYPE_OVERLAP;
  if (lower == "side" || lower == "side-by-side" || lower == "1") return PLOTVANE_TYPE_SIDE_BY_SIDE;
  if (lower == "stacked" || lower == "2") return PLOTVANE_TYPE_STACKED;
  return std::nullopt;
}

std::optional<std::int32_t> ParseMarker(std::string_view text) {
  constexpr std::array<std::pair<std::string_view, std::int32_t>, 5> kMarkers = {{
      {"none", PLOTVANE_MARKER_NONE},
      {"triangle", PLOTVANE_MARKER_TRIANGLE},
      {"square", PLOTVANE_MARKER_SQUARE},
      {"circle", PLOTVANE_MARKER_CIRCLE},
      {"diamond", PLOTVANE_MARKER_DIAMOND},
  }};
  std::string lower = Lower(text);
  for (const auto& [name, marker] : kMarkers) {
    // The number is compared as text, so only its plain decimal spelling matches: "04" is not 4,
    // and a sum of two markers is not a marker.
    if (lower == name || lower == std::to_string(marker)) return marker;
  }
  return std::nullopt;
}

// The known names are ones that ParseChartType accepts, so they can be read back. "unknown"
// cannot.
std::string_view ChartTypeName(std::int32_t type) {
  switch (type) {
    case PLOTVANE_TYPE_OVERLAP: return "overlap";
    case PLOTVANE_TYPE_SIDE_BY_SIDE: return "side-by-side";
    case PLOTVANE_TYPE_STACKED: return "stacked";
    default: return "unknown";
  }
}

std::size_t DrawnColumns(std::int32_t type) {
  switch (type) {
    case PLOTVANE_TYPE_OVERLAP: return 3;
    case PLOTVANE_TYPE_SIDE_BY_SIDE: return 2;
    // Stacked charts and unrecognised types alike get the full number of kept columns.
    default: return kKeptColumns;
  }
}

// The program's own name must not be among the words, since the first one would be taken for an
// input file.
ParsedCommandLine ParseCommandLine(std::span<const char* const> args) { return Parser().Run(args); }

std::span<const OptionSpec> OptionTable() { return kOptionTable; }

// Matches the exact long name, without dashes and with case significant. The pointer leads into
// the constant table, so it stays valid and must not be freed.
const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& option : kOptionTable) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Sets one option for a caller that has names and values instead of command-line words. shownName
// is how that caller spells the option, and it appears only in messages. Help and version are
// actions of the parser, so here they are unknown options.
std::optional<std::string> SetOption(Options& options, std::string_view name, std::string_view value,
                                     std::string_view shownName) {
  const std::string shown = shownName.empty() ? "--" + std::string(name) : std::string(shownName);
  const OptionSpec* option = FindOption(name);
  if (option == nullptr || option->name == "help" || option->name == "version") {
    // The option meant, named as the caller names options.
    std::string suggestion = Suggestion(name);
    const std::size_t at = shown.find(name);
    // Cuts the bare name out of Suggestion's text, " (did you mean --grid?)" becoming "grid". The
    // two literals must match the wording in Suggestion, or the cut lands in the wrong place.
    const std::string meant = suggestion.empty() ? std::string()
                                                 : suggestion.substr(std::string_view(" (did you mean --").size(),
                                                                     suggestion.size() -
                                                                         std::string_view(" (did you mean --?)").size());
    // The name can equal its own suggestion when help or version is asked for, and that hint would
    // be pointless. Otherwise the correction is put into the caller's spelling, so "grd" shown as
    // "grd" suggests "grid" without dashes.
    if (!meant.empty() && meant != name && at != std::string::npos && !name.empty()) {
      suggestion = " (did you mean " + std::string(shown).replace(at, name.size(), meant) + "?)";
    } else {
      suggestion.clear();
    }
    return "unknown option '" + shown + "'" + suggestion;
  }
  // A text holding NUL would be cut short where the library reads it.
  if (value.find('\0') != std::string_view::npos) return "option '" + shown + "' holds a NUL character";
  if (!option->TakesValue()) {
    // A flag can be switched on by an empty value, 1 or true. Values such as 0 or false are
    // refused, because Apply can only turn a flag on.
    if (!value.empty() && value != "1" && Lower(value) != "true") {
      return "option '" + shown + "' takes no value";
    }
  }
  return Apply(options, *option, shown, value);
}

std::optional<std::string> CheckOptions(const Options& options, std::string_view columnsName) {
  // columnsName lets a caller with its own spelling of the option see that spelling in the
  // message.
  if (std::optional<std::string> refused = CheckColumnListLength(options.columns)) {
    return "option '" + std::string(columnsName) + "': " + *refused;
  }
  return std::nullopt;
}

std::span<const ChartOptionDoc> ChartOptionDocs() {
  // Built on the first call and unchanged after it, so the returned span stays valid. The language
  // makes this initialisation happen once even when threads race to it.
  static const ChartDocs kDocs;
  return kDocs.docs;
}

// True for options of the picture as well as of the chart, and false for an unknown name.
bool IsChartOption(std::string_view name) {
  const OptionSpec* option = FindOption(name);
  return option != nullptr && option->scope != OptionScope::kCommand;
}

std::string OptionDescription(const OptionSpec& option) {
  std::string text(option.meaning);
  // Capitalises the first letter, which requires that a row's meaning is not empty.
  text.front() = static_cast<char>(text.front() >= 'a' && text.front() <= 'z' ? text.front() - 'a' + 'A' : text.front());
  // Texts, flags and paths leave out their accepted values, so --title does not read "The chart's
  // title: text".
  if (option.kind != OptionKind::kText && option.kind != OptionKind::kFlag && option.kind != OptionKind::kPath) {
    text += ": " + std::string(option.values);
  }
  text += ".";
  if (!option.defaults.empty()) text += " Default: " + std::string(option.defaults) + ".";
  return text;
}

std::string OptionHelp(const OptionSpec& option) {
  // The six spaces match the width of "  -o, ", so long names line up whether or not there is a
  // short one.
  std::string head = option.shortName != 0 ? "  -" + std::string(1, option.shortName) + ", " : "      ";
  head += "--" + std::string(option.name);
  if (!option.metavar.empty()) head += " " + std::string(option.metavar);
  constexpr std::size_t kTextColumn = 24;
  constexpr std::size_t kWidth = 80;
  // At least two spaces must separate the option from its description at column 24. "  -o,
  // --output FILE" has 19 characters and is padded with 5, while "      --background COLOR" has 24
  // and pushes its description to the next line.
  if (head.size() + 2 > kTextColumn) {
    head += "\n" + std::string(kTextColumn, ' ');
  } else {
    head += std::string(kTextColumn - head.size(), ' ');
  }
  return head + Wrap(OptionDescription(option), kTextColumn, kWidth, kTextColumn) + "\n";
}

std::string ColorDescription() {
  return "A colour is " + std::string(kColorForms) + "; the CSS names are the " +
         std::to_string(NamedColors().size() - 1) + " that web pages and matplotlib know.";
}

std::string HelpText() {
  std::string help = R"(Usage: plotvane [options] [FILE|-]
       plotvane [options] --output-dir DIR FILE...
Draws a chart of a CSV table and saves it as a BMP or PNG picture; given two or
more files, or --output-dir, draws each file's chart into DIR/NAME.bmp (or .png).

The table has one row per category and one column per series, numbers only. The
separator (comma, semicolon or tab) is detected, a first row without any number is
a header, and an empty cell, -, NA, N/A, #N/A or NaN leaves a value out. Rows shorter than
the longest are padded with missing values. Without FILE, or with -, the table is
read from standard input.
)";
  help += Wrap("A table of more than " + std::to_string(kMaxTableValues) +
                   " values to draw (rows x columns drawn) is refused before it is drawn.",
               0, 80, 0) +
          "\n";
  // Goes over the whole table once per section, so rows of a section need not be adjacent to
  // appear under one title.
  for (std::size_t section = 0; section < std::size(kSectionTitles); ++section) {
    help += "\n" + std::string(kSectionTitles[section]) + "\n";
    for (const OptionSpec& option : kOptionTable) {
      if (static_cast<std::size_t>(option.section) == section) help += OptionHelp(option);
    }
  }
  help += "\n" + Wrap(ColorDescription(), 0, 80, 0) + "\n";
  help += R"(
Charts over HTTP (plotvane serve --help tells more):
  plotvane serve [--listen HOST:PORT] [-j N] [--max-body BYTES] [--max-size WxH]
                 [--max-rows N] [--max-header BYTES] [--timeout SECONDS]
                 [--idle-timeout SECONDS] [--max-connections N]
                 [--max-client-connections N] [--memory BYTES]
                 [--access-log off|stderr|FILE]
                        runs the server plotvane-serve, which serves the charts
                        above over HTTP, as GET /chart.png?data=ROWS&OPTION=VALUE
                        (and POST, and .bmp), and a page to try them at GET /

Exit status: 0 the picture was written, 1 it could not be written, 2 a usage or
input error; in a batch, the worst of its charts. 128 + N: signal N (SIGINT,
SIGTERM, SIGHUP) stopped it, its temporary files removed and an existing picture
left as it was. 141 (SIGPIPE): -o - wrote into a pipe that was closed early.
)";
  return help;
}

std::string VersionText() {
  return "plotvane " + std::string(kVersion) + "\n" + std::string(kFileDescription) + "\n";
}

}  // namespace plotvane::cli
