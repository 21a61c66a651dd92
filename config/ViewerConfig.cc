#include "config/ViewerConfig.h"

#include <optional>

#include "files/Text.h"
#include "config/ConfigText.h"
#include "config/ListedEntry.h"
#include "config/XmlEscapes.h"

namespace tcv {

namespace {

// The list never holds an entry above Cache99.
constexpr int32_t kMaxEntries = 100;
constexpr int32_t kLastEntry = kMaxEntries - 1;

constexpr TextView kListOpen = u"<cache>";
constexpr TextView kListClose = u"</cache>";
constexpr TextView kCountOpen = u"<Count>";
constexpr TextView kCountClose = u"</Count>";
constexpr TextView kFirstEntryAfterSample = u"<Cache1>";
constexpr TextView kLastEntryOpen = u"<Cache99>";
constexpr TextView kLastEntryClose = u"</Cache99>";
constexpr TextView kEnabled = u">1|";
constexpr TextView kDisabled = u">0|";
constexpr TextView kSampleDisabled = u"<Cache0>0|";
constexpr TextView kSampleEnabled = u"<Cache0>1|";

struct Element {
  TextView Open;
  TextView Close;
};
constexpr Element kLevel{u"<Level>", u"</Level>"};
constexpr Element kMode{u"<CurViewMode>", u"</CurViewMode>"};
constexpr Element kX{u"<CX>", u"</CX>"};
constexpr Element kY{u"<CY>", u"</CY>"};

// The content of an element between its first opening tag and its first
// closing tag, each searched from the start of the text. A closing tag
// before the end of the opening one gives an End before the Start.
struct ElementContent {
  size_t Start;
  size_t End;
};

std::optional<ElementContent> FindElementContent(TextView text, const Element& element) {
  size_t open = text.find(element.Open);
  size_t close = text.find(element.Close);
  if (open == kNotFound || close == kNotFound) return std::nullopt;
  return ElementContent{open + element.Open.size(), close};
}

std::optional<int64_t> ReadElementNumber(TextView text, const Element& element) {
  auto content = FindElementContent(text, element);
  if (!content) return std::nullopt;
  // A closing tag first leaves no content, which reads as 0.
  if (content->End < content->Start) return 0;
  return NumberIn(text.substr(content->Start, content->End - content->Start));
}

void WriteElementNumber(std::u16string& text, const Element& element, int64_t value) {
  auto content = FindElementContent(text, element);
  // A closing tag before the opening one would duplicate text between them.
  if (!content || content->End < content->Start) return;
  text.replace(content->Start, content->End - content->Start, NumberToText(value));
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsLineBreak(char16_t c) { return c == u'\n' || c == u'\r'; }

size_t LineStart(TextView text, size_t at) {
  while (at > 0 && !IsLineBreak(text[at - 1])) --at;
  return at;
}

// The start of the line of "</cache>", when nothing but blanks stand before
// the tag on its line and another line comes before it.
std::optional<size_t> ListCloseLineStart(TextView text) {
  size_t close = text.find(kListClose);
  if (close == kNotFound) return std::nullopt;
  size_t lineStart = close;
  while (lineStart > 0 && IsBlank(text[lineStart - 1])) --lineStart;
  if (lineStart == 0 || !IsLineBreak(text[lineStart - 1])) return std::nullopt;
  return lineStart;
}

// The line end that finishes the line before lineStart.
TextView LineEndBefore(TextView text, size_t lineStart) {
  size_t breakAt = lineStart - 1;
  if (text[breakAt] == u'\n' && breakAt > 0 && text[breakAt - 1] == u'\r')
    return text.substr(breakAt - 1, 2);
  return text.substr(breakAt, 1);
}

TextView IndentationOfLineEndingAt(TextView text, size_t lineEnd) {
  size_t start = LineStart(text, lineEnd);
  size_t end = start;
  while (end < lineEnd && IsBlank(text[end])) ++end;
  return text.substr(start, end - start);
}

std::u16string EntryContent(int64_t displayNumber, const std::u16string& cachePath) {
  return u"1|" + NumberToText(displayNumber) + u". " +
         EscapeXml(NameWithoutExtension(cachePath)) + u"|" + EscapeXml(cachePath);
}

struct InsertedLine {
  size_t At;
  size_t Length;
};

// Puts a new entry on its own line directly before the line of "</cache>",
// with the line end of the line before it and that line's indentation.
// Nothing when "</cache>" does not start a line of its own after some other
// line.
std::optional<InsertedLine> InsertEntryLine(std::u16string& text, int32_t number,
                                            const std::u16string& content) {
  auto lineStart = ListCloseLineStart(text);
  if (!lineStart) return std::nullopt;
  TextView lineEnd = LineEndBefore(text, *lineStart);
  TextView indent = IndentationOfLineEndingAt(text, *lineStart - lineEnd.size());
  std::u16string digits = NumberToText(number);
  std::u16string line = std::u16string(indent) + std::u16string(kEntryOpenPrefix) + digits +
                        u">" + content + std::u16string(kEntryClosePrefix) + digits + u">" +
                        std::u16string(lineEnd);
  text.insert(*lineStart, line);
  return InsertedLine{*lineStart, line.size()};
}

void SetCount(std::u16string& text, const CacheCount& count, int64_t value) {
  text.replace(count.Position, count.Length, NumberToText(value));
}

// Adds entry number as the list's last line and sets the count, but only
// when the line could be inserted.
bool AppendEntry(std::u16string& text, CacheCount count, int32_t number, int64_t displayNumber,
                 const std::u16string& cachePath) {
  auto inserted = InsertEntryLine(text, number, EntryContent(displayNumber, cachePath));
  if (!inserted) return false;
  if (inserted->At <= count.Position) count.Position += inserted->Length;
  SetCount(text, count, static_cast<int64_t>(number) + 1);
  return true;
}

// Once the list is full, entry 99 gives way to the requested cache; the
// display number is the count, which tells the user how many were opened.
bool ReplaceLastEntry(std::u16string& text, const CacheCount& count,
                      const std::u16string& cachePath) {
  size_t open = text.find(kLastEntryOpen);
  if (open == kNotFound) return AppendEntry(text, count, kLastEntry, kLastEntry, cachePath);
  size_t close = text.find(kLastEntryClose, open);
  if (close == kNotFound) return false;
  size_t contentStart = open + kLastEntryOpen.size();
  text.replace(contentStart, close - contentStart, EntryContent(count.Value, cachePath));
  return true;
}

// The count's digits as ReadCacheCount found them, still inside the text.
bool CountIsInText(const std::u16string& text, const CacheCount& count) {
  return count.Position <= text.size() && count.Length <= text.size() - count.Position;
}

}  // namespace

ActiveEntry ReadActiveEntry(const std::u16string& text) {
  ActiveEntry active;
  size_t entry = text.find(kFirstEntryAfterSample);
  size_t enabled = FindAfter(text, kEnabled, entry);
  size_t close = FindAfter(text, kEntryClosePrefix, enabled);
  size_t closeEnd = FindAfter(text, u">", close);
  if (closeEnd == kNotFound) return active;
  size_t digits = close + kEntryClosePrefix.size();
  active.Index = ClampToInt32(NumberIn(TextView(text).substr(digits, closeEnd - digits)));
  // The separator after the display name; the path runs from it to the tag.
  size_t bar = text.find(u'|', enabled + kEnabled.size());
  if (bar != kNotFound && bar < close)
    active.Path = UnescapeXml(TextView(text).substr(bar + 1, close - bar - 1));
  return active;
}

CacheCount ReadCacheCount(const std::u16string& text) {
  CacheCount count;
  size_t list = text.find(kListOpen);
  size_t open = FindAfter(text, kCountOpen, list);
  size_t close = FindAfter(text, kCountClose, open);
  if (close == kNotFound) return count;
  count.Position = open + kCountOpen.size();
  count.Length = close - count.Position;
  count.Value = ClampToInt32(NumberIn(TextView(text).substr(count.Position, count.Length)));
  return count;
}

ViewPosition ReadConfigPosition(const std::u16string& text) {
  ViewPosition position;
  if (auto level = ReadElementNumber(text, kLevel))
    position.Level = ClampToInt32(static_cast<int64_t>(ClampToInt32(*level)) - 1);
  if (auto mode = ReadElementNumber(text, kMode)) position.Mode = ClampToInt32(*mode);
  if (auto x = ReadElementNumber(text, kX)) position.X = *x;
  if (auto y = ReadElementNumber(text, kY)) position.Y = *y;
  return position;
}

bool ActivateCache(std::u16string& text, const std::u16string& cachePath,
                   const CacheCount& count) {
  // Without a count there is no list to add to or to number entries by.
  if (count.Value < 1 || !CountIsInText(text, count)) return false;
  ReplaceEverySameLength(text, kEnabled, kDisabled);
  ReplaceEverySameLength(text, kSampleDisabled, kSampleEnabled);
  if (auto entry = FindListedEntry(text, cachePath)) {
    ReplaceEverySameLength(text, entry->OpenTag + u"0|", entry->OpenTag + u"1|");
    int64_t needed = static_cast<int64_t>(entry->Number) + 1;
    if (count.Value < needed) SetCount(text, count, needed);
    return true;
  }
  if (count.Value < kMaxEntries)
    return AppendEntry(text, count, count.Value, count.Value, cachePath);
  return ReplaceLastEntry(text, count, cachePath);
}

void WriteConfigPosition(std::u16string& text, const ViewPosition& position) {
  WriteElementNumber(text, kLevel, static_cast<int64_t>(position.Level) + 1);
  WriteElementNumber(text, kMode, position.Mode);
  WriteElementNumber(text, kX, position.X);
  WriteElementNumber(text, kY, position.Y);
}

}  // namespace tcv
