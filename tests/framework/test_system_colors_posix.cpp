// SPDX-License-Identifier: MIT
// Off Windows there is no desktop to ask: system colours are the classic default
// scheme, whatever the machine.
#include <gtest/gtest.h>

#include <cstdint>

#include "entry/ole_color.h"
#include "framework/system_colors.h"

namespace plotvane {
namespace {

TEST(SystemColors, AreTheClassicScheme) {
  const struct {
    int index;
    COLORREF color;
  } cases[] = {
      {0, RGB(212, 208, 200)},   // scroll bar
      {1, RGB(58, 110, 165)},    // desktop
      {5, RGB(255, 255, 255)},   // window
      {8, RGB(0, 0, 0)},         // window text
      {13, RGB(10, 36, 106)},    // highlight: the classic dark blue
      {15, RGB(212, 208, 200)},  // button face
      {21, RGB(64, 64, 64)},     // 3-D dark shadow
      {24, RGB(255, 255, 225)},  // tooltip background
      {27, RGB(166, 202, 240)},  // active caption gradient
      {30, RGB(212, 208, 200)},  // menu bar, the last
  };
  for (const auto& c : cases) {
    COLORREF color = 0xDEADBEEF;
    EXPECT_TRUE(OleTranslateColor(0x80000000u | static_cast<std::uint32_t>(c.index), &color)) << c.index;
    EXPECT_EQ(color, c.color) << c.index;
  }
  for (int i = 0; i < kSystemColorCount; ++i) EXPECT_EQ(GetSysColor(i) >> 24, 0u) << i;
}

}  // namespace
}  // namespace plotvane
