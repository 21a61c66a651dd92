// A settings file already in its written form (the mark, CR LF, then every
// item on a line of its own in its written form) is used as it lies: keys
// are found by looking at the start of each line, and a launch's few writes
// become edits of the text, so a file of many thousand entries is never
// taken apart into items only to be put together again.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tcv {

struct SettingsWrite {
  std::string Key;  // UTF-8, a key that reads back as itself
  std::string Value;
};

// The first entry before the first section that a key names, as the items
// would give it.
struct WrittenEntry {
  size_t Start = std::string_view::npos;  // of its line; npos when there is none
  size_t Next = std::string_view::npos;   // where the line after it starts
  std::string_view Key;
  std::string_view Value;
  bool Found() const { return Start != std::string_view::npos; }
};

// One pass over text (the content after the mark): whether it is in the
// written form, and if so where its first section header starts (or its
// size) and each key's entry.
bool ScanWrittenForm(std::string_view text, const std::vector<std::string_view>& keys,
                     size_t* sectionStart, std::vector<WrittenEntry>* entries);

// In a text in the written form: key's entry.
WrittenEntry FindWrittenEntry(std::string_view text, size_t sectionStart, std::string_view key);

struct SettingsEdit {
  bool Changed = false;
  // The new text in order; pieces view the old text, the writes and Lines.
  std::vector<std::string_view> Pieces;
  // When every change is an entry added after the text's last line, the
  // pieces are the old text and then Appended.
  bool AppendsOnly = false;
  std::vector<std::string_view> Appended;
  std::deque<std::string> Lines;
};

// Applies the writes, in order, to a text in the written form exactly as
// writing them into its items and formatting those would; find gives a
// key's entry, as FindWrittenEntry does.
SettingsEdit EditWrittenForm(std::string_view text, size_t sectionStart,
                             const std::vector<SettingsWrite>& writes,
                             const std::function<WrittenEntry(std::string_view)>& find);

}  // namespace tcv
