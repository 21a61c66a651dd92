#include "files/SettingsEdits.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "files/SettingsLines.h"

namespace tcv {

namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr std::string_view kEquals = " = ";

// Whether line holds piece at `at`. The key and value pieces of a line's
// own item view the line, usually right there: no need to compare them.
bool HoldsAt(std::string_view line, size_t at, std::string_view piece) {
  if (at > line.size() || piece.size() > line.size() - at) return false;
  if (piece.data() == line.data() + at) return true;
  for (size_t i = 0; i < piece.size(); ++i)
    if (line[at + i] != piece[i]) return false;
  return true;
}

// The usual line, "key = value" with a key that starts with no blank, ";"
// or "[": its written form is the key without blanks at its end, " = ",
// and the value without blanks at its start.
bool ReadWrittenEntry(std::string_view line, SettingsItem* item) {
  const void* found = std::memchr(line.data(), '=', line.size());
  if (!found) return false;
  size_t equals = static_cast<size_t>(static_cast<const char*>(found) - line.data());
  if (equals < 2 || line[equals - 1] != ' ' || IsSettingsBlank(line[equals - 2])) return false;
  if (equals + 1 >= line.size() || line[equals + 1] != ' ') return false;
  if (equals + 2 < line.size() && IsSettingsBlank(line[equals + 2])) return false;
  *item = {SettingsItemKind::kEntry, line.substr(0, equals - 1), line.substr(equals + 2)};
  return true;
}

// The line's item, when the line is that item's written form.
bool ReadWrittenLine(std::string_view line, SettingsItem* item) {
  if (!line.empty() && !IsSettingsBlank(line[0]) && line[0] != ';' && line[0] != '[')
    return ReadWrittenEntry(line, item);
  size_t start = 0;
  while (start < line.size() && IsSettingsBlank(line[start])) ++start;
  if (start == line.size()) return false;
  *item = ParseSettingsLine(line.substr(start));
  size_t at = 0;
  bool same = true;
  FormatSettingsItem(*item, [&](std::string_view piece) {
    same = same && HoldsAt(line, at, piece);
    at += piece.size();
  });
  return same && at == line.size();
}

bool CanBeAKey(std::string_view key) {
  // No entry's key holds "=", and a line starting with ";" or "[" is no entry.
  return key.find('=') == kNone && key.substr(0, 1) != ";" && key.substr(0, 1) != "[";
}

// The line, in the written form, is key's entry.
bool IsEntryOf(std::string_view line, std::string_view key, WrittenEntry* entry) {
  size_t k = key.size();
  if (!HoldsAt(line, k, kEquals) || !SettingsKeysMatch(line.substr(0, k), key)) return false;
  entry->Key = line.substr(0, k);
  entry->Value = line.substr(k + kEquals.size());
  return true;
}

std::string_view NewLine(SettingsEdit* edit, std::string_view key, std::string_view value) {
  std::string line;
  line.reserve(key.size() + value.size() + 5);
  FormatSettingsItem({SettingsItemKind::kEntry, key, value},
                     [&](std::string_view piece) { line.append(piece); });
  line.append(kSettingsLineEnd);
  return edit->Lines.emplace_back(std::move(line));
}

}  // namespace

WrittenEntry FindWrittenEntry(std::string_view text, size_t sectionStart, std::string_view key) {
  if (!CanBeAKey(key)) return {};
  WrittenEntry entry;
  size_t at = kSettingsLineEnd.size();
  while (at < sectionStart) {
    const void* lf = std::memchr(text.data() + at, '\n', sectionStart - at);
    // Only a file cut short by another program meanwhile, read as zeros.
    if (!lf) break;
    size_t next = static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1;
    if (IsEntryOf(text.substr(at, next - at - kSettingsLineEnd.size()), key, &entry)) {
      entry.Start = at;
      entry.Next = next;
      return entry;
    }
    at = next;
  }
  return {};
}

bool ScanWrittenForm(std::string_view text, const std::vector<std::string_view>& keys,
                     size_t* sectionStart, std::vector<WrittenEntry>* entries) {
  entries->assign(keys.size(), WrittenEntry{});
  if (text.substr(0, kSettingsLineEnd.size()) != kSettingsLineEnd) return false;
  *sectionStart = text.size();
  std::vector<bool> lookFor(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) lookFor[i] = CanBeAKey(keys[i]);
  for (size_t at = kSettingsLineEnd.size(); at < text.size();) {
    const void* lf = std::memchr(text.data() + at, '\n', text.size() - at);
    // Only a file cut short by another program meanwhile, read as zeros.
    if (!lf) return false;
    size_t next = static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1;
    // Every line ends in CR LF, the only CR in it.
    if (next - at < 3 || std::memchr(text.data() + at, '\r', next - at) != text.data() + next - 2)
      return false;
    std::string_view line = text.substr(at, next - at - kSettingsLineEnd.size());
    SettingsItem item;
    if (!ReadWrittenLine(line, &item)) return false;
    if (item.Kind == SettingsItemKind::kSection && *sectionStart == text.size())
      *sectionStart = at;
    for (size_t i = 0; i < keys.size(); ++i) {
      WrittenEntry& entry = (*entries)[i];
      if (lookFor[i] && at < *sectionStart && IsEntryOf(line, keys[i], &entry)) {
        entry.Start = at;
        entry.Next = next;
        lookFor[i] = false;
      }
    }
    at = next;
  }
  return true;
}

SettingsEdit EditWrittenForm(std::string_view text, size_t sectionStart,
                             const std::vector<SettingsWrite>& writes,
                             const std::function<WrittenEntry(std::string_view)>& find) {
  // As in the items: a key names the first entry it matches; a key that
  // matches none adds an entry after the entries added before it.
  std::vector<WrittenEntry> targets;
  SettingsEdit edit;
  for (const SettingsWrite& write : writes) {
    auto found = std::find_if(targets.begin(), targets.end(), [&](const WrittenEntry& target) {
      return SettingsKeysMatch(target.Key, write.Key);
    });
    bool added = false;
    if (found == targets.end()) {
      WrittenEntry entry = find(write.Key);
      added = entry.Start == kNone;
      found = targets.insert(targets.end(), entry);
    }
    // The same entry written again is no change.
    if (!added && found->Key == write.Key && found->Value == write.Value) continue;
    edit.Changed = true;
    found->Key = write.Key;
    found->Value = write.Value;
  }

  std::stable_sort(targets.begin(), targets.end(),
                   [](const WrittenEntry& a, const WrittenEntry& b) { return a.Start < b.Start; });
  size_t at = 0;
  for (const WrittenEntry& target : targets) {
    if (target.Start == kNone) break;
    edit.Pieces.push_back(text.substr(at, target.Start - at));
    edit.Pieces.push_back(NewLine(&edit, target.Key, target.Value));
    at = target.Next;
  }
  edit.AppendsOnly = at == 0 && sectionStart == text.size();
  edit.Pieces.push_back(text.substr(at, sectionStart - at));
  for (const WrittenEntry& target : targets) {
    if (target.Start != kNone) continue;
    edit.Appended.push_back(NewLine(&edit, target.Key, target.Value));
    edit.Pieces.push_back(edit.Appended.back());
  }
  edit.Pieces.push_back(text.substr(sectionStart));
  return edit;
}

}  // namespace tcv
