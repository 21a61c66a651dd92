#include "files/SettingsFile.h"

#include <memory>
#include <optional>
#include <vector>

#include "files/WaitOutHolds.h"
#include "files/WholeFile.h"
#include "platform/platform.h"

namespace tcv {

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char kLineEnd[] = "\r\n";

}  // namespace

enum class SettingsItemKind { kComment, kSection, kEntry };

// Texts are held as UTF-8, as read from the file, so that bytes that are not
// well-formed survive a rewrite unchanged.
struct SettingsFile::Item {
  SettingsItemKind Kind;
  std::string Text;  // comment text, section name or entry key
  std::string Value;
};

namespace {

using Item = SettingsFile::Item;
using ItemKind = SettingsItemKind;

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

// The three opens, from most to least capable; the last two leave the file
// readable only. The failure is the first open's: it says why the file
// cannot be used as it should.
Status OpenForSession(Env& env, const std::u16string& path, std::unique_ptr<File>* file,
                      bool* readOnly) {
  *readOnly = false;
  Status status = WaitOutHolds([&] {
    return env.OpenFile(path, kAccessRead | kAccessWrite, FileCreation::kOpenExisting, kShareRead,
                        file);
  });
  if (status.ok()) return status;
  if (env.OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead, file).ok() ||
      env.OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead | kShareWrite,
                   file)
          .ok()) {
    *readOnly = true;
    return Status::Ok();
  }
  return status;
}

}  // namespace

SettingsFile::SettingsFile(Env& env, std::u16string path) : env_(env), path_(std::move(path)) {}

SettingsFile::~SettingsFile() = default;

Status SettingsFile::Open() {
  open_.reset();
  items_.clear();
  changed_ = false;
  insertionPoint_.reset();
  current_ = true;
  Status status = OpenForSession(env_, path_, &open_, &discardChanges_);
  // Only a file that is not there yet may be made from the writes alone; one
  // that exists but cannot be read would lose every entry it holds.
  if (!status.ok()) {
    discardChanges_ = status.kind() != ErrorKind::kNotFound;
    return status;
  }
  std::string bytes;
  status = ReadAll(*open_, &bytes);
  if (!status.ok()) {
    // What could not be read must not be written over.
    discardChanges_ = true;
    return status;
  }
  items_ = ParseItems(ContentAsUtf8(bytes));
  return Status::Ok();
}

Status SettingsFile::Create() {
  open_.reset();
  items_.clear();
  insertionPoint_.reset();
  discardChanges_ = false;
  current_ = false;
  // The old content is not cut here: it is replaced whole at Close, so a
  // failed close never leaves an emptied file behind.
  Status status = env_.OpenFile(path_, kAccessRead | kAccessWrite, FileCreation::kOpenAlways,
                                kShareRead, &open_);
  if (!status.ok()) return status;
  current_ = true;
  changed_ = true;
  return Status::Ok();
}

void SettingsFile::InsertItem(size_t at, Item item) {
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  insertionPoint_ = at;
  changed_ = true;
}

void SettingsFile::AddComment(const std::u16string& text) {
  if (!current_) return;
  size_t at = insertionPoint_ ? *insertionPoint_ + 1 : 0;
  InsertItem(at, {ItemKind::kComment, Utf16ToUtf8(text), {}});
}

void SettingsFile::WriteString(const std::u16string& key, const std::u16string& value) {
  if (!current_ || !KeyReadsBack(key) || HoldsLineEnd(value)) return;
  std::string utf8Key = Utf16ToUtf8(key);
  std::string utf8Value = Utf16ToUtf8(value);
  if (auto found = FindEntry(items_, utf8Key)) {
    items_[*found].Text = utf8Key;
    items_[*found].Value = utf8Value;
    insertionPoint_ = *found;
    changed_ = true;
    return;
  }
  InsertItem(FirstSectionOrEnd(items_), {ItemKind::kEntry, utf8Key, utf8Value});
}

std::u16string SettingsFile::ReadString(const std::u16string& key,
                                        const std::u16string& fallback) const {
  if (!current_) return fallback;
  auto found = FindEntry(items_, Utf16ToUtf8(key));
  if (!found) return fallback;
  return Utf8ToUtf16(TrimEnd(TrimStart(items_[*found].Value)));
}

Status SettingsFile::Close() {
  if (!current_) return Status::Ok();
  current_ = false;
  // A file held open by this process cannot be replaced on Windows, so the
  // session's own hold ends before the new content goes in.
  open_.reset();
  std::vector<Item> items = std::move(items_);
  items_.clear();
  if (!changed_) return Status::Ok();
  changed_ = false;
  if (discardChanges_)
    return Status::Error(ErrorKind::kSharingViolation, "write settings", path_, 0,
                         "the file could only be read; the changes are dropped");
  return ReplaceFileContent(env_, path_, FormatItems(items));
}

std::string SettingsFile::Normalise(const std::string& bytes) {
  return FormatItems(ParseItems(ContentAsUtf8(bytes)));
}

}  // namespace tcv
