#include "files/SettingsText.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/utf.h"

namespace tcv {

namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr std::string_view kMark = "\xEF\xBB\xBF";

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Whether line is the item's written form. The item's texts view the line
// itself, usually right where the form puts them: no bytes to compare.
bool IsWrittenFormOf(const SettingsItem& item, std::string_view line) {
  size_t at = 0;
  bool same = true;
  FormatSettingsItem(item, [&](std::string_view piece) {
    if (!same) return;
    same = at <= line.size() && piece.size() <= line.size() - at &&
           (piece.data() == line.data() + at || line.substr(at, piece.size()) == piece);
    at += piece.size();
  });
  return same && at == line.size();
}

}  // namespace

SettingsText::SettingsText(std::string bytes) {
  Load(std::move(bytes));
}

void SettingsText::Load(std::string bytes) {
  bytesRead_ = bytes.size();
  bytes_ = std::move(bytes);
  holds_ = true;
  marked_ = std::string_view(bytes_).substr(0, kMark.size()) == kMark;
  textStart_ = 0;
  if (!marked_) {
    // Without the mark every byte is the character of the same number.
    bytes_ = utf::Latin1AsUtf8(bytes_);
    textEnd_ = bytes_.size();
    return;
  }
  textStart_ = kMark.size();
  textEnd_ = textStart_ + WholeLines(std::string_view(bytes_).substr(textStart_));
  tornEnd_ = textEnd_ != bytes_.size();
}

// The program ends every line it writes with CR LF; whatever follows the
// last line end is what an append cut short left, and reading it as an
// entry could give a position that was never there.
size_t SettingsText::WholeLines(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && !IsLineEnd(text[end - 1])) --end;
  return end;
}

std::string_view SettingsText::Text() const {
  return std::string_view(bytes_).substr(textStart_, textEnd_ - textStart_);
}

void SettingsText::Expect(const std::vector<std::string>& keys) { expected_ = keys; }

bool SettingsText::Knows(std::string_view key) const {
  return holds_ || std::any_of(found_.begin(), found_.end(), [&](const Found& f) {
           return SettingsKeysMatch(f.Key, key);
         });
}

void SettingsText::BeginPieces() {
  marked_ = true;
  holds_ = false;
  scan_ = std::make_unique<Scan>(StartScan(std::move(expected_)));
}

void SettingsText::ScanPiece(std::string_view piece, bool last) {
  size_t lines = last ? WholeLines(piece) : piece.size();
  tornEnd_ = lines != piece.size();
  if (scan_->base == 0) scan_->written = piece.substr(0, 2) == kSettingsLineEnd;
  ScanLines(piece.substr(0, lines), scan_.get());
  bytesRead_ = kMark.size() + scan_->base + (piece.size() - lines);
  if (last) {
    FinishScan(std::move(*scan_));
    scan_.reset();
  }
}

SettingsText::Scan SettingsText::StartScan(std::vector<std::string> keys) const {
  Scan scan;
  scan.entries.resize(keys.size());
  scan.left = keys.size();
  scan.keys = std::move(keys);
  return scan;
}

// Whole lines of the text from scan->base on: the entries of the keys, the
// first section, and whether every line is in its written form already (an
// empty first line, each item as the program writes it, ended by CR LF).
void SettingsText::ScanLines(std::string_view text, Scan* scan) const {
  for (size_t at = 0; at < text.size();) {
    size_t end = SettingsLineEnd(text, at);
    size_t next = end;
    while (next < text.size() && IsLineEnd(text[next])) ++next;
    bool endsInCrLf = text.substr(end, next - end) == kSettingsLineEnd;
    size_t start = at;
    while (start < end && IsSettingsBlank(text[start])) ++start;
    size_t lineStart = scan->base + at;
    if (start == end) {
      // Only the empty first line belongs to the written form.
      scan->written = scan->written && lineStart == 0 && endsInCrLf;
    } else {
      SettingsItem item = ParseSettingsLine(text.substr(start, end - start));
      // An empty key's entry starts with a blank in its written form.
      scan->written =
          scan->written && endsInCrLf && IsWrittenFormOf(item, text.substr(at, end - at));
      if (item.Kind == SettingsItemKind::kSection && scan->sectionStart == kNone)
        scan->sectionStart = lineStart;
      if (item.Kind == SettingsItemKind::kEntry && scan->sectionStart == kNone) {
        for (size_t i = 0; scan->left > 0 && i < scan->keys.size(); ++i) {
          Entry& entry = scan->entries[i];
          if (entry.Start == kNone && SettingsKeysMatch(item.Text, scan->keys[i])) {
            entry = {lineStart, scan->base + next, std::string(item.Text),
                     std::string(item.Value)};
            --scan->left;
          }
        }
      }
    }
    at = next;
  }
  scan->base += text.size();
}

void SettingsText::FinishScan(Scan scan) {
  if (!scanned_) {
    scanned_ = true;
    writtenForm_ = marked_ && !tornEnd_ && scan.written;
    textSize_ = scan.base;
    sectionStart_ = scan.sectionStart == kNone ? scan.base : scan.sectionStart;
  }
  for (size_t i = 0; i < scan.keys.size(); ++i)
    found_.push_back({std::move(scan.keys[i]), std::move(scan.entries[i])});
}

void SettingsText::ScanFor(std::vector<std::string> keys) {
  Scan scan = StartScan(std::move(keys));
  scan.written = Text().substr(0, 2) == kSettingsLineEnd;
  ScanLines(Text(), &scan);
  FinishScan(std::move(scan));
}

const SettingsText::Entry& SettingsText::EntryOf(std::string_view key) {
  auto known = [&] {
    return std::find_if(found_.begin(), found_.end(),
                        [&](const Found& f) { return SettingsKeysMatch(f.Key, key); });
  };
  if (known() == found_.end()) {
    static const Entry kNoEntry;
    // Only a text read in pieces lacks it; the session loads it first.
    if (!holds_) return kNoEntry;
    std::vector<std::string> keys = std::move(expected_);
    expected_.clear();
    keys.emplace_back(key);
    ScanFor(std::move(keys));
  }
  return known()->At;
}

std::optional<std::string_view> SettingsText::Find(std::string_view key) {
  for (const Inserted& item : inserted_) {
    if (item.Kind == SettingsItemKind::kEntry && SettingsKeysMatch(item.Text, key))
      return std::string_view(item.Value);
  }
  const Entry& entry = EntryOf(key);
  if (entry.Start == kNone) return std::nullopt;
  for (const Replaced& r : replaced_) {
    if (r.Start == entry.Start) return std::string_view(r.Value);
  }
  return std::string_view(entry.Value);
}

size_t SettingsText::FirstInsertedFrom(size_t before) const {
  return static_cast<size_t>(
      std::find_if(inserted_.begin(), inserted_.end(),
                   [&](const Inserted& item) { return item.Before >= before; }) -
      inserted_.begin());
}

void SettingsText::Insert(size_t index, Inserted item) {
  inserted_.insert(inserted_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  last_ = Last::kInserted;
  lastAt_ = index;
}

void SettingsText::AddComment(std::string text) {
  size_t before = 0, index = 0;
  if (last_ == Last::kTextEntry) {
    before = lastAt_;
    index = FirstInsertedFrom(before);
  } else if (last_ == Last::kInserted) {
    before = inserted_[lastAt_].Before;
    index = lastAt_ + 1;
  }
  touched_ = true;
  Insert(index, {before, SettingsItemKind::kComment, std::move(text), {}});
}

void SettingsText::Write(std::string key, std::string value) {
  for (size_t i = 0; i < inserted_.size(); ++i) {
    Inserted& item = inserted_[i];
    if (item.Kind != SettingsItemKind::kEntry || !SettingsKeysMatch(item.Text, key)) continue;
    touched_ = touched_ || item.Text != key || item.Value != value;
    item.Text = std::move(key);
    item.Value = std::move(value);
    last_ = Last::kInserted;
    lastAt_ = i;
    return;
  }
  const Entry& entry = EntryOf(key);
  if (entry.Start == kNone) {
    // After everything before the first section, what was put in included.
    size_t end = sectionStart_;
    touched_ = true;
    Insert(FirstInsertedFrom(end + 1), {end, SettingsItemKind::kEntry, std::move(key),
                                        std::move(value)});
    return;
  }
  last_ = Last::kTextEntry;
  lastAt_ = entry.Next;
  auto r = std::find_if(replaced_.begin(), replaced_.end(),
                        [&](const Replaced& each) { return each.Start == entry.Start; });
  bool same = r == replaced_.end() ? key == entry.Key && value == entry.Value
                                   : key == r->Key && value == r->Value;
  touched_ = touched_ || !same;
  // The entry written back as it was read is no change.
  if (key == entry.Key && value == entry.Value) {
    if (r != replaced_.end()) replaced_.erase(r);
    return;
  }
  if (r == replaced_.end()) r = replaced_.insert(replaced_.end(), {entry.Start, {}, {}});
  r->Key = std::move(key);
  r->Value = std::move(value);
}

// A text in its written form whose changes were all undone would be written
// as it is; any other text that took a change is written in that form.
bool SettingsText::Changed() const {
  return touched_ && (!writtenForm_ || !inserted_.empty() || !replaced_.empty());
}

std::optional<std::string> SettingsText::AppendedLines() {
  if (!scanned_) ScanFor({});
  size_t end = textSize_;
  if (!writtenForm_ || sectionStart_ != end || !replaced_.empty()) return std::nullopt;
  std::string lines;
  for (const Inserted& item : inserted_) {
    if (item.Kind != SettingsItemKind::kEntry || item.Before != end) return std::nullopt;
    FormatSettingsItem({item.Kind, item.Text, item.Value},
                       [&](std::string_view piece) { lines.append(piece); });
    lines.append(kSettingsLineEnd);
  }
  return lines;
}

std::string SettingsText::Formatted() const {
  std::string bytes;
  bytes.reserve(Text().size() + 5);
  Format([&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

}  // namespace tcv
