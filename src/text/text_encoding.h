// SPDX-License-Identifier: MIT
// How the bytes of a text become characters: texts are UTF-8 or Windows-1252.
//
// A text that is valid UTF-8 and holds at least one multi-byte sequence is read as
// UTF-8. Any other text is read byte by byte as Windows-1252, the way GDI reads an
// ANSI string on a Western system; ASCII reads the same either way. Valid UTF-8 here
// is the strict form: no overlong sequence, no surrogate (U+D800-U+DFFF), nothing
// above U+10FFFF, no sequence cut short. One faulty sequence anywhere sends the whole
// text down the Windows-1252 path, so a text is never read half one way and half the
// other.
//
// Shared by every implementation of the text operations, whatever draws the glyphs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plotvane {

// The length of the strictly valid UTF-8 sequence starting at `at` (< text.size())
// and its character; 0 when the bytes there are no valid sequence.
std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t* character);

// True when `text` is read as UTF-8: strictly valid and not plain ASCII.
bool IsUtf8Text(std::string_view text);

// The characters `text` stands for, by the rule above.
std::u32string DecodeText(std::string_view text);

// The character a byte of Windows-1252 text stands for; the five bytes the code page
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters
// of the same value.
char32_t Windows1252ToUnicode(unsigned char ch);

// The byte of Windows-1252 that stands for `character`, the inverse of the above; -1
// for a character the code page lacks (U+0080-U+009F other than those five among them).
int Windows1252FromUnicode(char32_t character);

}  // namespace plotvane
