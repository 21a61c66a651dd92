#include "viewing/ViewerConfig.h"

#include <limits>
#include <optional>

#include "files/Text.h"

namespace tcv {

namespace {

// The list never holds an entry above Cache99.
constexpr int32_t kMaxEntries = 100;

struct Element {
  const char16_t* Open;
  const char16_t* Close;
};
const Element kLevel{u"<Level>", u"</Level>"};
const Element kMode{u"<CurViewMode>", u"</CurViewMode>"};
const Element kX{u"<CX>", u"</CX>"};
const Element kY{u"<CY>", u"</CY>"};

int32_t ToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int64_t Length(const std::u16string& text) { return static_cast<int64_t>(text.size()); }

// The text between the first opening tag and the first closing tag, each
// searched from the beginning; nothing when either is missing.
std::optional<int64_t> ReadElementNumber(const std::u16string& text,
                                         const Element& element) {
  std::u16string open = element.Open;
  int64_t o = Find(text, open, 1);
  int64_t e = Find(text, element.Close, 1);
  if (o == 0 || e == 0) return std::nullopt;
  return TextToNumber(Mid(text, o + Length(open), e - o - Length(open)));
}

void WriteElementNumber(std::u16string& text, const Element& element,
                        int64_t value) {
  std::u16string open = element.Open;
  int64_t o = Find(text, open, 1);
  int64_t e = Find(text, element.Close, 1);
  // A closing tag before the opening one would duplicate text between them.
  if (o == 0 || e == 0 || e < o + Length(open)) return;
  text = text.substr(0, static_cast<size_t>(o - 1 + Length(open))) +
         NumberToText(value) + text.substr(static_cast<size_t>(e - 1));
}

// Paths are XML character data in the viewer's file: "&" is legal in Windows
// file names and written raw would make the whole file unreadable to an XML
// reader. "<" and ">" cannot occur in Windows names but are escaped alike.
std::u16string EscapeXml(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'&') out += u"&amp;";
    else if (c == u'<') out += u"&lt;";
    else if (c == u'>') out += u"&gt;";
    else out += c;
  }
  return out;
}

// The five predefined entities and character references; anything else
// after "&" stays as it is.
std::u16string UnescapeXml(const std::u16string& text) {
  static const struct {
    const char16_t* Name;
    char16_t Character;
  } kEntities[] = {{u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'},
                   {u"&quot;", u'"'}, {u"&apos;", u'\''}};
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& entity : kEntities) {
      std::u16string name = entity.Name;
      if (text.compare(i, name.size(), name) == 0) {
        out += entity.Character;
        i += name.size();
        replaced = true;
        break;
      }
    }
    if (replaced) continue;
    size_t end = text.find(u';', i);
    if (text.compare(i, 2, u"&#") == 0 && end != std::u16string::npos) {
      bool hex = i + 2 < end && (text[i + 2] == u'x' || text[i + 2] == u'X');
      std::u16string digits = text.substr(i + (hex ? 3 : 2), end - i - (hex ? 3 : 2));
      char32_t code = 0;
      bool valid = !digits.empty() && digits.size() <= 8;
      for (char16_t d : digits) {
        int v = d >= u'0' && d <= u'9'   ? d - u'0'
                : hex && d >= u'a' && d <= u'f' ? d - u'a' + 10
                : hex && d >= u'A' && d <= u'F' ? d - u'A' + 10
                                                : -1;
        if (v < 0) valid = false;
        else code = code * (hex ? 16 : 10) + static_cast<char32_t>(v);
      }
      if (valid && code > 0 && code <= 0x10FFFF &&
          !(code >= 0xD800 && code <= 0xDFFF)) {
        if (code < 0x10000) {
          out += static_cast<char16_t>(code);
        } else {
          code -= 0x10000;
          out += static_cast<char16_t>(0xD800 + (code >> 10));
          out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        }
        i = end + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// One "<CacheN>flag|name|path</CacheN>" element; positions from 1.
struct CacheEntry {
  std::u16string OpenTag;  // "<CacheN>"
  int32_t Number = 0;
  int64_t PathStart = 0;  // first character of the path field
  int64_t CloseStart = 0;  // the "<" of "</CacheN>"
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The entry whose opening tag is at or after from; nothing when no complete
// entry follows.
std::optional<CacheEntry> NextCacheEntry(const std::u16string& text,
                                         int64_t& from) {
  for (int64_t p; (p = Find(text, u"<Cache", from)) > 0;) {
    from = p + 1;
    size_t digitsAt = static_cast<size_t>(p - 1 + 6);
    size_t end = digitsAt;
    while (end < text.size() && IsDigit(text[end])) ++end;
    if (end == digitsAt || end >= text.size() || text[end] != u'>') continue;
    std::u16string digits = text.substr(digitsAt, end - digitsAt);
    CacheEntry entry;
    entry.OpenTag = u"<Cache" + digits + u">";
    entry.Number = ToInt32(TextToNumber(digits));
    int64_t contentStart = p + Length(entry.OpenTag);
    entry.CloseStart = Find(text, u"</Cache" + digits + u">", contentStart);
    if (entry.CloseStart == 0) continue;
    std::u16string content = Mid(text, contentStart, entry.CloseStart - contentStart);
    size_t bar = content.rfind(u'|');
    if (bar == std::u16string::npos) continue;
    entry.PathStart = contentStart + static_cast<int64_t>(bar) + 1;
    return entry;
  }
  return std::nullopt;
}

// The first entry whose whole path field is cachePath; a path that merely
// begins or ends like a listed one is a different cache.
std::optional<CacheEntry> FindListedEntry(const std::u16string& text,
                                          const std::u16string& cachePath) {
  int64_t from = 1;
  while (auto entry = NextCacheEntry(text, from)) {
    std::u16string path =
        Mid(text, entry->PathStart, entry->CloseStart - entry->PathStart);
    if (UnescapeXml(path) == cachePath) return entry;
  }
  return std::nullopt;
}

void SetCount(std::u16string& text, const CacheCount& count, int64_t value) {
  text = text.substr(0, static_cast<size_t>(count.Position - 1)) +
         NumberToText(value) +
         text.substr(static_cast<size_t>(count.Position - 1 + count.Length));
}

std::u16string EntryContent(int64_t displayNumber, const std::u16string& cachePath) {
  return u"1|" + NumberToText(displayNumber) + u". " +
         EscapeXml(NameWithoutExtension(cachePath)) + u"|" + EscapeXml(cachePath);
}

int64_t LineStart(const std::u16string& text, int64_t at) {
  while (at > 1 && text[static_cast<size_t>(at - 2)] != u'\n' &&
         text[static_cast<size_t>(at - 2)] != u'\r')
    --at;
  return at;
}

bool OnlyBlanks(const std::u16string& text) {
  return text.find_first_not_of(u" \t") == std::u16string::npos;
}

// Puts a new entry on its own line directly before the line of "</cache>",
// with the line end of that line and the indentation of the line before it.
// The position of the inserted line, or 0 when "</cache>" does not start a
// line of its own after some other line.
int64_t InsertEntryLine(std::u16string& text, int32_t number,
                        const std::u16string& content) {
  int64_t close = Find(text, u"</cache>", 1);
  if (close == 0) return 0;
  int64_t lineStart = LineStart(text, close);
  if (lineStart == 1 || !OnlyBlanks(Mid(text, lineStart, close - lineStart)))
    return 0;
  size_t breakAt = static_cast<size_t>(lineStart - 2);
  std::u16string lineEnd(1, text[breakAt]);
  if (text[breakAt] == u'\n' && breakAt > 0 && text[breakAt - 1] == u'\r')
    lineEnd = u"\r\n";
  int64_t previousEnd = lineStart - Length(lineEnd);
  int64_t previousStart = LineStart(text, previousEnd);
  std::u16string previous = Mid(text, previousStart, previousEnd - previousStart);
  std::u16string indent = previous.substr(0, previous.find_first_not_of(u" \t"));
  std::u16string tag = NumberToText(number);
  std::u16string line = indent + u"<Cache" + tag + u">" + content + u"</Cache" +
                        tag + u">" + lineEnd;
  text.insert(static_cast<size_t>(lineStart - 1), line);
  return lineStart;
}

// Adds entry number as the list's last line and sets the count, but only
// when the line could be inserted.
bool AppendEntry(std::u16string& text, CacheCount count, int32_t number,
                 int64_t displayNumber, const std::u16string& cachePath) {
  std::u16string content = EntryContent(displayNumber, cachePath);
  int64_t before = Length(text);
  int64_t at = InsertEntryLine(text, number, content);
  if (at == 0) return false;
  if (at <= count.Position) count.Position += Length(text) - before;
  SetCount(text, count, static_cast<int64_t>(number) + 1);
  return true;
}

// Once the list is full, entry 99 gives way to the requested cache; the
// display number is the count, which tells the user how many were opened.
bool ReplaceLastEntry(std::u16string& text, const CacheCount& count,
                      const std::u16string& cachePath) {
  int64_t p = Find(text, u"<Cache99>", 1);
  if (p == 0)
    return AppendEntry(text, count, kMaxEntries - 1, kMaxEntries - 1, cachePath);
  int64_t e = Find(text, u"</Cache99>", p);
  if (e == 0) return false;
  text = text.substr(0, static_cast<size_t>(p - 1)) + u"<Cache99>" +
         EntryContent(count.Value, cachePath) + text.substr(static_cast<size_t>(e - 1));
  return true;
}

}  // namespace

ActiveEntry ReadActiveEntry(const std::u16string& text) {
  ActiveEntry active;
  int64_t p = Find(text, u"<Cache1>", 1);
  if (p == 0) return active;
  int64_t q = Find(text, u">1|", p);
  if (q == 0) return active;
  int64_t s = Find(text, u"</Cache", q);
  int64_t t = s == 0 ? 0 : Find(text, u">", s);
  if (t == 0) return active;
  active.Index = ToInt32(TextToNumber(Mid(text, s + 7, t - s - 7)));
  int64_t r = Find(text, u"|", q + 3);
  if (r > 0 && r < s) active.Path = UnescapeXml(Mid(text, r + 1, s - r - 1));
  return active;
}

CacheCount ReadCacheCount(const std::u16string& text) {
  CacheCount count;
  int64_t k = Find(text, u"<cache>", 1);
  int64_t a = k == 0 ? 0 : Find(text, u"<Count>", k);
  int64_t e = a == 0 ? 0 : Find(text, u"</Count>", a);
  if (e == 0) return count;
  count.Position = a + 7;
  count.Length = e - a - 7;
  count.Value = ToInt32(TextToNumber(Mid(text, count.Position, count.Length)));
  return count;
}

ViewPosition ReadConfigPosition(const std::u16string& text) {
  ViewPosition position;
  if (auto level = ReadElementNumber(text, kLevel))
    position.Level = ToInt32(static_cast<int64_t>(ToInt32(*level)) - 1);
  if (auto mode = ReadElementNumber(text, kMode)) position.Mode = ToInt32(*mode);
  if (auto x = ReadElementNumber(text, kX)) position.X = *x;
  if (auto y = ReadElementNumber(text, kY)) position.Y = *y;
  return position;
}

bool ActivateCache(std::u16string& text, const std::u16string& cachePath,
                   const CacheCount& count) {
  // Without a count there is no list to add to or to number entries by.
  if (count.Value < 1 || count.Position < 1) return false;
  ReplaceAll(text, u">1|", u">0|");
  ReplaceAll(text, u"<Cache0>0|", u"<Cache0>1|");
  if (auto entry = FindListedEntry(text, cachePath)) {
    ReplaceAll(text, entry->OpenTag + u"0|", entry->OpenTag + u"1|");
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
