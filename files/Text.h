// Text, number and path rules shared by the configuration, position and
// view code.
#pragma once

#include <cstdint>
#include <string>

namespace tcv {

// Replaces every occurrence of what, left to right, without overlaps.
void ReplaceAll(std::u16string& text, const std::u16string& what,
                const std::u16string& with);

// Leading blanks and tabs skipped, an optional sign, then decimal digits up
// to the first non-digit; no digits give 0. Saturates instead of overflowing.
int64_t TextToNumber(const std::u16string& text);

// Clamped into 32 bits: the files' numbers are 32-bit, whatever digits a
// file holds.
int32_t ClampToInt32(int64_t value);

// Decimal, a leading "-" for negative values, no leading zeros.
std::u16string NumberToText(int64_t value);

// Everything up to and including the last "\" or "/"; empty when none.
std::u16string FolderPart(const std::u16string& path);

// The name after the last "\" or "/".
std::u16string FileNamePart(const std::u16string& path);

// The file name less the text from its last dot on, where that dot is
// neither the first nor the last character of the name and no blank
// follows it.
std::u16string NameWithoutExtension(const std::u16string& path);

}  // namespace tcv
