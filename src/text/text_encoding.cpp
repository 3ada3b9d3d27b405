// SPDX-License-Identifier: MIT
#include "text/text_encoding.h"

#include <cstddef>
#include <cstdint>

namespace plotvane {

// The lead byte fixes the length and the smallest allowed value, each continuation byte adds six
// bits, and the range test comes last. `*character` is written only on success. IsUtf8Text and
// DecodeText both step through a text by the length returned here.
std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t* character) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;  // the smallest character of that length: below it is overlong
  if (lead < 0x80) {
    *character = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, least = 0x10000;
  } else {
    return 0;  // a continuation byte, a lead of an overlong pair, or beyond U+10FFFF
  }
  // Since `at` is below the size, the subtraction cannot wrap, and testing it first keeps the loop
  // inside the text.
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = byte(at + i);
    if ((next & 0xC0u) != 0x80u) return 0;
    // The bytes E2 82 AC go 0x2, 0x82, 0x20AC.
    value = (value << 6) | (next & 0x3Fu);
  }
  // The lead byte alone lets these through: E0 80 80 comes to 0, below 0x800; ED A0 80 to the
  // surrogate 0xD800; F4 90 80 80 to 0x110000.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *character = value;
  return length;
}

bool IsUtf8Text(std::string_view text) {
  bool multiByte = false;
  for (std::size_t at = 0; at < text.size();) {
    char32_t ignored = 0;
    const std::size_t length = Utf8Sequence(text, at, &ignored);
    // Without this return a length of 0 would leave `at` in place and the loop would never end.
    if (length == 0) return false;
    multiByte = multiByte || length > 1;
    at += length;
  }
  return multiByte;
}

std::u32string DecodeText(std::string_view text) {
  std::u32string out;
  // Each character takes at least one byte, so the byte count is enough on either path.
  out.reserve(text.size());
  if (IsUtf8Text(text)) {
    for (std::size_t at = 0; at < text.size();) {
      char32_t character = 0;
      // The length is at least 1 here, because IsUtf8Text has accepted these same bytes.
      at += Utf8Sequence(text, at, &character);
      out.push_back(character);
    }
  } else {
    for (const char c : text) out.push_back(Windows1252ToUnicode(static_cast<unsigned char>(c)));
  }
  return out;
}

namespace {
// The characters of bytes 0x80-0x9F; every other byte stands for the character of its
// own value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

char32_t Windows1252ToUnicode(unsigned char ch) {
  if (ch >= 0x80 && ch < 0xA0) return kHigh[ch - 0x80];
  return ch;
}

int Windows1252FromUnicode(char32_t character) {
  if (character < 0x80 || (character >= 0xA0 && character < 0x100)) return static_cast<int>(character);
  // U+20AC is found at index 0 and gives 0x80; U+0080 is not in the table and falls through to -1.
  for (int i = 0; i < 32; ++i) {
    if (char32_t{kHigh[i]} == character) return 0x80 + i;
  }
  return -1;
}

}  // namespace plotvane
