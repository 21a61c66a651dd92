#include "files/SettingsFile.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "files/SettingsEdits.h"
#include "files/SettingsLines.h"
#include "files/WaitOutHolds.h"
#include "files/WholeFile.h"
#include "platform/platform.h"

namespace tcv {

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

using Item = SettingsItem;
using ItemKind = SettingsItemKind;

bool HasMark(std::string_view bytes) { return bytes.substr(0, 3) == kByteOrderMark; }

// Without the mark every byte is the character of the same number.
std::string ContentAsUtf8(std::string_view bytes) {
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

// Hands the items in the file's written form to put, a piece at a time.
template <typename Put>
void FormatItems(const std::vector<Item>& items, Put put) {
  put(kByteOrderMark);
  put(kSettingsLineEnd);
  for (const Item& item : items) {
    FormatSettingsItem(item, put);
    put(kSettingsLineEnd);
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

// New entries after the last line go into the file where it lies: what is
// there is not written again, which for a file of many thousand entries is
// most of a launch's disk work. Lines not all added and forced to the disk
// are cut off again, so the file is as it was.
Status AppendLines(File& file, const std::u16string& path, int64_t size,
                   const std::vector<std::string_view>& lines) {
  int64_t now = 0;
  Status status = file.Size(&now);
  if (status.ok() && now != size)
    return Status::Error(ErrorKind::kIo, "append settings", path, 0,
                         "another program changed the file while it was read");
  if (status.ok()) status = file.Seek(size);
  for (std::string_view line : lines) {
    if (status.ok()) status = file.Write(line.data(), line.size());
  }
  if (status.ok()) status = file.Flush();
  if (!status.ok() && file.Seek(size).ok()) (void)file.Truncate();
  return status;
}

Status WriteEdited(const SettingsEdit& edit, File& file) {
  Status status = file.Write(kByteOrderMark, 3);
  for (std::string_view piece : edit.Pieces) {
    if (status.ok() && !piece.empty()) status = file.Write(piece.data(), piece.size());
  }
  return status;
}

// Only entries before the first section header take part, as in FindEntry.
std::optional<Item> FindEntryInText(std::string_view utf8, std::string_view key) {
  std::optional<Item> found;
  VisitSettingsItems(utf8, [&](const Item& item) {
    if (item.Kind == ItemKind::kSection) return false;
    if (item.Kind == ItemKind::kEntry && SettingsKeysMatch(item.Text, key)) found = item;
    return !found;
  });
  return found;
}

// Only entries before the first section header take part.
std::optional<size_t> FindEntry(const std::vector<Item>& items, std::string_view key) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].Kind == ItemKind::kSection) break;
    if (items[i].Kind == ItemKind::kEntry && SettingsKeysMatch(items[i].Text, key)) return i;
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
  Status status = WaitOutHolds(env, [&] {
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
  pending_.clear();
  ForgetContent();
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
  owned_.clear();
  status = ReadContent();
  if (!status.ok()) {
    // What could not be read must not be written over.
    discardChanges_ = true;
    return status;
  }
  parsed_ = false;
  return Status::Ok();
}

// A file with the mark is UTF-8 already and is viewed where it lies: a large
// one mapped when the system can map it, which costs a fraction of copying
// it into fresh memory; a small one read, which costs less than a mapping.
Status SettingsFile::ReadContent() {
  constexpr int64_t kMapFrom = 64 * 1024;
  std::string_view bytes;
  int64_t size = 0;
  if (open_->Size(&size).ok() && size >= kMapFrom && open_->Map(&mapping_).ok()) {
    bytes = mapping_->Bytes();
  } else {
    Status status = ReadAll(*open_, &content_);
    if (!status.ok()) return status;
    bytes = content_;
  }
  if (HasMark(bytes)) {
    text_ = bytes.substr(3);
    form_ = Form::kUnknown;
  } else {
    content_ = ContentAsUtf8(bytes);
    mapping_.reset();
    text_ = content_;
  }
  return Status::Ok();
}

// Once the new content is written it no longer needs the old: a mapping
// would keep Windows from replacing the file. A file cut short meanwhile was
// read as zeros in part, so what was written from it is not to be used.
Status SettingsFile::ReleaseContent() {
  bool cutShort = mapping_ && mapping_->CutShort();
  mapping_.reset();
  if (cutShort)
    return Status::Error(ErrorKind::kIo, "read settings", path_, 0,
                         "another program cut the file short while it was read");
  return Status::Ok();
}

// A session that only looks a key up never needs the items, which for a
// file of many thousand entries cost more than the reading.
void SettingsFile::ParseOnce() {
  if (parsed_) return;
  items_ = ParseSettingsItems(text_);
  parsed_ = true;
  std::vector<SettingsWrite> writes = std::move(pending_);
  pending_.clear();
  for (SettingsWrite& write : writes) WriteParsed(std::move(write.Key), std::move(write.Value));
}

// The form is learnt in the first look-up's pass, which finds that key's
// entry and the expected ones too; later look-ups of keys already looked up
// need no pass at all.
bool SettingsFile::InWrittenForm(std::string_view firstKey) const {
  if (form_ == Form::kUnknown) {
    std::vector<std::string_view> keys(expected_.begin(), expected_.end());
    keys.push_back(firstKey);
    std::vector<WrittenEntry> entries;
    bool written = ScanWrittenForm(text_, keys, &sectionStart_, &entries);
    form_ = written ? Form::kWritten : Form::kOther;
    for (size_t i = 0; written && i < keys.size(); ++i)
      entries_.push_back({std::string(keys[i]), entries[i]});
  }
  return form_ == Form::kWritten;
}

void SettingsFile::ExpectKeys(const std::vector<std::u16string>& keys) {
  expected_.clear();
  for (const std::u16string& key : keys) expected_.push_back(Utf16ToUtf8(key));
}

WrittenEntry SettingsFile::WrittenEntryOf(std::string_view key) const {
  for (const auto& [known, entry] : entries_) {
    if (known == key) return entry;
  }
  WrittenEntry entry = FindWrittenEntry(text_, sectionStart_, key);
  entries_.push_back({std::string(key), entry});
  return entry;
}

void SettingsFile::ForgetContent() {
  text_ = {};
  form_ = Form::kOther;
  entries_.clear();
  mapping_.reset();
  content_.clear();
}

Status SettingsFile::Create() {
  open_.reset();
  items_.clear();
  pending_.clear();
  owned_.clear();
  ForgetContent();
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
  if (parsed_) WriteParsed(std::move(utf8Key), std::move(utf8Value));
  else pending_.push_back({std::move(utf8Key), std::move(utf8Value)});
}

void SettingsFile::WriteParsed(std::string utf8Key, std::string utf8Value) {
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
  // The last write of the key is what an entry it names holds now.
  for (auto write = pending_.rbegin(); write != pending_.rend(); ++write) {
    if (SettingsKeysMatch(write->Key, utf8Key))
      return Utf8ToUtf16(std::string(TrimSettingsBlanks(write->Value)));
  }
  std::optional<Item> found;
  if (parsed_) {
    if (auto at = FindEntry(items_, utf8Key)) found = items_[*at];
  } else if (InWrittenForm(utf8Key)) {
    WrittenEntry entry = WrittenEntryOf(utf8Key);
    if (!entry.Found()) return fallback;
    return Utf8ToUtf16(std::string(TrimSettingsBlanks(entry.Value)));
  } else {
    found = FindEntryInText(text_, utf8Key);
  }
  if (!found) return fallback;
  return Utf8ToUtf16(std::string(TrimSettingsBlanks(found->Value)));
}

Status SettingsFile::Close() {
  if (!current_) return Status::Ok();
  current_ = false;
  SettingsEdit edit;
  bool edited = false;
  if (!parsed_ && !pending_.empty()) {
    edited = InWrittenForm(pending_.front().Key);
    if (edited) {
      edit = EditWrittenForm(text_, sectionStart_, pending_,
                             [this](std::string_view key) { return WrittenEntryOf(key); });
      changed_ = changed_ || edit.Changed;
    } else {
      ParseOnce();
    }
  }
  Status status;
  if (changed_ && discardChanges_) {
    status = Status::Error(ErrorKind::kSharingViolation, "write settings", path_, 0,
                           "the file could only be read; the changes are dropped");
  } else if (changed_ && edited && edit.AppendsOnly) {
    int64_t size = static_cast<int64_t>(3 + text_.size());
    status = ReleaseContent();
    if (status.ok()) status = AppendLines(*open_, path_, size, edit.Appended);
  } else if (changed_) {
    // A file held open by this process cannot be replaced on Windows, so
    // the session's own hold ends before the new content goes in.
    open_.reset();
    status = ReplaceFileContent(env_, path_, [&](File& file) {
      Status written = edited ? WriteEdited(edit, file) : WriteItems(items_, file);
      return FirstFailure(written, ReleaseContent());
    });
  }
  open_.reset();
  changed_ = false;
  pending_.clear();
  items_.clear();
  owned_.clear();
  ForgetContent();
  return status;
}

std::string SettingsFile::Normalise(const std::string& bytes) {
  if (HasMark(bytes)) return FormatItems(ParseSettingsItems(std::string_view(bytes).substr(3)));
  std::string content = ContentAsUtf8(bytes);
  return FormatItems(ParseSettingsItems(content));
}

}  // namespace tcv
