#include "files/SettingsFile.h"

#include <memory>
#include <optional>
#include <vector>

#include "files/TextFile.h"
#include "platform/platform.h"

namespace tcv {

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char kLineEnd[] = "\r\n";

enum class ItemKind { kComment, kSection, kEntry };

// Texts are held as UTF-8, as read from the file, so that bytes that are not
// well-formed survive a rewrite unchanged.
struct Item {
  ItemKind Kind;
  std::string Text;  // comment text, section name or entry key
  std::string Value;
};

struct CurrentFile {
  std::u16string Path;
  // Held only so that other processes cannot write the file meanwhile.
  std::unique_ptr<File> Open;
  std::vector<Item> Items;
  bool Changed = false;
  bool DiscardChanges = false;
  std::optional<size_t> InsertionPoint;
};

std::optional<CurrentFile>& Current() {
  static std::optional<CurrentFile> current;
  return current;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string TrimEnd(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string TrimStart(const std::string& text) {
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return text.substr(start);
}

std::string ReadAll(File& file) {
  std::string bytes;
  char buffer[8192];
  for (int64_t got; (got = file.Read(buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(got));
  return bytes;
}

// Without the mark every byte is the character of the same number.
std::string ContentAsUtf8(const std::string& bytes) {
  if (bytes.compare(0, 3, kByteOrderMark) == 0) return bytes.substr(3);
  std::string utf8;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

Item ParseLine(const std::string& line) {
  if (line[0] == ';') {
    size_t start = line.size() > 1 && line[1] == ' ' ? 2 : 1;
    return {ItemKind::kComment, line.substr(start), {}};
  }
  if (line[0] == '[') {
    size_t close = line.find(']');
    size_t length = close == std::string::npos ? std::string::npos : close - 1;
    return {ItemKind::kSection, line.substr(1, length), {}};
  }
  size_t equals = line.find('=');
  if (equals == std::string::npos) return {ItemKind::kEntry, TrimEnd(line), {}};
  return {ItemKind::kEntry, TrimEnd(line.substr(0, equals)),
          TrimStart(line.substr(equals + 1))};
}

std::vector<Item> ParseItems(const std::string& utf8) {
  std::vector<Item> items;
  size_t at = 0;
  while (at < utf8.size()) {
    size_t end = at;
    while (end < utf8.size() && !IsLineEnd(utf8[end])) ++end;
    std::string line = TrimStart(utf8.substr(at, end - at));
    if (!line.empty()) items.push_back(ParseLine(line));
    at = end;
    while (at < utf8.size() && IsLineEnd(utf8[at])) ++at;
  }
  return items;
}

std::string FormatItems(const std::vector<Item>& items) {
  std::string bytes = std::string(kByteOrderMark) + kLineEnd;
  for (const Item& item : items) {
    switch (item.Kind) {
      case ItemKind::kComment:
        bytes += "; " + item.Text;
        break;
      case ItemKind::kSection:
        bytes += "[" + item.Text + "]";
        break;
      case ItemKind::kEntry:
        bytes += item.Text + " = " + item.Value;
        break;
    }
    bytes += kLineEnd;
  }
  return bytes;
}

char FoldAsciiLetter(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool KeysMatch(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAsciiLetter(a[i]) != FoldAsciiLetter(b[i])) return false;
  return true;
}

// Only entries before the first section header take part.
std::optional<size_t> FindEntry(const std::vector<Item>& items,
                                const std::string& key) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].Kind == ItemKind::kSection) break;
    if (items[i].Kind == ItemKind::kEntry && KeysMatch(items[i].Text, key)) return i;
  }
  return std::nullopt;
}

size_t FirstSectionOrEnd(const std::vector<Item>& items) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].Kind == ItemKind::kSection) return i;
  return items.size();
}

bool HoldsLineEnd(const std::u16string& text) {
  return text.find_first_of(u"\r\n") != std::u16string::npos;
}

// Reading cuts a key at "=", drops its blanks at either end, and takes a
// line that starts with ";" or "[" for something else; such a key would be
// added again on every write and never found.
bool KeyReadsBack(const std::u16string& key) {
  if (key.find(u'=') != std::u16string::npos || HoldsLineEnd(key)) return false;
  if (key.empty()) return true;
  char16_t first = key.front();
  char16_t last = key.back();
  return first != u';' && first != u'[' && first != u' ' && first != u'\t' &&
         last != u' ' && last != u'\t';
}

void InsertItem(CurrentFile& file, size_t at, Item item) {
  file.Items.insert(file.Items.begin() + static_cast<std::ptrdiff_t>(at),
                    std::move(item));
  file.InsertionPoint = at;
  file.Changed = true;
}

// The three opens, from most to least capable; the last two leave the file
// readable only.
std::unique_ptr<File> OpenForSession(const std::u16string& path,
                                     bool& readOnly) {
  readOnly = false;
  if (auto file = OpenFile(path, kAccessRead | kAccessWrite,
                           FileCreation::kOpenExisting, kShareRead))
    return file;
  auto file = OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead);
  if (!file)
    file = OpenFile(path, kAccessRead, FileCreation::kOpenExisting,
                    kShareRead | kShareWrite);
  readOnly = file != nullptr;
  return file;
}

}  // namespace

bool OpenSettings(const std::u16string& path) {
  CloseSettings();
  CurrentFile file;
  file.Path = path;
  file.Open = OpenForSession(path, file.DiscardChanges);
  bool opened = file.Open != nullptr;
  if (opened) file.Items = ParseItems(ContentAsUtf8(ReadAll(*file.Open)));
  Current() = std::move(file);
  return opened;
}

bool CreateSettings(const std::u16string& path) {
  CloseSettings();
  // The old content is not cut here: it is replaced whole at CloseSettings,
  // so a failed close never leaves an emptied file behind.
  auto open = OpenFile(path, kAccessRead | kAccessWrite,
                       FileCreation::kOpenAlways, kShareRead);
  if (!open) return false;
  CurrentFile file;
  file.Path = path;
  file.Open = std::move(open);
  file.Changed = true;
  Current() = std::move(file);
  return true;
}

void AddSettingsComment(const std::u16string& text) {
  if (!Current()) return;
  CurrentFile& file = *Current();
  size_t at = file.InsertionPoint ? *file.InsertionPoint + 1 : 0;
  InsertItem(file, at, {ItemKind::kComment, Utf16ToUtf8(text), {}});
}

void WriteSettingsString(const std::u16string& key, const std::u16string& value) {
  if (!Current() || !KeyReadsBack(key) || HoldsLineEnd(value)) return;
  CurrentFile& file = *Current();
  std::string utf8Key = Utf16ToUtf8(key);
  std::string utf8Value = Utf16ToUtf8(value);
  if (auto found = FindEntry(file.Items, utf8Key)) {
    file.Items[*found].Text = utf8Key;
    file.Items[*found].Value = utf8Value;
    file.InsertionPoint = *found;
    file.Changed = true;
    return;
  }
  InsertItem(file, FirstSectionOrEnd(file.Items),
             {ItemKind::kEntry, utf8Key, utf8Value});
}

std::u16string ReadSettingsString(const std::u16string& key,
                                  const std::u16string& fallback) {
  if (!Current()) return fallback;
  const std::vector<Item>& items = Current()->Items;
  auto found = FindEntry(items, Utf16ToUtf8(key));
  if (!found) return fallback;
  return Utf8ToUtf16(TrimEnd(TrimStart(items[*found].Value)));
}

void CloseSettings() {
  if (!Current()) return;
  CurrentFile file = std::move(*Current());
  Current().reset();
  // A file held open by this process cannot be replaced on Windows, so the
  // session's own hold ends before the new content goes in.
  file.Open.reset();
  if (file.Changed && !file.DiscardChanges)
    ReplaceFileContent(file.Path, FormatItems(file.Items));
}

}  // namespace tcv
