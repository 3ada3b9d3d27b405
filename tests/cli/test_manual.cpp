// SPDX-License-Identifier: MIT
// The manual page keeps in step with --help: the same options, the same version.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "cli_test_support.h"
#include "options.h"
#include "plotvane_version.h"

namespace plotvane::cli {
namespace {

using testing_support::OptionNames;

// The page's text without the roff escapes that hide dashes and fonts.
std::string PageText() {
  std::string page = testing_support::ReadFile(PLOTVANE_MANUAL);
  page = std::regex_replace(page, std::regex(R"(\\f[BIRP])"), "");
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  page = std::regex_replace(page, std::regex(R"(\\c|\\&)"), "");
  return page;
}

TEST(Manual, NamesEveryOptionOfTheHelpAndNoOther) {
  const std::set<std::string> help = OptionNames(HelpText());
  const std::set<std::string> page = OptionNames(PageText());
  ASSERT_GT(help.size(), 20u) << "the help's options were not found";
  for (const std::string& name : help) EXPECT_TRUE(page.count(name) == 1) << name << " is missing from the manual page";
  for (const std::string& name : page) EXPECT_TRUE(help.count(name) == 1) << name << " is in the manual page only";
}

// The exit statuses and the signals named beside them, from the help's paragraph and
// the page's section on them.
std::set<std::string> ExitStatuses(const std::string& text, const std::string& start, const std::string& end) {
  const std::size_t from = text.find(start);
  if (from == std::string::npos) return {};
  const std::string part = text.substr(from, text.find(end, from + start.size()) - from);
  static const std::regex kStatus(R"(\b([0-9]+|SIG[A-Z]+)\b)");
  std::set<std::string> statuses;
  for (auto it = std::sregex_iterator(part.begin(), part.end(), kStatus); it != std::sregex_iterator(); ++it) {
    statuses.insert((*it)[1].str());
  }
  return statuses;
}

TEST(Manual, ListsTheExitStatusesOfTheHelp) {
  const std::set<std::string> help = ExitStatuses(HelpText(), "Exit status:", "\n\n");
  const std::set<std::string> page = ExitStatuses(PageText(), ".SH EXIT STATUS", ".SH ");
  EXPECT_EQ(help, page);
  for (const char* status : {"0", "1", "2", "128", "141", "SIGINT", "SIGTERM", "SIGHUP", "SIGPIPE"}) {
    EXPECT_EQ(help.count(status), 1u) << status << " is missing from the help";
  }
}

TEST(Manual, CarriesTheVersion) {
  EXPECT_NE(PageText().find("\"plotvane " + std::string(kVersion) + "\""), std::string::npos);
}

}  // namespace
}  // namespace plotvane::cli
