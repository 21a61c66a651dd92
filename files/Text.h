// Text and path rules shared by the configuration, position and view code.
// Positions count UTF-16 units from 1; 0 means "not found".
#pragma once

#include <cstdint>
#include <string>

namespace tcv {

// The first occurrence of what at or after from (from below 1 counts as 1),
// compared with case; 0 when there is none.
size_t Find(const std::u16string& text, const std::u16string& what,
            int64_t from = 1);

// Replaces every occurrence of what, left to right, without overlaps.
void ReplaceAll(std::u16string& text, const std::u16string& what,
                const std::u16string& with);

// count characters from position from (counted from 1), clipped to the text.
std::u16string Mid(const std::u16string& text, int64_t from, int64_t count);

// Leading blanks and tabs skipped, an optional sign, then decimal digits up
// to the first non-digit; no digits give 0. Saturates instead of overflowing.
int64_t TextToNumber(const std::u16string& text);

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
