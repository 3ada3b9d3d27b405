// SPDX-License-Identifier: MIT
#include "options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <system_error>

#include "plotvane_version.h"

namespace plotvane::cli {
namespace {

// Turns the command's arguments into a ParsedCommandLine, and holds the tables and texts that
// describe the options. Parser walks the arguments once, finds each option in kOptions, settles
// where its value comes from and hands it to Apply, which checks it and stores it in the shared
// result. Errors travel through that result: a failed check sets the usage-error action, and the
// loop stops there. The colour, column, type and marker parsers do not touch that result, so they
// can also be called on their own.
enum class Id {
  kType, kTitle, kXTitle, kYTitle, kSize, kLabelStep, kGrid, kLabelBase, kYStep, kMarker,
  kBackground, kColors, kColumns, kOutput, kOutputDir, kFormat, kJobs, kQuiet, kHelp, kVersion,
};

// One row of the option table; Id ties it to its case in Parser::Apply.
struct OptionInfo {
  std::string_view longName;
  char shortName;  // 0: none
  // When true, a value that is not attached is taken from the next argument; when false, an
  // attached value is an error.
  bool takesValue;
  Id id;
};

// Names are stored without their dashes. The order matters to Suggestion, where the earlier of two
// equally close names wins. Keep the array size equal to the number of rows: a missing row would
// leave an entry with an empty name.
constexpr std::array<OptionInfo, 20> kOptions = {{
    {"type", 't', true, Id::kType},
    {"title", 0, true, Id::kTitle},
    {"x-title", 0, true, Id::kXTitle},
    {"y-title", 0, true, Id::kYTitle},
    {"size", 's', true, Id::kSize},
    {"label-step", 0, true, Id::kLabelStep},
    {"grid", 0, true, Id::kGrid},
    {"label-base", 0, true, Id::kLabelBase},
    {"y-step", 0, true, Id::kYStep},
    {"marker", 0, true, Id::kMarker},
    {"background", 0, true, Id::kBackground},
    {"colors", 0, true, Id::kColors},
    {"columns", 0, true, Id::kColumns},
    {"output", 'o', true, Id::kOutput},
    {"output-dir", 0, true, Id::kOutputDir},
    {"format", 0, true, Id::kFormat},
    {"jobs", 'j', true, Id::kJobs},
    {"quiet", 'q', false, Id::kQuiet},
    {"help", 'h', false, Id::kHelp},
    {"version", 'V', false, Id::kVersion},
}};

// A colour name and its value; OleFromRgb swaps the bytes when the name is looked up.
struct NamedColor {
  std::string_view name;
  std::uint32_t rgb;  // 0xRRGGBB, as written in #RRGGBB
};

// Names must be in lower case, because ParseColor compares them with lowered text.
constexpr std::array<NamedColor, 20> kNamedColors = {{
    {"black", 0x000000}, {"white", 0xFFFFFF},   {"gray", 0x808080},   {"grey", 0x808080},
    {"silver", 0xC0C0C0}, {"red", 0xFF0000},    {"maroon", 0x800000}, {"green", 0x008000},
    {"lime", 0x00FF00},  {"blue", 0x0000FF},    {"navy", 0x000080},   {"yellow", 0xFFFF00},
    {"orange", 0xFFA500}, {"purple", 0x800080}, {"teal", 0x008080},   {"cyan", 0x00FFFF},
    {"magenta", 0xFF00FF}, {"brown", 0xA52A2A}, {"pink", 0xFFC0CB},   {"olive", 0x808000},
}};

constexpr std::uint32_t kSystemColorFlag = 0x80000000u;
// The highest system colour index, 0x1E, which the messages show as 0x8000001E.
constexpr std::uint32_t kLastSystemColor = 30;

// Changes only A to Z and leaves other bytes as they are, whatever the locale.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// #RRGGBB (red first, as on the web) becomes the OLE colour 0x00BBGGRR.
constexpr std::uint32_t OleFromRgb(std::uint32_t rgb) {
  // Red and blue trade places while green stays: orange 0xFFA500 becomes 0x0000A5FF.
  return ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
}

// Accepts a number only when it fills the whole text. Empty text, blanks, a leading plus, trailing
// characters and values too large for Int all give nothing; a minus is read only for signed types.
template <typename Int>
std::optional<Int> ParseWhole(std::string_view s, int base = 10) {
  Int value{};
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, value, base);
  // from_chars stops quietly at the first character it cannot use, so "12x" parses as 12 and is
  // rejected only because ptr is not at the end.
  if (s.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Expects bare digits: callers strip '#' or "0x" first. Values beyond 32 bits give nothing.
std::optional<std::uint32_t> ParseHexDigits(std::string_view s) {
  if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
  return ParseWhole<std::uint32_t>(s, 16);
}

// Counts the insertions, deletions and replacements that turn a into b, keeping one row of the
// usual table instead of all of it. Swapped neighbours cost two: "tilte" to "title" is 2.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  // Turning an empty text into the first j characters of b takes j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before row[j] is overwritten, because the next column needs the old value as its
      // diagonal.
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The option meant by a mistyped name: one within two edits, or one it begins.
std::string Suggestion(std::string_view unknown) {
  const OptionInfo* best = nullptr;
  // One more than the largest distance accepted; the strict comparison below lets at most two
  // edits through.
  std::size_t bestDistance = 3;
  for (const OptionInfo& option : kOptions) {
    // A beginning of three or more letters counts as distance 0, ahead of any near miss. "out"
    // begins both output and output-dir, and the first in the table is suggested.
    bool prefix = unknown.size() >= 3 && option.longName.starts_with(unknown);
    std::size_t d = prefix ? 0 : EditDistance(unknown, option.longName);
    if (d < bestDistance) {
      best = &option;
      bestDistance = d;
    }
  }
  return best != nullptr ? " (did you mean --" + std::string(best->longName) + "?)" : "";
}

// Holds the state of one parse. Its helpers report through result_ rather than by return value, so
// a Parser serves a single command line.
class Parser {
 public:
  ParsedCommandLine Run(std::span<const char* const> args) {
    bool optionsEnded = false;
    bool haveInput = false;
    // The loop ends as soon as the action changes, so the first of --help, --version or an error
    // decides the outcome and later arguments are not looked at.
    for (std::size_t i = 0; i < args.size() && result_.action == Action::kRun; ++i) {
      std::string_view arg = args[i] != nullptr ? args[i] : "";
      // A lone dash is an input, not an option, and after "--" so is everything else, which allows
      // file names that begin with a dash. An empty argument counts as an input as well.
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
      const OptionInfo* option = nullptr;
      std::string name;
      // Absent and empty are different: "--title=" carries an empty value and does not consume the
      // next argument.
      std::optional<std::string_view> value;
      if (arg.starts_with("--")) {
        std::string_view body = arg.substr(2);
        std::size_t equals = body.find('=');
        // Without an equals sign the position is npos, and substr then takes the whole body.
        std::string_view key = body.substr(0, equals);
        if (equals != std::string_view::npos) value = body.substr(equals + 1);
        name = "--" + std::string(key);
        for (const OptionInfo& s : kOptions) {
          // Only the full name matches; a shortened one is refused, though Suggestion may name the
          // option meant.
          if (s.longName == key) option = &s;
        }
        if (option == nullptr) return Fail("unknown option '" + name + "'" + Suggestion(key));
        if (!option->takesValue && value) return Fail("option '" + name + "' takes no value");
      } else {
        // A short option is the dash and one letter, and whatever follows is its value:
        // "-s800x600" gives "800x600". Flags therefore cannot be joined, and "-qh" is refused.
        name = std::string(arg.substr(0, 2));
        for (const OptionInfo& s : kOptions) {
          // arg[1] exists here, since a lone dash was taken as an input above. A shortName of 0
          // marks an option without a short form.
          if (s.shortName != 0 && s.shortName == arg[1]) option = &s;
        }
        if (option == nullptr) return Fail("unknown option '" + name + "'");
        if (arg.size() > 2) {
          if (!option->takesValue) return Fail("option '" + name + "' takes no value");
          value = arg.substr(2);
        }
      }
      if (option->takesValue && !value) {
        if (i + 1 >= args.size() || args[i + 1] == nullptr) {
          return Fail("option '" + name + "' needs a value");
        }
        // The next argument is taken even when it starts with a dash, which is what makes "-o -"
        // and "--label-base -5" work. Advancing i keeps it from being read again as an option or
        // input.
        value = args[++i];
      }
      // A rejected value is not returned from here; it changes result_.action, which the loop
      // condition sees.
      Apply(*option, name, value.value_or(""));
    }
    const Options& o = result_.options;
    // Checked after the loop because options and files may come in any order. Help, version and
    // earlier errors skip it.
    if (result_.action == Action::kRun && o.outputGiven && (!o.moreInputs.empty() || o.outputDir)) {
      return Fail(o.outputDir ? "-o and --output-dir cannot be given together"
                              : "-o names one picture but " + std::to_string(o.moreInputs.size() + 1) +
                                    " files are given; use --output-dir DIR for a batch");
    }
    return result_;
  }

 private:
  // Replaces the action and message and returns a copy of the result. Run returns that copy
  // directly; Apply and its helpers ignore it and rely on the changed result_.
  ParsedCommandLine Fail(std::string message) {
    result_.action = Action::kUsageError;
    result_.error = std::move(message);
    return result_;
  }

  // Quotes the option as the user typed it, short or long, along with the rejected value.
  void Invalid(const std::string& name, std::string_view value, std::string_view expected) {
    Fail("option '" + name + "' expects " + std::string(expected) + ", not '" + std::string(value) + "'");
  }

  // Both bounds are inclusive. On failure the error is already recorded, so callers just leave
  // their option unset.
  std::optional<std::int32_t> Whole(const std::string& name, std::string_view value, std::int32_t low,
                                    std::int32_t high, std::string_view expected) {
    std::optional<std::int32_t> number = ParseWhole<std::int32_t>(value);
    if (!number || *number < low || *number > high) {
      Invalid(name, value, expected);
      return std::nullopt;
    }
    return number;
  }

  // Checks one value and stores it. An option given again overwrites the earlier value, so the
  // last one counts. The name is used only in messages.
  void Apply(const OptionInfo& option, const std::string& name, std::string_view value) {
    constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
    Options& o = result_.options;
    switch (option.id) {
      case Id::kType:
        if (auto type = ParseChartType(value)) {
          o.type = *type;
        } else {
          Invalid(name, value, "overlap, side, stacked or 0-2");
        }
        break;
      case Id::kTitle: o.title = value; break;
      case Id::kXTitle: o.xTitle = value; break;
      case Id::kYTitle: o.yTitle = value; break;
      case Id::kSize: {
        // Splits at the first x of either case. "640x480" gives 640 and 480, while "640x480x2"
        // fails because "480x2" is not a whole number.
        std::size_t x = value.find_first_of("xX");
        std::optional<std::int32_t> w, h;
        if (x != std::string_view::npos) {
          w = ParseWhole<std::int32_t>(value.substr(0, x));
          h = ParseWhole<std::int32_t>(value.substr(x + 1));
        }
        // Only sizes below 1 are refused here; the minimum of 200x100 in the help text is not
        // applied at this point.
        if (!w || !h || *w < 1 || *h < 1) {
          Invalid(name, value, "WIDTHxHEIGHT in pixels, such as 640x480");
        } else {
          o.width = *w;
          o.height = *h;
        }
        break;
      }
      case Id::kLabelStep:
        if (auto n = Whole(name, value, 1, kIntMax, "a whole number of at least 1")) o.labelStep = n;
        break;
      case Id::kGrid:
        // 0 is a real choice, no grid lines, and differs from leaving the option out.
        if (auto n = Whole(name, value, 0, 100, "a whole number from 0 to 100")) o.gridCount = n;
        break;
      case Id::kLabelBase:
        if (auto n = Whole(name, value, kIntMin, kIntMax, "a whole number")) o.labelBase = *n;
        break;
      case Id::kYStep: {
        std::optional<std::uint32_t> step;
        // Parsed apart from Whole because the range reaches 4294967295, beyond a signed 32-bit
        // number.
        if (!value.starts_with('-') && !value.starts_with('+')) step = ParseWhole<std::uint32_t>(value);
        if (!step || *step == 0) {
          Invalid(name, value, "a whole number from 1 to 4294967295");
        } else {
          o.yStep = step;
        }
        break;
      }
      case Id::kMarker:
        if (auto marker = ParseMarker(value)) {
          o.marker = *marker;
        } else {
          Invalid(name, value, "none, triangle, square, circle, diamond or 0, 1, 2, 4, 8");
        }
        break;
      case Id::kBackground: {
        std::string error;
        if (auto color = ParseColor(value, error)) {
          o.background = color;
        } else {
          Fail("option '" + name + "': " + error);
        }
        break;
      }
      case Id::kColors: {
        // A second --colors starts a new list instead of extending the first.
        o.colors.clear();
        std::size_t start = 0;
        for (;;) {
          std::size_t comma = value.find(',', start);
          // The last item has no comma after it, and passing npos as the length takes the rest of
          // the text.
          std::string_view item = value.substr(start, comma == std::string_view::npos ? comma : comma - start);
          if (item.empty()) {
            // An empty entry holds its place so later colours stay with their columns: ",red"
            // leaves the first series at its default and colours the second.
            o.colors.emplace_back();
          } else {
            std::string error;
            std::optional<std::uint32_t> color = ParseColor(item, error);
            if (!color) {
              // The list holds the entries before this one, empty ones included, so its size plus
              // one is the position counted from 1.
              Fail("option '" + name + "', colour " + std::to_string(o.colors.size() + 1) + ": " + error);
              return;
            }
            o.colors.push_back(color);
          }
          if (comma == std::string_view::npos) break;
          start = comma + 1;
        }
        break;
      }
      case Id::kColumns: {
        std::string error;
        // The earlier selection is replaced only when the whole list parses.
        if (auto columns = ParseColumns(value, error)) {
          o.columns = std::move(*columns);
        } else {
          Fail("option '" + name + "': " + error);
        }
        break;
      }
      case Id::kOutput:
        if (value.empty()) {
          Fail("option '" + name + "' needs a file name");
        } else {
          o.output = value;
          // Records that -o was given explicitly; Run needs this to refuse it together with a
          // batch.
          o.outputGiven = true;
        }
        break;
      case Id::kOutputDir:
        if (value.empty()) {
          Fail("option '" + name + "' needs a directory name");
        } else if (value == "-") {
          // '-' is standard output for -o; a batch's pictures cannot all go there.
          Fail("option '" + name + "' needs a directory: a batch's pictures cannot go to standard output (write "
               "./- for a directory named -)");
        } else {
          o.outputDir = std::string(value);
        }
        break;
      case Id::kFormat: {
        const std::string lower = Lower(value);
        if (lower == "bmp") {
          o.format = PictureFormat::kBmp;
        } else if (lower == "png") {
          o.format = PictureFormat::kPng;
        } else {
          Invalid(name, value, "bmp or png");
        }
        break;
      }
      case Id::kJobs:
        // The limit comes from kMaxJobs but the message spells out 1024, so the two have to change
        // together.
        if (auto n = Whole(name, value, 1, static_cast<std::int32_t>(kMaxJobs), "a whole number from 1 to 1024")) {
          o.jobs = static_cast<unsigned>(*n);
        }
        break;
      case Id::kQuiet: o.quiet = true; break;
      // Changing the action ends the loop in Run, so nothing after --help is checked.
      case Id::kHelp: result_.action = Action::kHelp; break;
      case Id::kVersion: result_.action = Action::kVersion; break;
    }
  }

  // Filled in step by step by Apply and Fail; its action must start as kRun for the loop in Run to
  // begin.
  ParsedCommandLine result_;
};

// Lists the names in kNamedColors by hand, as HelpText does, so a new colour has to be added in
// each place.
constexpr std::string_view kColorForms =
    "#RRGGBB, #RGB, a name (black, white, gray, silver, red, maroon, green, lime, blue, navy, yellow, orange, "
    "purple, teal, cyan, magenta, brown, pink, olive) or an OLE colour number in decimal or 0x hex (0x00BBGGRR, "
    "or a system colour 0x80000000 to 0x8000001E)";

// Covers the options that shape the chart or its picture format; inputs, output paths, jobs and
// flags are left out. IsChartOption answers from this table, so adding a row also changes what it
// accepts. The accepted values and defaults are text kept by hand and must follow Apply.
constexpr ChartOptionDoc kChartOptionDocs[] = {
    {"type", "overlap (0), side or side-by-side (1), stacked (2)", "overlap",
     "the chart: overlap, two overlapping bar series and a line (columns 1-3); side, two bar series side by "
     "side (columns 1-2); stacked, the running sums of up to ten columns stacked"},
    {"title", "text", "none", "the chart's title"},
    {"x-title", "text", "none", "the category axis' title"},
    {"y-title", "text", "none", "the value axis' title"},
    {"size", "WIDTHxHEIGHT in pixels, such as 640x480", "640x480",
     "the picture's size, raised to at least 200x100"},
    {"label-step", "a whole number of at least 1", "as many labels as fit, from the data",
     "label every Nth category"},
    {"label-base", "a whole number", "1", "the number printed under the first category"},
    {"grid", "a whole number from 0 to 100", "one line on every value step, from the data",
     "horizontal grid divisions (0: none, and no value labels); when the data go below zero the library "
     "replaces it with divisions of its own, one grid line on zero"},
    {"y-step", "a whole number from 1 to 4294967295", "a step of 1, 2, 2.5 or 5 times a power of ten that fits, "
     "from the data", "the value axis is rounded to multiples of N"},
    {"marker", "none, triangle, square, circle, diamond, or 0, 1, 2, 4, 8", "circle", "the markers of the line"},
    {"background", kColorForms, "white", "the picture's background"},
    {"colors", "colours, one per series in column order; an empty entry keeps its default",
     "blue, amber, red, teal, green, gold, purple, pink, brown, grey", "the series' colours"},
    {"columns", "1-based numbers and ranges such as 2,4 or 2-5 or 3- (to the end)", "every column",
     "the columns drawn as series, in this order"},
    {"format", "bmp or png", "png for a name ending in .png, bmp otherwise", "the picture's format"},
};

}  // namespace

// Each call gets a new Parser, so nothing carries over from one command line to the next.
ParsedCommandLine ParseCommandLine(std::span<const char* const> args) { return Parser().Run(args); }

// Tries the '#' forms, then names, then numbers, ignoring case. The result is an OLE colour; on
// failure nothing is returned and error says why, while on success error is left alone.
std::optional<std::uint32_t> ParseColor(std::string_view text, std::string& error) {
  std::string lower = Lower(text);
  if (lower.starts_with('#')) {
    std::string_view digits = std::string_view(lower).substr(1);
    std::optional<std::uint32_t> rgb = ParseHexDigits(digits);
    // The length is checked apart from the digits, since "#12345" is valid hexadecimal but neither
    // of the two forms.
    if (rgb && digits.size() == 6) return OleFromRgb(*rgb);
    if (rgb && digits.size() == 3) {
      // Each digit is doubled by multiplying with 0x11: "#F80" gives FF, 88 and 00, the same as
      // "#FF8800", and becomes the OLE colour 0x000088FF.
      std::uint32_t r = (*rgb >> 8) & 0xFu, g = (*rgb >> 4) & 0xFu, b = *rgb & 0xFu;
      return OleFromRgb((r * 0x11u) << 16 | (g * 0x11u) << 8 | b * 0x11u);
    }
    error = "'" + std::string(text) + "' is not a colour of the form #RRGGBB or #RGB";
    return std::nullopt;
  }
  for (const NamedColor& named : kNamedColors) {
    if (named.name == lower) return OleFromRgb(named.rgb);
  }
  std::optional<std::uint32_t> number;
  // The text is already in lower case, so "0X" is accepted as well.
  if (lower.starts_with("0x")) {
    number = ParseHexDigits(std::string_view(lower).substr(2));
  } else if (!lower.empty() && lower.front() >= '0' && lower.front() <= '9') {
    // Numbers are taken as OLE colours, with red in the low byte: 255 is pure red, not blue.
    number = ParseWhole<std::uint32_t>(lower);
  }
  if (!number) {
    error = "unknown colour '" + std::string(text) +
            "' (use #RRGGBB, a name such as red or navy, or an OLE colour number such as 0x80000005)";
    return std::nullopt;
  }
  // The top byte tells the kind of colour. 0x80 needs an index of at most 30, so 0x80000005 passes
  // and 0x8000001F does not; 0x00 to 0x02 pass with their lower bytes unchecked, and anything else
  // is refused.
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

// Reads a comma-separated list into first and last pairs, in the order written and with repeats
// kept. Whether the columns exist in the table is not checked here. Empty text, or an empty item
// between commas, is an error.
std::optional<ColumnSelection> ParseColumns(std::string_view text, std::string& error) {
  ColumnSelection columns;
  // Column numbers count from 1. Refusing 0 also leaves it free to mark an open range.
  const auto number = [](std::string_view s) -> std::optional<std::size_t> {
    if (s.starts_with('+') || s.starts_with('-')) return std::nullopt;
    const std::optional<std::size_t> n = ParseWhole<std::size_t>(s);
    if (!n || *n < 1) return std::nullopt;
    return n;
  };
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    const std::size_t dash = item.find('-');
    // Without a dash, substr takes the whole item and last equals first, so "4" means 4 to 4. An
    // item such as "-5" has nothing before its dash and fails.
    const std::optional<std::size_t> first = number(item.substr(0, dash));
    std::optional<std::size_t> last = first;
    // A dash at the very end leaves the range open: "3-" runs from column 3 to the last one.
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
    // Looks at the previous entry, so in "3-,5" the error is found on reaching the 5, and names
    // the range "3-".
    if (!columns.empty() && columns.back().last == 0) {
      error = "the open range '" + std::to_string(columns.back().first) + "-' must come last";
      return std::nullopt;
    }
    // "2,4-" is stored as {2, 2} and {4, 0}.
    columns.push_back({*first, open ? 0 : *last});
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return columns;
}

// Accepts a name in any case or its digit. Nothing is returned for other text, and the caller
// words the error.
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
    // The numeric spelling is made from the constant itself, so a name and its number cannot drift
    // apart. The match is on text, so "04" is not accepted.
    if (lower == name || lower == std::to_string(marker)) return marker;
  }
  return std::nullopt;
}

// Each of the three known names is also accepted by ParseChartType, so they can be read back;
// "unknown" cannot.
std::string_view ChartTypeName(std::int32_t type) {
  switch (type) {
    case PLOTVANE_TYPE_OVERLAP: return "overlap";
    case PLOTVANE_TYPE_SIDE_BY_SIDE: return "side-by-side";
    case PLOTVANE_TYPE_STACKED: return "stacked";
    default: return "unknown";
  }
}

// The span points at a constant table, so it stays valid for the whole run.
std::span<const ChartOptionDoc> ChartOptionDocs() { return kChartOptionDocs; }

// Expects the long name without dashes, in exactly the table's spelling and case.
bool IsChartOption(std::string_view name) {
  for (const ChartOptionDoc& doc : kChartOptionDocs) {
    if (doc.name == name) return true;
  }
  return false;
}

// The text is written by hand, not built from kOptions or kChartOptionDocs, so a changed option,
// default or limit has to be edited here too.
std::string HelpText() {
  // In a raw string, line breaks and spaces are printed as they stand, and the first closing
  // parenthesis followed directly by a quote would end the text.
  return R"(Usage: plotvane [options] [FILE|-]
       plotvane [options] --output-dir DIR FILE...
Draws a chart of a CSV table and saves it as a BMP or PNG picture; given two or
more files, or --output-dir, draws each file's chart into DIR/NAME.bmp (or .png).

The table has one row per category and one column per series, numbers only. The
separator (comma, semicolon or tab) is detected, a first row without any number is
a header, and an empty cell, -, NA, N/A, #N/A or NaN leaves a value out. Rows shorter than
the longest are padded with missing values. Without FILE, or with -, the table is
read from standard input.

Input:
      --columns LIST    read only these columns as series, in this order: 1-based
                        numbers and ranges such as 2,4 or 2-5 or 3- (to the end);
                        the other columns may hold anything (names, dates)

Chart:
  -t, --type TYPE       overlap (0): two overlapping bar series and a line
                        (columns 1-3); side (1): two bar series side by side
                        (columns 1-2); stacked (2): the running sums of up to ten
                        columns stacked. Default: overlap.
      --title TEXT      chart title
      --x-title TEXT    category axis title
      --y-title TEXT    value axis title
  -s, --size WxH        picture size in pixels, at least 200x100 (default 640x480)
      --label-step N    label every Nth category (default: as many as fit)
      --label-base N    number printed under the first category (default 1)
      --grid N          horizontal grid divisions, 0-100 (default: from the data);
                        when the data go below zero the library replaces it
                        with divisions of its own, one grid line on zero
      --y-step N        round the value axis to multiples of N (default: from the data)
      --marker SHAPE    markers of the line: none, triangle, square, circle,
                        diamond, or 0, 1, 2, 4, 8 (default circle)
      --background COLOR
                        picture background (default white)
      --colors C1,C2,...
                        series colours in column order; an empty entry keeps the
                        default (blue, amber, red, teal, green, gold, purple, pink,
                        brown, grey)

Output:
  -o, --output FILE     picture to write (default chart.bmp); a name ending in .png
                        writes a PNG; - writes the picture to standard output,
                        which must not be a terminal; a picture that would be
                        written over its own table (by any name) is refused
      --format FORMAT   bmp or png: the format of every picture, whatever the
                        name (default: png for a name ending in .png, bmp
                        otherwise, for - and in a batch)
  -q, --quiet           print nothing when the picture is written
  -h, --help            show this help and exit
  -V, --version         show the version and exit

Batch:
      --output-dir DIR  write each FILE's chart to DIR/NAME.EXT, NAME being the
                        file name without its last extension (default: the
                        current directory; created when missing)
  -j, --jobs N          charts drawn at once, 1 to 1024 (default: one per
                        processor)

A colour is #RRGGBB, #RGB, a name (black, white, gray, silver, red, maroon, green,
lime, blue, navy, yellow, orange, purple, teal, cyan, magenta, brown, pink, olive),
or an OLE colour number in decimal or 0x hex: 0x00BBGGRR, or a system colour such
as 0x80000005 (window background).

Charts over HTTP (plotvane serve --help tells more):
  plotvane serve [--listen HOST:PORT] [-j N] [--max-body BYTES] [--max-size WxH]
                 [--max-rows N] [--max-header BYTES] [--timeout SECONDS]
                 [--idle-timeout SECONDS] [--max-connections N]
                 [--max-client-connections N] [--memory BYTES]
                 [--access-log off|stderr|FILE]
                        serves the charts above over HTTP, as
                        GET /chart.png?data=ROWS&OPTION=VALUE (and POST, and
                        .bmp), and a page to try them at GET /

Exit status: 0 the picture was written, 1 it could not be written, 2 a usage or
input error; in a batch, the worst of its charts. 128 + N: signal N (SIGINT,
SIGTERM, SIGHUP) stopped it, its temporary files removed and an existing picture
left as it was. 141 (SIGPIPE): -o - wrote into a pipe that was closed early.
)";
}

// Gives two lines, each ended by a newline: the program name with its version, then the
// description.
std::string VersionText() {
  return "plotvane " + std::string(kVersion) + "\n" + std::string(kFileDescription) + "\n";
}

}  // namespace plotvane::cli
