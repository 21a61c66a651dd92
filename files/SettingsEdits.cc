#include "files/SettingsEdits.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "files/SettingsLines.h"

namespace tcv {

namespace {

constexpr size_t kNone = std::string_view::npos;

// The line's item, when the line is that item's written form.
bool ReadWrittenLine(std::string_view line, SettingsItem* item) {
  size_t start = 0;
  while (start < line.size() && IsSettingsBlank(line[start])) ++start;
  if (start == line.size()) return false;
  *item = ParseSettingsLine(line.substr(start));
  size_t at = 0;
  bool same = true;
  FormatSettingsItem(*item, [&](std::string_view piece) {
    same = same && line.compare(at, piece.size(), piece) == 0;
    at += piece.size();
  });
  return same && at == line.size();
}

// The end of the line that starts at `at`, before its CR LF; kNone when the
// line does not end in CR LF alone.
size_t WrittenLineEnd(std::string_view text, size_t at) {
  const char* begin = text.data() + at;
  const void* lf = std::memchr(begin, '\n', text.size() - at);
  if (!lf) return kNone;
  size_t end = static_cast<size_t>(static_cast<const char*>(lf) - text.data());
  if (end == at || text[end - 1] != '\r') return kNone;
  --end;
  if (std::memchr(begin, '\r', end - at)) return kNone;
  return end;
}

// The first entry before the first section that a write's key names.
struct Match {
  size_t Start = kNone;  // of its line
  size_t Next = kNone;   // where the line after it starts
  SettingsItem Item{};
};

struct Scan {
  std::vector<Match> Matches;  // one per write
  size_t SectionStart;         // where new entries go
};

bool ScanWrittenForm(std::string_view text, const std::vector<SettingsWrite>& writes,
                     Scan* scan) {
  if (text.substr(0, kSettingsLineEnd.size()) != kSettingsLineEnd) return false;
  scan->Matches.assign(writes.size(), Match{});
  scan->SectionStart = text.size();
  bool beforeSections = true;
  for (size_t at = kSettingsLineEnd.size(); at < text.size();) {
    size_t end = WrittenLineEnd(text, at);
    SettingsItem item;
    if (end == kNone || !ReadWrittenLine(text.substr(at, end - at), &item)) return false;
    size_t next = end + kSettingsLineEnd.size();
    if (beforeSections && item.Kind == SettingsItemKind::kSection) {
      beforeSections = false;
      scan->SectionStart = at;
    }
    if (beforeSections && item.Kind == SettingsItemKind::kEntry) {
      for (size_t i = 0; i < writes.size(); ++i) {
        Match& match = scan->Matches[i];
        if (match.Start == kNone && SettingsKeysMatch(item.Text, writes[i].Key))
          match = {at, next, item};
      }
    }
    at = next;
  }
  return true;
}

// The entry a write lands on: a line of the text, or a new entry.
struct Target {
  size_t Start;  // kNone for a new entry
  size_t Next;
  std::string_view Key;
  std::string_view Value;
};

std::string_view NewLine(SettingsEdit* edit, const SettingsWrite& write) {
  std::string line;
  line.reserve(write.Key.size() + write.Value.size() + 5);
  FormatSettingsItem({SettingsItemKind::kEntry, write.Key, write.Value},
                     [&](std::string_view piece) { line.append(piece); });
  line.append(kSettingsLineEnd);
  return edit->Lines.emplace_back(std::move(line));
}

}  // namespace

bool EditWrittenForm(std::string_view text, const std::vector<SettingsWrite>& writes,
                     SettingsEdit* edit) {
  Scan scan;
  if (!ScanWrittenForm(text, writes, &scan)) return false;

  // As in the items: a key names the first entry it matches; a key that
  // matches none adds an entry after the entries added before it.
  std::vector<Target> targets;
  edit->Changed = false;
  for (size_t i = 0; i < writes.size(); ++i) {
    const SettingsWrite& write = writes[i];
    const Match& match = scan.Matches[i];
    auto same = [&](const Target& target) {
      return match.Start == kNone ? target.Start == kNone && SettingsKeysMatch(target.Key, write.Key)
                                  : target.Start == match.Start;
    };
    auto found = std::find_if(targets.begin(), targets.end(), same);
    bool added = found == targets.end() && match.Start == kNone;
    if (found == targets.end())
      found = targets.insert(targets.end(), {match.Start, match.Next, match.Item.Text,
                                             match.Item.Value});
    // The same entry written again is no change.
    if (!added && found->Key == write.Key && found->Value == write.Value) continue;
    edit->Changed = true;
    found->Key = write.Key;
    found->Value = write.Value;
  }

  edit->Pieces.clear();
  edit->Lines.clear();
  std::stable_sort(targets.begin(), targets.end(),
                   [](const Target& a, const Target& b) { return a.Start < b.Start; });
  size_t at = 0;
  for (const Target& target : targets) {
    if (target.Start == kNone) break;
    edit->Pieces.push_back(text.substr(at, target.Start - at));
    edit->Pieces.push_back(NewLine(edit, {std::string(target.Key), std::string(target.Value)}));
    at = target.Next;
  }
  edit->Pieces.push_back(text.substr(at, scan.SectionStart - at));
  for (const Target& target : targets) {
    if (target.Start == kNone)
      edit->Pieces.push_back(NewLine(edit, {std::string(target.Key), std::string(target.Value)}));
  }
  edit->Pieces.push_back(text.substr(scan.SectionStart));
  return true;
}

}  // namespace tcv
