// SPDX-License-Identifier: MIT
// The one colour vocabulary of every way in (command line, server, Python package):
//   - #RRGGBB and #RGB, red first as on the web;
//   - a name: the 148 CSS colour names that web pages and matplotlib know (red, navy,
//     rebeccapurple, lightgoldenrodyellow, gray and grey, ...), and amber (#F0A030,
//     the default second series), in any letter case;
//   - an OLE colour number in decimal or 0x hex: 0x00BBGGRR, a palette form 0x01/0x02,
//     or a system colour 0x80000000 to 0x8000001E.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace plotvane::cli {

struct NamedColor {
  std::string_view name;  // lower case
  std::uint32_t rgb;      // 0xRRGGBB, as written in #RRGGBB
};

// Every colour name, sorted by name.
std::span<const NamedColor> NamedColors();

// The colour of a name in any letter case, as 0xRRGGBB.
std::optional<std::uint32_t> FindNamedColor(std::string_view name);

// #RRGGBB (red first, as on the web) as the OLE colour 0x00BBGGRR.
constexpr std::uint32_t OleFromRgb(std::uint32_t rgb) {
  return ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
}

// The colour names the help and the manual page give as examples; each is one the
// parser takes.
inline constexpr std::string_view kColorNameExamples[] = {"red", "navy", "rebeccapurple", "amber"};

}  // namespace plotvane::cli
