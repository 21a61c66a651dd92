// The line grammar of settings files: how a line reads as an item, how an
// item is written, and when two keys are one.
#pragma once

#include <cstddef>
#include <string_view>

namespace tcv {

enum class SettingsItemKind { kComment, kSection, kEntry };

// Texts are UTF-8, as read from the file, so that bytes that are not
// well-formed survive a rewrite unchanged. They view the file's content or
// texts kept for them; nothing is copied per line.
struct SettingsItem {
  SettingsItemKind Kind;
  std::string_view Text;  // comment text, section name or entry key
  std::string_view Value;
};

inline constexpr std::string_view kSettingsLineEnd = "\r\n";

bool IsSettingsBlank(char c);
std::string_view TrimSettingsBlanks(std::string_view text);

// The item of one line that holds neither CR nor LF.
SettingsItem ParseSettingsLine(std::string_view line);

// Where the line that starts at `at` ends: at its first CR or LF, or at the
// end of the text.
size_t SettingsLineEnd(std::string_view text, size_t at);

// Hands each item of the text, with where its line starts, to visit, in
// order, while visit returns true. Line ends of either kind end a line;
// lines of blanks only are no items.
template <typename Visit>
void VisitSettingsLines(std::string_view utf8, Visit visit) {
  size_t at = 0;
  auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
  while (at < utf8.size()) {
    size_t end = SettingsLineEnd(utf8, at);
    size_t start = at;
    while (start < end && IsSettingsBlank(utf8[start])) ++start;
    if (start < end && !visit(at, ParseSettingsLine(utf8.substr(start, end - start)))) return;
    at = end;
    while (at < utf8.size() && isLineEnd(utf8[at])) ++at;
  }
}

// Hands the item's written form, without its line end, to put a piece at a
// time.
template <typename Put>
void FormatSettingsItem(const SettingsItem& item, Put put) {
  switch (item.Kind) {
    case SettingsItemKind::kComment:
      put("; ");
      put(item.Text);
      break;
    case SettingsItemKind::kSection:
      put("[");
      put(item.Text);
      put("]");
      break;
    case SettingsItemKind::kEntry:
      put(item.Text);
      put(" = ");
      put(item.Value);
      break;
  }
}

// Keys are compared as bytes with only A-Z and a-z folded together.
bool SettingsKeysMatch(std::string_view a, std::string_view b);

}  // namespace tcv
