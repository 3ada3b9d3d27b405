// SPDX-License-Identifier: MIT
// The one option table and what is made of it: --help, the front ends' list, typed
// SetOption, the colour names.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "colors.h"
#include "input_file.h"
#include "manual.h"
#include "options.h"

namespace plotvane::cli {
namespace {

// The pointers borrow the strings in args, so they are good only while args lives. No program name
// goes in front: the first argument is already an option.
ParsedCommandLine Parse(const std::vector<std::string>& args) {
  std::vector<const char*> pointers;
  for (const std::string& a : args) pointers.push_back(a.c_str());
  return ParseCommandLine(pointers);
}

// Whitespace runs as one space, so that wrapped and unwrapped texts compare.
std::string Squeezed(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // The cast matters because char may be signed, and std::isspace is undefined for negative
    // values other than EOF.
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      // A leading run vanishes because out is still empty, but a trailing run leaves one space: "
      // a \n b " becomes "a b ".
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// Both sides go through Squeezed, so a description that the help breaks over several lines still
// matches as one piece.
TEST(OptionTable, EveryOptionIsInTheHelpWithItsWholeDescription) {
  const std::string help = Squeezed(HelpText());
  for (const OptionSpec& option : OptionTable()) {
    EXPECT_NE(help.find("--" + std::string(option.name)), std::string::npos) << option.name;
    EXPECT_NE(help.find(Squeezed(OptionDescription(option))), std::string::npos) << option.name;
  }
}

// The front ends' vocabulary is the table's: what a URL may set, plus the format.
TEST(OptionTable, TheFrontEndsListIsTheTablesChartAndPictureOptions) {
  // Sets make the comparison one of membership: order and repeats don't count.
  std::set<std::string> listed;
  for (const ChartOptionDoc& doc : ChartOptionDocs()) listed.insert(std::string(doc.name));
  std::set<std::string> expected;
  for (const OptionSpec& option : OptionTable()) {
    // The scope decides everything here: kCommand keeps an option off the list, kChart puts it on
    // the list and opens it to URLs, and any other scope lists it but closes it to URLs.
    if (option.scope != OptionScope::kCommand) expected.insert(std::string(option.name));
    EXPECT_EQ(IsChartOption(option.name), option.scope != OptionScope::kCommand) << option.name;
    EXPECT_EQ(option.UrlMaySet(), option.scope == OptionScope::kChart) << option.name;
  }
  EXPECT_EQ(listed, expected);
  // format is the listed option that a URL may not set. The && looks it up only once it is known
  // to be listed.
  EXPECT_TRUE(listed.count("format") == 1 && !FindOption("format")->UrlMaySet());
  // These names are spelled out because the loop above follows the table: an option moved to
  // another scope by mistake would pass there but fails here.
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

// The value travels once as a bare string and once joined to its option by "=", which keeps
// "-2019" from standing as an argument of its own. Comparing whole Options also catches a route
// that touches some other field.
TEST_P(SetOptionMatches, TheCommandLine) {
  const SetCase& c = GetParam();
  Options typed;
  ASSERT_EQ(SetOption(typed, c.option, c.value), std::nullopt);
  const ParsedCommandLine parsed = Parse({"--" + c.option + "=" + c.value});
  ASSERT_EQ(parsed.action, Action::kRun) << parsed.error;
  EXPECT_EQ(typed, parsed.options);
}

// The values lean towards edges: a negative base, 4294967295 (the largest 32-bit unsigned number),
// an empty item between two commas, an upper-case format. Only agreement between the two routes is
// checked, not what a value comes to mean.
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
  // One object goes through all the refusals, so the single comparison with Options{} further down
  // shows that none of them left a trace.
  Options options;
  EXPECT_EQ(SetOption(options, "grid", "101", "grid"), "option 'grid' expects a whole number from 0 to 100, not '101'");
  // Without the fourth argument the message names the option as the command line spells it, with
  // two dashes.
  EXPECT_EQ(SetOption(options, "grid", "101"), "option '--grid' expects a whole number from 0 to 100, not '101'");
  // List items count from 1, so "bleu" in "red,bleu" is colour 2, and the caller's "colors=" is
  // quoted unchanged.
  EXPECT_EQ(SetOption(options, "colors", "red,bleu", "colors="),
            "option 'colors=', colour 2: unknown colour 'bleu' (use #RRGGBB, a name such as red or navy, or an OLE "
            "colour number such as 0x80000005)");
  EXPECT_EQ(SetOption(options, "pie", "1", "pie"), "unknown option 'pie'");
  EXPECT_EQ(SetOption(options, "help", "", "help"), "unknown option 'help'");
  EXPECT_EQ(SetOption(options, "quiet", "yes", "quiet"), "option 'quiet' takes no value");
  // This has to precede the accepted call below, which changes quiet.
  EXPECT_EQ(options, Options{});
  EXPECT_EQ(SetOption(options, "quiet", "true"), std::nullopt);
  EXPECT_TRUE(options.quiet);
}

// A value the parser refuses leaves the option as it was: a caller's earlier setting
// stands.
TEST(OptionTable, ARefusedValueChangesNothing) {
  Options options;
  ASSERT_EQ(SetOption(options, "colors", "red,blue"), std::nullopt);
  const Options before = options;
  // "green" is valid and comes first, so this fails if items are stored as they are parsed instead
  // of after the whole list is accepted.
  EXPECT_NE(SetOption(options, "colors", "green,nocolour"), std::nullopt);
  EXPECT_NE(SetOption(options, "label-step", "0"), std::nullopt);
  EXPECT_EQ(options, before);
}

// ---- Colours: one vocabulary. ----

TEST(ColorNames, TheCssNamesAndAmber) {
  EXPECT_EQ(NamedColors().size(), 149u);  // the 148 CSS names and amber
  struct Named {
    const char* name;
    std::uint32_t rgb;
  };
  for (const Named& c : {Named{"rebeccapurple", 0x663399}, Named{"LightGoldenrodYellow", 0xFAFAD2},
                         Named{"gold", 0xFFD700}, Named{"darkslategrey", 0x2F4F4F}, Named{"aqua", 0x00FFFF},
                         Named{"amber", 0xF0A030}, Named{"navy", 0x000080}, Named{"grey", 0x808080}}) {
    std::string error;
    // ParseColor yields OLE order, with red in the lowest byte, so the RGB constants are converted
    // before comparing.
    EXPECT_EQ(ParseColor(c.name, error), OleFromRgb(c.rgb)) << c.name << ": " << error;
  }
  std::string error;
  // One letter too many: a known name must match whole, not as a prefix.
  EXPECT_EQ(ParseColor("ambers", error), std::nullopt);
}

// Every colour name the help and the manual page give as an example is one the
// parser takes; amber, the documented second series colour, once was not.
TEST(ColorNames, TheDocumentationsExamplesAreTaken) {
  const std::string help = HelpText();
  for (const std::string_view name : kColorNameExamples) {
    std::string error;
    EXPECT_TRUE(ParseColor(name, error).has_value()) << name << ": " << error;
    EXPECT_NE(help.find(name), std::string::npos) << name << " is not in the help";
  }
  Options options;
  EXPECT_EQ(SetOption(options, "colors", "blue,amber,red"), std::nullopt);
  // The default palette as the help writes it, in hex.
  const OptionSpec& colors = *FindOption("colors");
  std::string list(colors.defaults);
  // Each pass cuts one bracketed note with the space before it. In "#F0A030 (amber)" at is 7 and
  // the bracket closes at 14, so 8 characters go and "#F0A030" stays.
  for (std::size_t at; (at = list.find(" (")) != std::string::npos;) list.erase(at, list.find(')', at) - at + 1);
  std::erase(list, ' ');
  EXPECT_EQ(SetOption(options, "colors", list), std::nullopt) << list;
  // An assertion that stops the test, since the next line indexes the list.
  ASSERT_EQ(options.colors.size(), 10u);
  // #F0A030 in OLE order: blue 30, green A0, red F0.
  EXPECT_EQ(options.colors[1], 0x0030A0F0u);
}

// ---- Manual pages ----

TEST(Manual, TheFilledPageHoldsEveryOptionsDescription) {
  std::string page;
  std::string error;
  ASSERT_TRUE(ReadInput(PLOTVANE_MANUAL_TEMPLATE, page, error)) << error;
  std::string filled;
  ASSERT_TRUE(FillManualPage(page, CommandManualEntries(), CommandManualFields(), filled, error)) << error;
  EXPECT_EQ(filled.find("@OPTIONS@"), std::string::npos);
  EXPECT_EQ(filled.find("@VERSION@"), std::string::npos);
  for (const OptionSpec& option : OptionTable()) {
    // The page holds escaped text, so the description is escaped the same way before the search.
    EXPECT_NE(filled.find(RoffText(OptionDescription(option))), std::string::npos) << option.name;
    // The closing \fR ends the name, so "output" can't be satisfied by "output-dir".
    EXPECT_NE(filled.find("\\fB\\-\\-" + RoffText(option.name) + "\\fR"), std::string::npos) << option.name;
  }
}

TEST(Manual, FieldsAreFilledAndAnUnknownOneRefused) {
  // Two entries of one group must share a single heading, and a short letter of 0 means the long
  // form stands alone. The second description starts with a dot, which roff would take for a
  // request without the \& before it, and holds a backslash, which has to come out as \e.
  const ManualEntry entries[] = {{"Limits", 'j', "jobs", "N", "Charts at once. Default: 4."},
                                 {"Limits", 0, "max-body", "BYTES", ".dot first, back\\slash"}};
  const std::pair<std::string, std::string> fields[] = {{"VERSION", "9.9"}};
  std::string out;
  std::string error;
  // The lone @ in the second line opens no field and must pass through untouched.
  ASSERT_TRUE(FillManualPage(".TH X 1 \"@VERSION@\"\nuser@example.org\n@OPTIONS@\n.SH END\n", entries, fields, out,
                             error))
      << error;
  EXPECT_EQ(out,
            ".TH X 1 \"9.9\"\nuser@example.org\n.SS Limits\n.TP\n\\fB\\-j\\fR, \\fB\\-\\-jobs\\fR \\fIN\\fR\n"
            "Charts at once. Default: 4.\n.TP\n\\fB\\-\\-max\\-body\\fR \\fIBYTES\\fR\n\\&.dot first, back\\eslash\n"
            ".SH END\n");
  EXPECT_FALSE(FillManualPage("@DATE@\n", entries, fields, out, error));
  EXPECT_EQ(error, "the template holds @DATE@, which no one fills");
}

}  // namespace
}  // namespace plotvane::cli
