// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "framework/cstring.h"

namespace plotvane {
namespace {

std::vector<std::string> Items(const CStringArray& array) {
  std::vector<std::string> items;
  for (int i = 0; i < array.GetSize(); ++i) items.push_back(array.GetAt(i).str());
  return items;
}

TEST(CStringArray, SettingAViewDoesWhatSettingACStringDoes) {
  // Appending, replacing and growing past the end, with texts short enough to be held
  // in place and long ones, one array set from views and one from CStrings.
  const std::string longText(100, 'q');
  const struct {
    int index;
    std::string_view text;
  } steps[] = {
      {0, "0"}, {1, "12"}, {1, "replaced"}, {2, longText}, {5, "past the end"}, {3, ""},
      {6, "2147483647"}, {0, longText}, {6, "-2147483648"}, {9, ""},
  };
  CStringArray fromViews;
  CStringArray fromTexts;
  for (const auto& step : steps) {
    fromViews.SetAtGrow(step.index, step.text);
    fromTexts.SetAtGrow(step.index, CString(step.text));
    EXPECT_EQ(Items(fromViews), Items(fromTexts)) << "after setting " << step.index;
  }
  EXPECT_EQ(fromViews.GetSize(), 10);
  EXPECT_EQ(fromViews.GetAt(4).str(), "");
}

}  // namespace
}  // namespace plotvane
