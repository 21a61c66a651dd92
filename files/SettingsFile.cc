#include "files/SettingsFile.h"

#include <algorithm>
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
// well-formed survive a rewrite unchanged. They view the file's content or
// texts the file keeps for them; nothing is copied per line, so that a file
// of many thousand entries reads and writes at the speed of memory.
struct SettingsFile::Item {
  SettingsItemKind Kind;
  std::string_view Text;  // comment text, section name or entry key
  std::string_view Value;
};

namespace {

using Item = SettingsFile::Item;
using ItemKind = SettingsItemKind;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string_view TrimEnd(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string_view TrimStart(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return text.substr(start);
}

bool HasMark(const std::string& bytes) { return bytes.compare(0, 3, kByteOrderMark) == 0; }

// Without the mark every byte is the character of the same number.
std::string ContentAsUtf8(const std::string& bytes) {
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

Item ParseLine(std::string_view line) {
  if (line[0] == ';') {
    size_t start = line.size() > 1 && line[1] == ' ' ? 2 : 1;
    return {ItemKind::kComment, line.substr(start), {}};
  }
  if (line[0] == '[') {
    size_t close = line.find(']');
    size_t length = close == std::string_view::npos ? std::string_view::npos : close - 1;
    return {ItemKind::kSection, line.substr(1, length), {}};
  }
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {ItemKind::kEntry, TrimEnd(line), {}};
  return {ItemKind::kEntry, TrimEnd(line.substr(0, equals)), TrimStart(line.substr(equals + 1))};
}

// Hands each item of the text to visit, in order, while visit returns true.
template <typename Visit>
void VisitItems(std::string_view utf8, Visit visit) {
  size_t at = 0;
  while (at < utf8.size()) {
    size_t end = at;
    while (end < utf8.size() && !IsLineEnd(utf8[end])) ++end;
    std::string_view line = TrimStart(utf8.substr(at, end - at));
    if (!line.empty() && !visit(ParseLine(line))) return;
    at = end;
    while (at < utf8.size() && IsLineEnd(utf8[at])) ++at;
  }
}

std::vector<Item> ParseItems(std::string_view utf8) {
  std::vector<Item> items;
  items.reserve(static_cast<size_t>(std::count(utf8.begin(), utf8.end(), '\n')) + 1);
  VisitItems(utf8, [&](const Item& item) {
    items.push_back(item);
    return true;
  });
  return items;
}

// Hands the items in the file's written form to put, a piece at a time.
template <typename Put>
void FormatItems(const std::vector<Item>& items, Put put) {
  put(kByteOrderMark);
  put(kLineEnd);
  for (const Item& item : items) {
    switch (item.Kind) {
      case ItemKind::kComment:
        put("; ");
        put(item.Text);
        break;
      case ItemKind::kSection:
        put("[");
        put(item.Text);
        put("]");
        break;
      case ItemKind::kEntry:
        put(item.Text);
        put(" = ");
        put(item.Value);
        break;
    }
    put(kLineEnd);
  }
}

std::string FormatItems(const std::vector<Item>& items) {
  size_t size = 5;
  for (const Item& item : items) size += item.Text.size() + item.Value.size() + 5;
  std::string bytes;
  bytes.reserve(size);
  FormatItems(items, [&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

// Through a buffer of its own: a file of many thousand entries is never
// held formatted whole beside its items.
Status WriteItems(const std::vector<Item>& items, File& file) {
  constexpr size_t kBufferSize = 64 * 1024;
  std::string buffer;
  buffer.reserve(kBufferSize);
  Status status;
  auto write = [&](std::string_view bytes) {
    if (status.ok() && !bytes.empty()) status = file.Write(bytes.data(), bytes.size());
  };
  FormatItems(items, [&](std::string_view piece) {
    if (buffer.size() + piece.size() > kBufferSize) {
      write(buffer);
      buffer.clear();
    }
    if (piece.size() > kBufferSize) write(piece);
    else buffer.append(piece);
  });
  write(buffer);
  return status;
}

char FoldAsciiLetter(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool KeysMatch(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAsciiLetter(a[i]) != FoldAsciiLetter(b[i])) return false;
  return true;
}

// Only entries before the first section header take part, as in FindEntry.
std::optional<Item> FindEntryInText(std::string_view utf8, std::string_view key) {
  std::optional<Item> found;
  VisitItems(utf8, [&](const Item& item) {
    if (item.Kind == ItemKind::kSection) return false;
    if (item.Kind == ItemKind::kEntry && KeysMatch(item.Text, key)) found = item;
    return !found;
  });
  return found;
}

// Only entries before the first section header take part.
std::optional<size_t> FindEntry(const std::vector<Item>& items, std::string_view key) {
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
  content_.clear();
  parsed_ = true;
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
  owned_.clear();
  status = ReadAll(*open_, &bytes);
  if (!status.ok()) {
    // What could not be read must not be written over.
    discardChanges_ = true;
    return status;
  }
  // A file with the mark is UTF-8 already and is viewed where it was read.
  content_ = HasMark(bytes) ? std::move(bytes) : ContentAsUtf8(bytes);
  parsed_ = false;
  return Status::Ok();
}

// A session that only looks a key up never needs the items, which for a
// file of many thousand entries cost more than the reading.
void SettingsFile::ParseOnce() {
  if (parsed_) return;
  items_ = ParseItems(ContentText());
  parsed_ = true;
}

std::string_view SettingsFile::ContentText() const {
  return std::string_view(content_).substr(HasMark(content_) ? 3 : 0);
}

Status SettingsFile::Create() {
  open_.reset();
  items_.clear();
  owned_.clear();
  content_.clear();
  parsed_ = true;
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

std::string_view SettingsFile::Keep(std::string text) {
  owned_.push_back(std::move(text));
  return owned_.back();
}

void SettingsFile::InsertItem(size_t at, Item item) {
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  insertionPoint_ = at;
  changed_ = true;
}

void SettingsFile::AddComment(const std::u16string& text) {
  if (!current_) return;
  ParseOnce();
  size_t at = insertionPoint_ ? *insertionPoint_ + 1 : 0;
  InsertItem(at, {ItemKind::kComment, Keep(Utf16ToUtf8(text)), {}});
}

void SettingsFile::WriteString(const std::u16string& key, const std::u16string& value) {
  if (!current_ || !KeyReadsBack(key) || HoldsLineEnd(value)) return;
  std::string utf8Key = Utf16ToUtf8(key);
  std::string utf8Value = Utf16ToUtf8(value);
  ParseOnce();
  if (auto found = FindEntry(items_, utf8Key)) {
    Item& item = items_[*found];
    insertionPoint_ = *found;
    // The same entry written again is no change: the file is not rewritten.
    if (item.Text == utf8Key && item.Value == utf8Value) return;
    item.Text = Keep(std::move(utf8Key));
    item.Value = Keep(std::move(utf8Value));
    changed_ = true;
    return;
  }
  InsertItem(FirstSectionOrEnd(items_),
             {ItemKind::kEntry, Keep(std::move(utf8Key)), Keep(std::move(utf8Value))});
}

std::u16string SettingsFile::ReadString(const std::u16string& key,
                                        const std::u16string& fallback) const {
  if (!current_) return fallback;
  std::string utf8Key = Utf16ToUtf8(key);
  std::optional<Item> found;
  if (parsed_) {
    if (auto at = FindEntry(items_, utf8Key)) found = items_[*at];
  } else {
    found = FindEntryInText(ContentText(), utf8Key);
  }
  if (!found) return fallback;
  return Utf8ToUtf16(std::string(TrimEnd(TrimStart(found->Value))));
}

Status SettingsFile::Close() {
  if (!current_) return Status::Ok();
  current_ = false;
  // A file held open by this process cannot be replaced on Windows, so the
  // session's own hold ends before the new content goes in.
  open_.reset();
  Status status;
  if (changed_ && discardChanges_)
    status = Status::Error(ErrorKind::kSharingViolation, "write settings", path_, 0,
                           "the file could only be read; the changes are dropped");
  else if (changed_)
    status = ReplaceFileContent(env_, path_, [this](File& file) { return WriteItems(items_, file); });
  changed_ = false;
  items_.clear();
  owned_.clear();
  content_.clear();
  return status;
}

std::string SettingsFile::Normalise(const std::string& bytes) {
  if (HasMark(bytes)) return FormatItems(ParseItems(std::string_view(bytes).substr(3)));
  std::string content = ContentAsUtf8(bytes);
  return FormatItems(ParseItems(content));
}

}  // namespace tcv
