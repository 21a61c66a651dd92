// Letters and separators as Windows names and settings keys take them:
// ASCII only, whatever the locale, so that every room compares alike.
#pragma once

#include <string_view>

namespace tcv {

// "\" and "/" both separate levels: Windows accepts either, and on Linux
// the executable's own folder arrives with "/".
inline bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

template <typename Char>
constexpr Char FoldAsciiCase(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

// Equal but for the case of ASCII letters; other letters compare as they are.
template <typename Char>
bool EqualIgnoringAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  return true;
}

}  // namespace tcv
