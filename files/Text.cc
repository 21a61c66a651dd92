/*
 * Replaces substrings, converts between UTF-16 text and integers, and splits paths. No state is
 * kept between calls. The path functions share one separator search, so folder part plus file name
 * rebuilds the path.
 */
#include "files/Text.h"

#include <algorithm>
#include <limits>

namespace tcv {

void ReplaceAll(std::u16string& text, const std::u16string& what,
                const std::u16string& with) {
  // An empty match would leave start where it is and loop for ever.
  if (what.empty()) return;
  std::u16string out;
  size_t start = 0;
  for (size_t at; (at = text.find(what, start)) != std::u16string::npos;
       start = at + what.size()) {
    out.append(text, start, at - start);
    out += with;
  }
  // A match moves start past at least one character, so 0 means none was found.
  if (start == 0) return;
  out.append(text, start, std::u16string::npos);
  text.swap(out);
}

int64_t TextToNumber(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // Accumulate as a negative number so that INT64_MIN is reachable.
  const int64_t low = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    int digit = text[i] - u'0';
    // Division truncates toward zero: at -922337203685477580 a digit 8 still fits and gives
    // exactly INT64_MIN, while a 9 saturates. Once value is low, further digits land here again.
    if (value < (low + digit) / 10) {
      value = low;
      continue;
    }
    value = value * 10 - digit;
  }
  if (negative) return value;
  // INT64_MIN has no positive counterpart, so negating it would overflow.
  return value == low ? std::numeric_limits<int64_t>::max() : -value;
}

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

std::u16string NumberToText(int64_t value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

static size_t AfterLastSeparator(const std::u16string& path) {
  size_t at = path.find_last_of(u"\\/");
  return at == std::u16string::npos ? 0 : at + 1;
}

std::u16string FolderPart(const std::u16string& path) {
  return path.substr(0, AfterLastSeparator(path));
}

std::u16string FileNamePart(const std::u16string& path) {
  return path.substr(AfterLastSeparator(path));
}

std::u16string NameWithoutExtension(const std::u16string& path) {
  std::u16string name = FileNamePart(path);
  size_t dot = name.rfind(u'.');
  // "a.b.c" gives "a.b"; ".ini", "a." and "v1. x" stay whole.
  if (dot == std::u16string::npos || dot == 0 || dot + 1 == name.size() ||
      name.find(u' ', dot) != std::u16string::npos)
    return name;
  return name.substr(0, dot);
}

}  // namespace tcv
