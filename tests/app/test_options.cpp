// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "colors.h"
#include "input_file.h"
#include "manual.h"
#include "options.h"
#include "plotvane_version.h"

namespace plotvane::cli {
namespace {

// The argument list holds no program name, so the first string is already a real argument. The
// pointers borrow from args, which must live until ParseCommandLine returns. Callers such as
// SetOptionMatches pass a temporary list and read the result afterwards, so the tests count on the
// result keeping no pointer into args.
ParsedCommandLine Parse(const std::vector<std::string>& args) {
  std::vector<const char*> pointers;
  for (const std::string& a : args) pointers.push_back(a.c_str());
  return ParseCommandLine(pointers);
}

// One accepted command line. The expectation is an edit to a default Options rather than a full
// set of values, so a case states just the fields its arguments should touch.
struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(Options&)> change;  // applied to the defaults
  // GoogleTest finds this friend by argument-dependent lookup and prints the case's name. Without
  // it a failing case would be shown as a dump of the struct's bytes.
  friend void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineSets : public testing::TestWithParam<OptionCase> {};

// The whole Options is compared, not just the fields that change sets. An option that also
// disturbs an unrelated field therefore fails its case.
TEST_P(CommandLineSets, OnlyWhatItNames) {
  const OptionCase& c = GetParam();
  ParsedCommandLine parsed = Parse(c.args);
  // Options from a refused command line would only add noise to the comparison, so the test stops
  // here and prints the parser's own message.
  ASSERT_EQ(parsed.action, Action::kRun) << parsed.error;
  Options expected;
  c.change(expected);
  EXPECT_EQ(parsed.options, expected);
}

// The cases mix the spellings a value can have: a separate argument, --name=value, and attached to
// a short option as in -t2. Two results need working out. "#ff8000" has red ff, green 80 and blue
// 00, and as red is stored in the low byte it becomes 0x000080FF. "4,2-3,2,6-" becomes {4,4},
// {2,3}, {2,2}, {6,0}: order and overlaps are kept, a single column is a range of one, and an end
// of 0 marks the open range.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineSets,
    testing::Values(
        OptionCase{"NothingKeepsTheDefaults", {}, [](Options&) {}},
        OptionCase{"InputFile", {"sales.csv"}, [](Options& o) { o.input = "sales.csv"; }},
        OptionCase{"DashIsStandardInput", {"-"}, [](Options& o) { o.input = "-"; }},
        OptionCase{"DoubleDashEndsOptions", {"--", "-odd.csv"}, [](Options& o) { o.input = "-odd.csv"; }},
        OptionCase{"TypeByName", {"-t", "side"}, [](Options& o) { o.type = PLOTVANE_TYPE_SIDE_BY_SIDE; }},
        OptionCase{"TypeByLongName", {"--type=Side-By-Side"}, [](Options& o) { o.type = PLOTVANE_TYPE_SIDE_BY_SIDE; }},
        OptionCase{"TypeAttached", {"-t2"}, [](Options& o) { o.type = PLOTVANE_TYPE_STACKED; }},
        OptionCase{"TypeStacked", {"--type", "stacked"}, [](Options& o) { o.type = PLOTVANE_TYPE_STACKED; }},
        OptionCase{"TypeNumberZero", {"--type", "0"}, [](Options& o) { o.type = PLOTVANE_TYPE_OVERLAP; }},
        OptionCase{"Titles", {"--title", "Sales", "--x-title=Month", "--y-title", "EUR"},
                   [](Options& o) {
                     // All three titles are set on one command line, with --x-title joined to its
                     // value by = and the others followed by theirs, so a value taken from the
                     // wrong argument would show.
                     o.title = "Sales";
                     o.xTitle = "Month";
                     o.yTitle = "EUR";
                   }},
        OptionCase{"ValueThatLooksLikeAnOption", {"--title", "-t"}, [](Options& o) { o.title = "-t"; }},
        OptionCase{"LastRepeatWins", {"--title", "a", "--title", "b"}, [](Options& o) { o.title = "b"; }},
        OptionCase{"Size", {"-s", "800x600"}, [](Options& o) { o.width = 800; o.height = 600; }},
        OptionCase{"SizeCapitalX", {"--size=1920X1080"}, [](Options& o) { o.width = 1920; o.height = 1080; }},
        OptionCase{"SmallSizeIsLeftToTheLibrary", {"-s", "10x10"}, [](Options& o) { o.width = 10; o.height = 10; }},
        OptionCase{"LabelStep", {"--label-step", "3"}, [](Options& o) { o.labelStep = 3; }},
        OptionCase{"GridZero", {"--grid", "0"}, [](Options& o) { o.gridCount = 0; }},
        OptionCase{"GridHundred", {"--grid=100"}, [](Options& o) { o.gridCount = 100; }},
        OptionCase{"NegativeLabelBase", {"--label-base=-5"}, [](Options& o) { o.labelBase = -5; }},
        OptionCase{"LargestYStep", {"--y-step", "4294967295"}, [](Options& o) { o.yStep = 4294967295u; }},
        OptionCase{"MarkerByName", {"--marker", "Diamond"}, [](Options& o) { o.marker = PLOTVANE_MARKER_DIAMOND; }},
        OptionCase{"MarkerByNumber", {"--marker=1"}, [](Options& o) { o.marker = PLOTVANE_MARKER_TRIANGLE; }},
        OptionCase{"MarkerNone", {"--marker", "none"}, [](Options& o) { o.marker = PLOTVANE_MARKER_NONE; }},
        OptionCase{"Background", {"--background", "#ff8000"}, [](Options& o) { o.background = 0x000080FFu; }},
        OptionCase{"ColorsWithAGap", {"--colors", "red,,#00f"},
                   [](Options& o) { o.colors = {0x000000FFu, std::nullopt, 0x00FF0000u}; }},
        OptionCase{"Output", {"-o", "out.png"}, [](Options& o) { o.output = "out.png"; o.outputGiven = true; }},
        OptionCase{"OutputAttached", {"-oout.bmp"}, [](Options& o) { o.output = "out.bmp"; o.outputGiven = true; }},
        OptionCase{"SeveralInputsInOrder", {"b.csv", "-q", "a.csv", "--", "-c.csv"},
                   [](Options& o) {
                     // The first file goes to input and later ones to moreInputs in the order
                     // given, not sorted. The -q between them is still read as an option, while
                     // -c.csv counts as a file because it follows the double dash.
                     o.input = "b.csv";
                     o.moreInputs = {"a.csv", "-c.csv"};
                     o.quiet = true;
                   }},
        OptionCase{"OutputDirWithOneInput", {"--output-dir", "out", "a.csv"},
                   [](Options& o) {
                     // A directory may be given with a single file. The output and outputGiven
                     // fields must keep their defaults, because --output-dir is recorded
                     // separately from -o.
                     o.outputDir = "out";
                     o.input = "a.csv";
                   }},
        OptionCase{"FormatAnyCase", {"--format=PNG"}, [](Options& o) { o.format = PictureFormat::kPng; }},
        OptionCase{"FormatBmp", {"--format", "bmp"}, [](Options& o) { o.format = PictureFormat::kBmp; }},
        OptionCase{"JobsShort", {"-j", "3"}, [](Options& o) { o.jobs = 3u; }},
        OptionCase{"JobsAttachedAndLong", {"-j7", "--jobs=1"}, [](Options& o) { o.jobs = 1u; }},
        OptionCase{"ColumnsListAndRanges", {"--columns", "4,2-3,2,6-"},
                   [](Options& o) { o.columns = {{4, 4}, {2, 3}, {2, 2}, {6, 0}}; }},
        OptionCase{"ColumnsSingleRange", {"--columns=1-1"}, [](Options& o) { o.columns = {{1, 1}}; }},
        OptionCase{"Quiet", {"-q", "in.csv"}, [](Options& o) { o.quiet = true; o.input = "in.csv"; }}),
    testing_support::CaseName());

// The expectations of CommandLineSets start from a default Options, so they would silently follow
// a changed default. The literal values here are what catches such a change.
TEST(Options, DefaultsMakeAChartWithoutAnyOption) {
  Options o;
  EXPECT_EQ(o.type, PLOTVANE_TYPE_OVERLAP);
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 480);
  EXPECT_EQ(o.marker, PLOTVANE_MARKER_CIRCLE);
  EXPECT_EQ(o.labelBase, 1);
  EXPECT_EQ(o.output, "chart.bmp");
}

// Only the chosen action is checked for these cases; the options and error text that come with it
// are left to the other suites.
struct ActionCase {
  const char* name;
  std::vector<std::string> args;
  Action action;
  friend void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineActions : public testing::TestWithParam<ActionCase> {};

TEST_P(CommandLineActions, Chosen) {
  EXPECT_EQ(Parse(GetParam().args).action, GetParam().action);
}

// A file name before --help does not prevent the help. In "--bogus -h" the bad option comes first
// and decides the outcome, so a later -h does not turn a usage error into a help request.
INSTANTIATE_TEST_SUITE_P(Options, CommandLineActions,
                         testing::Values(ActionCase{"ShortHelp", {"-h"}, Action::kHelp},
                                         ActionCase{"LongHelp", {"--help"}, Action::kHelp},
                                         ActionCase{"HelpAfterAFile", {"a.csv", "--help"}, Action::kHelp},
                                         ActionCase{"ShortVersion", {"-V"}, Action::kVersion},
                                         ActionCase{"LongVersion", {"--version"}, Action::kVersion},
                                         ActionCase{"ErrorBeforeHelpWins", {"--bogus", "-h"}, Action::kUsageError}),
                         testing_support::CaseName());

// The message is the complete expected text, so changing the wording of a refusal means changing
// its case here too.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;
  friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineRejects : public testing::TestWithParam<UsageCase> {};

TEST_P(CommandLineRejects, WithMessage) {
  ParsedCommandLine parsed = Parse(GetParam().args);
  EXPECT_EQ(parsed.action, Action::kUsageError);
  EXPECT_EQ(parsed.error, GetParam().message);
}

// This ending is shared by the --colors case and the ParseColor cases, and must match the parser's
// text character for character. The SetOption test spells the same ending out in full.
const std::string kUnknownColorHelp =
    "(use #RRGGBB, a name such as red or navy, or an OLE colour number such as 0x80000005)";

// A message quotes the option as it was typed, so the same size error names -s in one case and
// --size in another. Numeric limits are tried just outside the range: 0 and 1025 for jobs, 101 for
// the grid, and 4294967296, one more than 32 unsigned bits hold, for the y step. An empty item is
// refused in --columns "1,,2", although --colors accepts one as a gap. Positions in a colour list
// count from 1, so bleu in "red,bleu" is colour 2.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineRejects,
    testing::Values(
        UsageCase{"UnknownLong", {"--bogus"}, "unknown option '--bogus'"},
        UsageCase{"UnknownWithSuggestion", {"--colour", "red"}, "unknown option '--colour' (did you mean --colors?)"},
        UsageCase{"UnknownPrefix", {"--tit", "x"}, "unknown option '--tit' (did you mean --title?)"},
        UsageCase{"UnknownShort", {"-x"}, "unknown option '-x'"},
        UsageCase{"MissingValue", {"--title"}, "option '--title' needs a value"},
        UsageCase{"MissingShortValue", {"-o"}, "option '-o' needs a value"},
        UsageCase{"EmptyOutput", {"-o", ""}, "option '-o' needs a file name"},
        UsageCase{"FlagWithValue", {"--help=yes"}, "option '--help' takes no value"},
        UsageCase{"ShortFlagWithValue", {"-qv"}, "option '-q' takes no value"},
        UsageCase{"OutputWithSeveralInputs", {"a.csv", "-o", "x.png", "b.csv"},
                  "-o names one picture but 2 files are given; use --output-dir DIR for a batch"},
        UsageCase{"OutputWithOutputDir", {"a.csv", "-o", "x.png", "--output-dir", "d"},
                  "-o and --output-dir cannot be given together"},
        UsageCase{"EmptyOutputDir", {"--output-dir="}, "option '--output-dir' needs a directory name"},
        UsageCase{"OutputDirIsStandardOutput", {"--output-dir", "-", "a.csv", "b.csv"},
                  "option '--output-dir' needs a directory: a batch's pictures cannot go to standard output (write "
                  "./- for a directory named -)"},
        UsageCase{"UnknownFormat", {"--format", "jpg"}, "option '--format' expects bmp or png, not 'jpg'"},
        UsageCase{"JobsZero", {"-j", "0"}, "option '-j' expects a whole number from 1 to 1024, not '0'"},
        UsageCase{"JobsTooMany", {"--jobs", "1025"}, "option '--jobs' expects a whole number from 1 to 1024, not '1025'"},
        UsageCase{"ColumnZero", {"--columns", "0"},
                  "option '--columns': '0' is not a column number (from 1) or a range such as 2-5 or 3-"},
        UsageCase{"ColumnsEmptyItem", {"--columns", "1,,2"},
                  "option '--columns': '' is not a column number (from 1) or a range such as 2-5 or 3-"},
        UsageCase{"ColumnsOpenStart", {"--columns", "-3"},
                  "option '--columns': '-3' is not a column number (from 1) or a range such as 2-5 or 3-"},
        UsageCase{"ColumnsSignedEnd", {"--columns", "2-+3"},
                  "option '--columns': '2-+3' is not a column number (from 1) or a range such as 2-5 or 3-"},
        UsageCase{"ColumnsName", {"--columns", "sales"},
                  "option '--columns': 'sales' is not a column number (from 1) or a range such as 2-5 or 3-"},
        UsageCase{"ColumnsBackwards", {"--columns", "5-2"}, "option '--columns': the range '5-2' runs backwards"},
        UsageCase{"ColumnsOpenRangeNotLast", {"--columns", "3-,1"},
                  "option '--columns': the open range '3-' must come last"},
        UsageCase{"UnknownType", {"--type", "pie"}, "option '--type' expects overlap, side, stacked or 0-2, not 'pie'"},
        UsageCase{"TypeThree", {"-t", "3"}, "option '-t' expects overlap, side, stacked or 0-2, not '3'"},
        UsageCase{"SizeWithoutHeight", {"--size", "640"},
                  "option '--size' expects WIDTHxHEIGHT in pixels, such as 640x480, not '640'"},
        UsageCase{"SizeZero", {"-s", "0x480"}, "option '-s' expects WIDTHxHEIGHT in pixels, such as 640x480, not '0x480'"},
        UsageCase{"SizeNegative", {"-s", "-5x5"}, "option '-s' expects WIDTHxHEIGHT in pixels, such as 640x480, not '-5x5'"},
        UsageCase{"SizeThreeParts", {"-s", "6x4x2"}, "option '-s' expects WIDTHxHEIGHT in pixels, such as 640x480, not '6x4x2'"},
        UsageCase{"SizeBeyondInt32", {"-s", "3000000000x1"},
                  "option '-s' expects WIDTHxHEIGHT in pixels, such as 640x480, not '3000000000x1'"},
        UsageCase{"LabelStepZero", {"--label-step", "0"}, "option '--label-step' expects a whole number of at least 1, not '0'"},
        UsageCase{"GridAboveHundred", {"--grid", "101"}, "option '--grid' expects a whole number from 0 to 100, not '101'"},
        UsageCase{"GridNegative", {"--grid", "-1"}, "option '--grid' expects a whole number from 0 to 100, not '-1'"},
        UsageCase{"GridFraction", {"--grid", "1.5"}, "option '--grid' expects a whole number from 0 to 100, not '1.5'"},
        UsageCase{"LabelBaseText", {"--label-base", "x"}, "option '--label-base' expects a whole number, not 'x'"},
        UsageCase{"YStepZero", {"--y-step", "0"}, "option '--y-step' expects a whole number from 1 to 4294967295, not '0'"},
        UsageCase{"YStepNegative", {"--y-step", "-1"}, "option '--y-step' expects a whole number from 1 to 4294967295, not '-1'"},
        UsageCase{"YStepBeyondUint32", {"--y-step", "4294967296"},
                  "option '--y-step' expects a whole number from 1 to 4294967295, not '4294967296'"},
        UsageCase{"UnknownMarker", {"--marker", "star"},
                  "option '--marker' expects none, triangle, square, circle, diamond or 0, 1, 2, 4, 8, not 'star'"},
        UsageCase{"MarkerThree", {"--marker", "3"},
                  "option '--marker' expects none, triangle, square, circle, diamond or 0, 1, 2, 4, 8, not '3'"},
        UsageCase{"ShortHexColour", {"--background", "#12345"},
                  "option '--background': '#12345' is not a colour of the form #RRGGBB or #RGB"},
        UsageCase{"UnknownColourInList", {"--colors", "red,bleu"},
                  "option '--colors', colour 2: unknown colour 'bleu' " + kUnknownColorHelp}),
    testing_support::CaseName());

// A case expects either a colour with an empty error, or no colour with the full error text.
struct ColorCase {
  const char* name;
  std::string text;
  std::optional<std::uint32_t> ole;  // nothing: refused
  std::string error;
  friend void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.name; }
};

class Colors : public testing::TestWithParam<ColorCase> {};

// The error string starts empty and is compared on success too, so ParseColor must leave it
// untouched when it accepts the text.
TEST_P(Colors, AsOleColours) {
  const ColorCase& c = GetParam();
  std::string error;
  EXPECT_EQ(ParseColor(c.text, error), c.ole);
  EXPECT_EQ(error, c.error);
}

// In the short form each digit is doubled: "#f80" means ff, 88, 00 and is stored as 0x000088FF.
// Plain numbers are already OLE colours, so their bytes are not swapped: 0x00FF8000 stays as it
// is, and decimal 16777215 is 0x00FFFFFF. The top byte picks the form, and the system colours stop
// at 0x8000001E, so 0x8000001F is refused. A bare "0x", "-1" and 4294967296 do not count as
// numbers and get the unknown-colour message.
INSTANTIATE_TEST_SUITE_P(
    Options, Colors,
    testing::Values(
        // #RRGGBB is red first; an OLE colour has red in its low byte.
        ColorCase{"HexRedFirst", "#FF8000", 0x000080FFu, ""},
        ColorCase{"HexLowerCase", "#0a0b0c", 0x000C0B0Au, ""},
        ColorCase{"ShortHex", "#f80", 0x000088FFu, ""},
        ColorCase{"NameAnyCase", "Red", 0x000000FFu, ""},
        ColorCase{"Navy", "navy", 0x00800000u, ""},
        ColorCase{"GreyAndGray", "grey", 0x00808080u, ""},
        ColorCase{"RawNumberUnchanged", "0x00FF8000", 0x00FF8000u, ""},
        ColorCase{"RawDecimal", "16777215", 0x00FFFFFFu, ""},
        ColorCase{"FirstSystemColour", "0x80000000", 0x80000000u, ""},
        ColorCase{"WindowSystemColour", "0x80000005", 0x80000005u, ""},
        ColorCase{"LastSystemColour", "0x8000001E", 0x8000001Eu, ""},
        ColorCase{"PaletteIndexForm", "0x01000003", 0x01000003u, ""},
        ColorCase{"PaletteRelativeForm", "0x02123456", 0x02123456u, ""},
        ColorCase{"PastTheSystemColours", "0x8000001F", std::nullopt,
                  "'0x8000001F' is not a system colour (0x80000000 to 0x8000001E)"},
        ColorCase{"UnknownForm", "0x03000000", std::nullopt,
                  "'0x03000000' is not an OLE colour (0x00BBGGRR, 0x01/0x02 palette forms, or 0x800000NN system colours)"},
        ColorCase{"BadHexDigits", "#GGGGGG", std::nullopt, "'#GGGGGG' is not a colour of the form #RRGGBB or #RGB"},
        ColorCase{"SignedHex", "#-12345", std::nullopt, "'#-12345' is not a colour of the form #RRGGBB or #RGB"},
        ColorCase{"UnknownName", "bleu", std::nullopt, "unknown colour 'bleu' " + kUnknownColorHelp},
        ColorCase{"BareHexPrefix", "0x", std::nullopt, "unknown colour '0x' " + kUnknownColorHelp},
        ColorCase{"Negative", "-1", std::nullopt, "unknown colour '-1' " + kUnknownColorHelp},
        ColorCase{"BeyondUint32", "4294967296", std::nullopt, "unknown colour '4294967296' " + kUnknownColorHelp},
        ColorCase{"Empty", "", std::nullopt, "unknown colour '' " + kUnknownColorHelp}),
    testing_support::CaseName());

TEST(Options, VersionTextNamesVersionAndDescription) {
  EXPECT_EQ(VersionText(), "plotvane " + std::string(kVersion) + "\n" + std::string(kFileDescription) + "\n");
}

TEST(Options, HelpNamesEveryOption) {
  const std::string help = HelpText();
  // These names are written by hand on purpose of the check: a loop over OptionTable would not
  // notice an option that had vanished from the table itself.
  for (const char* option : {"--type", "--title", "--x-title", "--y-title", "--size", "--label-step", "--grid",
                             "--label-base", "--y-step", "--marker", "--background", "--colors", "--output",
                             "--quiet", "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

// ---- The one option table and what is made of it: --help, the front ends' list,
// typed SetOption, the colour names, the manual page. ----

// Whitespace runs as one space, so that wrapped and unwrapped texts compare.
std::string Squeezed(std::string_view text) {
  // Leading whitespace is dropped, and each later run becomes one space, including a run at the
  // end. For example, a space, "a", a newline, two spaces, "b" and a newline give "a b" followed
  // by one space.
  std::string out;
  for (const char c : text) {
    // The cast matters because isspace is undefined for negative values, which a plain char can
    // hold for bytes outside ASCII.
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      // A space is added only after some other character, which both merges a run and drops
      // whitespace at the start.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

TEST(OptionTable, EveryOptionIsInTheHelpWithItsWholeDescription) {
  // The help wraps its lines, so a description can be broken anywhere between words. Squeezing
  // both the help and the description makes a plain substring search work.
  const std::string help = Squeezed(HelpText());
  for (const OptionSpec& option : OptionTable()) {
    EXPECT_NE(help.find("--" + std::string(option.name)), std::string::npos) << option.name;
    EXPECT_NE(help.find(Squeezed(OptionDescription(option))), std::string::npos) << option.name;
  }
}

// The front ends' vocabulary is the table's: what a URL may set, plus the format.
TEST(OptionTable, TheFrontEndsListIsTheTablesChartAndPictureOptions) {
  // The names from ChartOptionDocs are collected here and those from the table below, then
  // compared as sets. An option missing from either side fails the test, while a difference in
  // order does not.
  std::set<std::string> listed;
  for (const ChartOptionDoc& doc : ChartOptionDocs()) {
    listed.insert(std::string(doc.name));
    const OptionSpec& option = *FindOption(doc.name);
    EXPECT_EQ(doc.kind, option.kind) << doc.name;
    EXPECT_EQ(doc.urlMaySet, option.UrlMaySet()) << doc.name;
    EXPECT_EQ(doc.low, option.low) << doc.name;
    EXPECT_EQ(doc.high, option.high) << doc.name;
  }
  std::set<std::string> expected;
  for (const OptionSpec& option : OptionTable()) {
    // Options of kCommand scope steer the command itself and stay off the list. The rest are
    // listed, but only those of kChart scope may be set from a URL.
    if (option.scope != OptionScope::kCommand) expected.insert(std::string(option.name));
    EXPECT_EQ(IsChartOption(option.name), option.scope != OptionScope::kCommand) << option.name;
    EXPECT_EQ(option.UrlMaySet(), option.scope == OptionScope::kChart) << option.name;
  }
  EXPECT_EQ(listed, expected);
  // The format option shows that the two questions are separate: it is on the list, yet a URL may
  // not set it.
  EXPECT_TRUE(listed.count("format") == 1 && !FindOption("format")->UrlMaySet());
  for (const char* steering : {"output", "output-dir", "jobs", "quiet", "help", "version"}) {
    EXPECT_FALSE(IsChartOption(steering)) << steering;
  }
}

// SetOption and the command line reach the same Options, value for value.
struct SetCase {
  const char* name;
  std::string option;
  std::string value;
};

class SetOptionMatches : public testing::TestWithParam<SetCase> {};

// Both routes start from a default Options and must end in equal ones, so a side effect made by
// just one of them is caught as well.
TEST_P(SetOptionMatches, TheCommandLine) {
  const SetCase& c = GetParam();
  Options typed;
  // SetOption returns nothing on success and the error message on refusal.
  ASSERT_EQ(SetOption(typed, c.option, c.value), std::nullopt);
  // Joining name and value with = keeps the value in the same argument, so one that starts with a
  // dash, such as -2019 for label-base, cannot be mistaken for an option.
  const ParsedCommandLine parsed = Parse({"--" + c.option + "=" + c.value});
  ASSERT_EQ(parsed.action, Action::kRun) << parsed.error;
  EXPECT_EQ(typed, parsed.options);
}

// The values include text that a careless split would damage: a title with a comma and a space in
// it, and a colour list with an empty place. The output case also requires SetOption to set
// outputGiven, as -o does.
INSTANTIATE_TEST_SUITE_P(
    OptionTable, SetOptionMatches,
    testing::Values(SetCase{"Type", "type", "stacked"}, SetCase{"Title", "title", "Sales, 2024"},
                    SetCase{"Size", "size", "800x450"}, SetCase{"LabelStep", "label-step", "5"},
                    SetCase{"LabelBase", "label-base", "-2019"}, SetCase{"Grid", "grid", "0"},
                    SetCase{"YStep", "y-step", "4294967295"}, SetCase{"Marker", "marker", "diamond"},
                    SetCase{"Background", "background", "rebeccapurple"},
                    SetCase{"Colors", "colors", "amber,,#102030"}, SetCase{"Columns", "columns", "3,1-2"},
                    SetCase{"Format", "format", "PNG"}, SetCase{"Jobs", "jobs", "3"},
                    SetCase{"Output", "output", "x.png"}),
    testing_support::CaseName());

// A refusal names the option as its caller does.
TEST(OptionTable, SetOptionRefusesInTheCallersWords) {
  // One object takes all the refused calls, so the comparison with a default Options further down
  // covers them together.
  Options options;
  // The last argument is the name to quote in the message. Without it, as in the next call, the
  // option's name is quoted with two dashes in front.
  EXPECT_EQ(SetOption(options, "grid", "101", "grid"), "option 'grid' expects a whole number from 0 to 100, not '101'");
  EXPECT_EQ(SetOption(options, "grid", "101"), "option '--grid' expects a whole number from 0 to 100, not '101'");
  EXPECT_EQ(SetOption(options, "colors", "red,bleu", "colors="),
            "option 'colors=', colour 2: unknown colour 'bleu' (use #RRGGBB, a name such as red or navy, or an OLE "
            "colour number such as 0x80000005)");
  // A suggestion is offered for a near miss: pie becomes size by changing one letter and adding
  // one. The name chart-kind is close to nothing in the table, so it gets no suggestion.
  EXPECT_EQ(SetOption(options, "pie", "1", "pie"), "unknown option 'pie' (did you mean size?)");
  EXPECT_EQ(SetOption(options, "chart-kind", "1", "chart-kind"), "unknown option 'chart-kind'");
  EXPECT_EQ(SetOption(options, "titel", "1", "titel"), "unknown option 'titel' (did you mean title?)");
  // The suggestion copies the caller's spelling as well, so a name quoted with a trailing = is
  // answered with one that also ends in =.
  EXPECT_EQ(SetOption(options, "x-titel", "1", "x-titel="), "unknown option 'x-titel=' (did you mean x-title=?)");
  EXPECT_EQ(SetOption(options, "colours", "1"), "unknown option '--colours' (did you mean --colors?)");
  // The length is given explicitly because a string_view made from the bare literal would end at
  // the NUL, and the value would arrive as just "a".
  EXPECT_EQ(SetOption(options, "title", std::string_view("a\0b", 3), "title"), "option 'title' holds a NUL character");
  // The command line knows --help as an action, but there is no setting behind it, so SetOption
  // reports the name as unknown.
  EXPECT_EQ(SetOption(options, "help", "", "help"), "unknown option 'help'");
  EXPECT_EQ(SetOption(options, "quiet", "yes", "quiet"), "option 'quiet' takes no value");
  EXPECT_EQ(options, Options{});
  // A flag has no value on the command line, but a caller of SetOption has to pass something. The
  // word true switches quiet on, whereas yes was refused above.
  EXPECT_EQ(SetOption(options, "quiet", "true"), std::nullopt);
  EXPECT_TRUE(options.quiet);
}

// A value the parser refuses leaves the option as it was: a caller's earlier setting
// stands.
TEST(OptionTable, ARefusedValueChangesNothing) {
  Options options;
  ASSERT_EQ(SetOption(options, "colors", "red,blue"), std::nullopt);
  const Options before = options;
  // The first colour of this list is valid and the second is not. The earlier red and blue must
  // survive, so a list may be stored only after all of it has been parsed.
  EXPECT_NE(SetOption(options, "colors", "green,nocolour"), std::nullopt);
  EXPECT_NE(SetOption(options, "label-step", "0"), std::nullopt);
  EXPECT_EQ(options, before);
}

// ---- Colours: one vocabulary. ----

TEST(ColorNames, TheCssNamesAndAmber) {
  // The count catches a name lost from the table or added to it, which the few samples below could
  // miss.
  EXPECT_EQ(NamedColors().size(), 149u);  // the 148 CSS names and amber
  struct Named {
    const char* name;
    std::uint32_t rgb;
  };
  // The samples are written as 0xRRGGBB and converted by OleFromRgb before the comparison: gold,
  // 0xFFD700, is expected as 0x0000D7FF. The mixed capitals of LightGoldenrodYellow check that
  // case is ignored.
  for (const Named& c : {Named{"rebeccapurple", 0x663399}, Named{"LightGoldenrodYellow", 0xFAFAD2},
                         Named{"gold", 0xFFD700}, Named{"darkslategrey", 0x2F4F4F}, Named{"aqua", 0x00FFFF},
                         Named{"amber", 0xF0A030}, Named{"navy", 0x000080}, Named{"grey", 0x808080}}) {
    std::string error;
    EXPECT_EQ(ParseColor(c.name, error), OleFromRgb(c.rgb)) << c.name << ": " << error;
  }
  std::string error;
  // A known name with an extra letter must be refused, so matching on the beginning of the text is
  // not enough.
  EXPECT_EQ(ParseColor("ambers", error), std::nullopt);
}

// Every colour name the help and the manual page give as an example is one the
// parser takes; amber, the documented second series colour, once was not.
TEST(ColorNames, TheDocumentationsExamplesAreTaken) {
  const std::string help = HelpText();
  // Each example must both be accepted by the parser and appear in the help, which keeps the
  // shared list and the help text from drifting apart.
  for (const std::string_view name : kColorNameExamples) {
    std::string error;
    EXPECT_TRUE(ParseColor(name, error).has_value()) << name << ": " << error;
    EXPECT_NE(help.find(name), std::string::npos) << name << " is not in the help";
  }
  Options options;
  EXPECT_EQ(SetOption(options, "colors", "blue,amber,red"), std::nullopt);
  // The default palette as the help writes it, in hex.
  const OptionSpec& colors = *FindOption("colors");
  // The default text is written for readers, with notes in brackets and spaces after the commas.
  // It is copied so that these can be removed before it is passed back as a value.
  std::string list(colors.defaults);
  // Each pass removes one note together with the space before it. In "#0000FF (blue), #F0A030" the
  // space is at 7 and the closing bracket at 13, so 13 - 7 + 1 = 7 characters go and "#0000FF,
  // #F0A030" remains.
  for (std::size_t at; (at = list.find(" (")) != std::string::npos;) list.erase(at, list.find(')', at) - at + 1);
  std::erase(list, ' ');
  EXPECT_EQ(SetOption(options, "colors", list), std::nullopt) << list;
  ASSERT_EQ(options.colors.size(), 10u);
  // The second default is amber: 0xF0A030 with red moved to the low byte is 0x0030A0F0.
  EXPECT_EQ(options.colors[1], 0x0030A0F0u);
}

// ---- Manual pages ----

TEST(Manual, TheFilledPageHoldsEveryOptionsDescription) {
  // The real template is read and filled, so this test also fails when the template can't be read
  // or holds a placeholder that CommandManualFields does not supply.
  std::string page;
  std::string error;
  ASSERT_TRUE(ReadInput(PLOTVANE_MANUAL_TEMPLATE, page, error)) << error;
  std::string filled;
  ASSERT_TRUE(FillManualPage(page, CommandManualEntries(), CommandManualFields(), filled, error)) << error;
  EXPECT_EQ(filled.find("@OPTIONS@"), std::string::npos);
  EXPECT_EQ(filled.find("@VERSION@"), std::string::npos);
  for (const OptionSpec& option : OptionTable()) {
    // The page holds roff source, so the description and name are escaped with RoffText before the
    // search. Unescaped text would not be found wherever it contains a hyphen in an option name or
    // a backslash.
    EXPECT_NE(filled.find(RoffText(OptionDescription(option))), std::string::npos) << option.name;
    EXPECT_NE(filled.find("\\fB\\-\\-" + RoffText(option.name) + "\\fR"), std::string::npos) << option.name;
  }
}

TEST(Manual, FieldsAreFilledAndAnUnknownOneRefused) {
  // The two entries share a group, which should yield a single heading. The 0 in place of a short
  // letter means the option has only its long name, so its line begins directly with the bold long
  // form.
  const ManualEntry entries[] = {{"Limits", 'j', "jobs", "N", "Charts at once. Default: 4."},
                                 {"Limits", 0, "max-body", "BYTES", ".dot first, back\\slash"}};
  // VERSION is the only field supplied, which is what makes the DATE placeholder at the end of the
  // test an unknown one.
  const std::pair<std::string, std::string> fields[] = {{"VERSION", "9.9"}};
  std::string out;
  std::string error;
  // The template also holds an at sign that is not part of a placeholder; that line must come
  // through unchanged.
  ASSERT_TRUE(FillManualPage(".TH X 1 \"@VERSION@\"\nuser@example.org\n@OPTIONS@\n.SH END\n", entries, fields, out,
                             error))
      << error;
  // Roff reads a line that starts with a dot as a request, so the description beginning with .dot
  // gets a zero-width \& in front. A backslash is written as \e, and the hyphens in option names
  // as \-, so that they print as typed.
  EXPECT_EQ(out,
            ".TH X 1 \"9.9\"\nuser@example.org\n.SS Limits\n.TP\n\\fB\\-j\\fR, \\fB\\-\\-jobs\\fR \\fIN\\fR\n"
            "Charts at once. Default: 4.\n.TP\n\\fB\\-\\-max\\-body\\fR \\fIBYTES\\fR\n\\&.dot first, back\\eslash\n"
            ".SH END\n");
  // An unknown placeholder is an error that names it, rather than being left in the page or
  // replaced with nothing.
  EXPECT_FALSE(FillManualPage("@DATE@\n", entries, fields, out, error));
  EXPECT_EQ(error, "the template holds @DATE@, which no one fills");
}

}  // namespace
}  // namespace plotvane::cli
