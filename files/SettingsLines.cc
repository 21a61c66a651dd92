#include "files/SettingsLines.h"

#include <algorithm>
#include <cstring>

#include "platform/ascii.h"

namespace tcv {

namespace {

std::string_view TrimEnd(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsSettingsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string_view TrimStart(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsSettingsBlank(text[start])) ++start;
  return text.substr(start);
}

}  // namespace

bool IsSettingsBlank(char c) { return c == ' ' || c == '\t'; }

// memchr, not a loop over the bytes, as a file of many thousand entries is
// searched on every launch; in short stretches, so that a file whose lines
// all end in one kind never has the other searched for to its end.
size_t SettingsLineEnd(std::string_view text, size_t at) {
  constexpr size_t kStretch = 256;
  while (at < text.size()) {
    const char* begin = text.data() + at;
    size_t length = std::min(kStretch, text.size() - at);
    const void* lf = std::memchr(begin, '\n', length);
    if (lf) length = static_cast<size_t>(static_cast<const char*>(lf) - begin);
    const void* cr = std::memchr(begin, '\r', length);
    if (cr) return at + static_cast<size_t>(static_cast<const char*>(cr) - begin);
    if (lf) return at + length;
    at += length;
  }
  return text.size();
}

std::string_view TrimSettingsBlanks(std::string_view text) { return TrimEnd(TrimStart(text)); }

SettingsItem ParseSettingsLine(std::string_view line) {
  using Kind = SettingsItemKind;
  if (line[0] == ';') {
    size_t start = line.size() > 1 && line[1] == ' ' ? 2 : 1;
    return {Kind::kComment, line.substr(start), {}};
  }
  if (line[0] == '[') {
    size_t close = line.find(']');
    size_t length = close == std::string_view::npos ? std::string_view::npos : close - 1;
    return {Kind::kSection, line.substr(1, length), {}};
  }
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {Kind::kEntry, TrimEnd(line), {}};
  return {Kind::kEntry, TrimEnd(line.substr(0, equals)), TrimStart(line.substr(equals + 1))};
}

bool SettingsKeysMatch(std::string_view a, std::string_view b) {
  return EqualIgnoringAsciiCase(a, b);
}

}  // namespace tcv
