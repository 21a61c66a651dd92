// Paths are XML character data in the viewer's file: "&" is legal in Windows
// file names and written raw would make the whole file unreadable to an XML
// reader. "<" and ">" cannot occur in Windows names but are escaped alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tcv {

std::u16string EscapeXml(std::u16string_view text);

// One character of escaped text: a predefined entity or a character
// reference stands for the character it names; anything else after "&",
// like any other unit, stands for itself.
struct EscapedCharacter {
  char16_t Units[2] = {};
  size_t UnitCount = 1;  // 2 for a reference above U+FFFF
  size_t Length = 1;     // units of escaped text it takes
};

// The character that starts at offset at, which is inside text. No escape
// holds a "<" or "|", so a piece of text that ends just before one of them
// reads as it does inside the whole text.
EscapedCharacter EscapedCharacterAt(std::u16string_view text, size_t at);

std::u16string UnescapeXml(std::u16string_view text);

}  // namespace tcv
