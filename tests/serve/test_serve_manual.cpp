// SPDX-License-Identifier: MIT
// The server's manual page keeps in step with its --help: the same options, each with
// the same words, and the version.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "cli_test_support.h"
#include "serve_command.h"
// After the options' Action enum, whose kVersion would shadow it.
#include "plotvane_version.h"

namespace plotvane::serve {
namespace {

using cli::testing_support::OptionNames;

// A text with its roff escapes undone and every run of blanks and line ends one space,
// so that a wrapped help line and a page's line compare as words.
std::string Words(std::string text, bool roff) {
  if (roff) {
    text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    text = std::regex_replace(text, std::regex(R"(\\e)"), "\\");
    text = std::regex_replace(text, std::regex(R"(\\c|\\&)"), "");
    text = std::regex_replace(text, std::regex(R"(^\.[A-Z]+.*$)", std::regex::multiline), "");
  }
  return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

// The page's OPTIONS section.
std::string PageOptions() {
  const std::string page = cli::testing_support::ReadFile(PLOTVANE_SERVE_MANUAL);
  const std::size_t from = page.find(".SH OPTIONS");
  EXPECT_NE(from, std::string::npos) << "the page has no OPTIONS section";
  if (from == std::string::npos) return {};
  return page.substr(from, page.find(".SH ", from + 1) - from);
}

// The help's options: from the first option line to the paragraph after them.
std::string HelpOptions() {
  const std::string help = ServeHelpText();
  const std::size_t from = help.find("\n  ");
  const std::size_t listen = help.find("\n      --listen");
  const std::size_t start = listen != std::string::npos ? listen : from;
  return help.substr(start, help.find("\n\n", start) - start);
}

TEST(ServeManual, ListsTheOptionsOfTheHelpAndNoOther) {
  const std::set<std::string> help = OptionNames(HelpOptions());
  const std::set<std::string> page = OptionNames(Words(PageOptions(), true));
  ASSERT_GE(help.size(), 12u) << "the help's options were not found";
  EXPECT_EQ(help, page);
}

TEST(ServeManual, SaysOfEachOptionWhatTheHelpSays) {
  const std::string page = Words(PageOptions(), true);
  const std::string help = Words(HelpOptions(), false);
  for (const cli::OptionSpec& option : ServeOptionTable()) {
    const std::string text = Words(cli::OptionDescription(option), false);
    EXPECT_NE(help.find(text), std::string::npos) << "--" << option.name << ": the help lacks " << text;
    EXPECT_NE(page.find(text), std::string::npos) << "--" << option.name << ": the page lacks " << text;
  }
}

TEST(ServeManual, CarriesTheVersion) {
  const std::string page = cli::testing_support::ReadFile(PLOTVANE_SERVE_MANUAL);
  EXPECT_NE(page.find("\"plotvane " + std::string(cli::kVersion) + "\""), std::string::npos);
}

}  // namespace
}  // namespace plotvane::serve
