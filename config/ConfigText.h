// Offsets and small pieces of text for the configuration's tag-by-tag
// patching. Offsets count UTF-16 units from 0; kNotFound marks an absent
// tag, as std::u16string_view::find reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/Text.h"  // ClampToInt32

namespace tcv {

using TextView = std::u16string_view;

inline constexpr size_t kNotFound = TextView::npos;

// An entry's tags are one of these, the entry's number in digits, and ">".
inline constexpr TextView kEntryOpenPrefix = u"<Cache";
inline constexpr TextView kEntryClosePrefix = u"</Cache";

// The search from an offset that may already be kNotFound, so that a chain
// of searches stops at the first missing tag.
inline size_t FindAfter(TextView text, TextView what, size_t from) {
  return from == kNotFound ? kNotFound : text.find(what, from);
}

inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The number value of a piece of text (see TextToNumber).
int64_t NumberIn(TextView text);

// Replaces every occurrence of what, left to right, without overlaps, by
// text of the same length, in place: no copy of the whole text is made.
void ReplaceEverySameLength(std::u16string& text, TextView what, TextView with);

}  // namespace tcv
