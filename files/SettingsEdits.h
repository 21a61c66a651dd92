// A settings file already in its written form takes a launch's few writes
// as edits of its text: every line the writes leave alone goes back to the
// disk as it was read, so a file of many thousand entries is never taken
// apart into items only to be put together again.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tcv {

struct SettingsWrite {
  std::string Key;  // UTF-8, a key that reads back as itself
  std::string Value;
};

struct SettingsEdit {
  bool Changed = false;
  // The new text in order; pieces view the old text, the writes and Lines.
  std::vector<std::string_view> Pieces;
  std::deque<std::string> Lines;
};

// Applies the writes, in order, to text (the file's content after its
// byte-order mark) exactly as writing them into its items and formatting
// those would. Returns false, and leaves *edit undefined, when text is not
// exactly in the written form (CR LF, then every item on a line of its own
// in its written form); only the items give the same bytes then.
bool EditWrittenForm(std::string_view text, const std::vector<SettingsWrite>& writes,
                     SettingsEdit* edit);

}  // namespace tcv
