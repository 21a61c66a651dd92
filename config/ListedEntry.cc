#include "config/ListedEntry.h"

#include <unordered_map>
#include <vector>

#include "config/ConfigText.h"
#include "config/XmlEscapes.h"

namespace tcv {

namespace {

// The tags of one kind, "<CacheN>" or "</CacheN>", in the order of the text.
// A prefix without digits and ">" after it is no tag.
class TagWalk {
 public:
  TagWalk(TextView text, TextView prefix) : text_(text), prefix_(prefix) { MoveFrom(0); }

  bool Done() const { return at_ == kNotFound; }
  size_t At() const { return at_; }
  TextView Digits() const { return digits_; }
  size_t End() const { return at_ + prefix_.size() + digits_.size() + 1; }
  void Next() { MoveFrom(at_ + 1); }

 private:
  void MoveFrom(size_t from) {
    for (at_ = text_.find(prefix_, from); at_ != kNotFound; at_ = text_.find(prefix_, at_ + 1)) {
      digits_ = DigitsBeforeTagEnd(at_ + prefix_.size());
      if (!digits_.empty()) return;
    }
  }

  TextView DigitsBeforeTagEnd(size_t start) const {
    size_t end = start;
    while (end < text_.size() && IsDigit(text_[end])) ++end;
    if (end == text_.size() || text_[end] != u'>') return {};
    return text_.substr(start, end - start);
  }

  TextView text_;
  TextView prefix_;
  size_t at_ = kNotFound;
  TextView digits_;
};

// The last "|" before an offset, for offsets asked in increasing order: each
// part of the text is looked at once.
class LastBar {
 public:
  explicit LastBar(TextView text) : text_(text) {}

  size_t Before(size_t at) {
    size_t bar = text_.substr(scanned_, at - scanned_).rfind(u'|');
    if (bar != kNotFound) last_ = scanned_ + bar;
    scanned_ = at;
    return last_;
  }

 private:
  TextView text_;
  size_t scanned_ = 0;
  size_t last_ = kNotFound;
};

// Where the text from offset start, unescaped, has spelled out the whole of
// path; kNotFound when it departs from path first. A path field never holds
// a raw "|", so the reading stops at one, and so reads each part of the text
// for one "|" only.
size_t EndOfSpelledPath(TextView text, size_t start, TextView path) {
  size_t at = start;
  for (size_t spelled = 0; spelled < path.size();) {
    if (at == text.size() || text[at] == u'|') return kNotFound;
    EscapedCharacter c = EscapedCharacterAt(text, at);
    if (path.substr(spelled, c.UnitCount) != TextView(c.Units, c.UnitCount)) return kNotFound;
    spelled += c.UnitCount;
    at += c.Length;
  }
  return at;
}

// A closing tag whose path field, from the "|" at Bar on, is the path.
struct PathClose {
  size_t At;
  size_t Bar;
  TextView Digits;
};

// The closing tags preceded by a path field that is cachePath. The fields of
// closing tags with the same last "|" all start there, so the path is
// spelled out once for each "|".
std::vector<PathClose> ClosesAfterPath(TextView text, TextView cachePath) {
  std::vector<PathClose> found;
  LastBar lastBar(text);
  size_t spelledFrom = kNotFound;
  size_t spelledEnd = kNotFound;
  for (TagWalk close(text, kEntryClosePrefix); !close.Done(); close.Next()) {
    size_t bar = lastBar.Before(close.At());
    if (bar == kNotFound) continue;
    if (bar != spelledFrom) {
      spelledFrom = bar;
      spelledEnd = EndOfSpelledPath(text, bar + 1, cachePath);
    }
    if (spelledEnd == close.At()) found.push_back({close.At(), bar, close.Digits()});
  }
  return found;
}

// Opening tags waiting for their closing tag, kept only for the digits of
// closing tags after the path. All tags waiting with the same digits get
// the same closing tag, and the earliest of them is the one whose content
// holds that tag's "|" if any does, so only the earliest is kept.
class WaitingEntries {
 public:
  explicit WaitingEntries(const std::vector<PathClose>& closes) {
    for (const PathClose& close : closes) earliest_.emplace(close.Digits, Opening{});
  }

  void Opened(const TagWalk& open) {
    auto waiting = earliest_.find(open.Digits());
    if (waiting != earliest_.end() && waiting->second.At == kNotFound)
      waiting->second = {open.At(), open.End()};
  }

  // The opening tag that close completes into an entry naming the path
  // (pathClose is close when the path comes before it, else null);
  // kNotFound when there is none.
  size_t Closed(const TagWalk& close, const PathClose* pathClose) {
    auto waiting = earliest_.find(close.Digits());
    if (waiting == earliest_.end()) return kNotFound;
    Opening open = waiting->second;
    waiting->second = Opening{};
    if (open.At == kNotFound || !pathClose || pathClose->Bar < open.ContentStart) return kNotFound;
    return open.At;
  }

 private:
  struct Opening {
    size_t At = kNotFound;
    size_t ContentStart = 0;
  };
  std::unordered_map<TextView, Opening> earliest_;
};

// The entry with the first opening tag among those whose closing tag is one
// of closes, each tag looked at once in the order of the text.
std::optional<ListedEntry> FirstEntryClosedBy(TextView text, const std::vector<PathClose>& closes) {
  WaitingEntries waiting(closes);
  size_t firstAt = kNotFound;
  TextView firstDigits;
  auto pathClose = closes.begin();
  TagWalk open(text, kEntryOpenPrefix);
  TagWalk close(text, kEntryClosePrefix);
  while (!open.Done() || !close.Done()) {
    if (!open.Done() && (close.Done() || open.At() < close.At())) {
      waiting.Opened(open);
      open.Next();
      continue;
    }
    while (pathClose != closes.end() && pathClose->At < close.At()) ++pathClose;
    bool afterPath = pathClose != closes.end() && pathClose->At == close.At();
    size_t openAt = waiting.Closed(close, afterPath ? &*pathClose : nullptr);
    if (openAt < firstAt) {
      firstAt = openAt;
      firstDigits = close.Digits();
    }
    close.Next();
  }
  if (firstAt == kNotFound) return std::nullopt;
  ListedEntry entry;
  entry.OpenTag = std::u16string(kEntryOpenPrefix) + std::u16string(firstDigits) + u">";
  entry.Number = ClampToInt32(NumberIn(firstDigits));
  return entry;
}

}  // namespace

std::optional<ListedEntry> FindListedEntry(TextView text, TextView cachePath) {
  std::vector<PathClose> closes = ClosesAfterPath(text, cachePath);
  if (closes.empty()) return std::nullopt;
  return FirstEntryClosedBy(text, closes);
}

}  // namespace tcv
