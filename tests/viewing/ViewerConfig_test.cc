/*
 * Checks the edits to the viewer's configuration as pure text in memory: reading the count, the
 * active entry and the position, entering a cache in the list and writing a position. Config
 * builds a complete text, and many tests compare the whole result with a second text built the
 * same way, so a stray change elsewhere fails too. A list entry holds an enabled flag, a display
 * name and a path, parted by bars; entry 0 is the shipped sample and user caches follow it. Each
 * activation needs a count freshly read from the same text.
 */
#include "viewing/ViewerConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/Text.h"
#include "platform/platform.h"

namespace tcv {
namespace {

using Lines = std::vector<std::u16string>;

// A configuration laid out as the viewer ships it: mark, CR LF, two spaces
// per level, the view in <app>, the cache list in <cache>.
std::u16string Config(const std::u16string& count, const Lines& entries,
                      const std::u16string& eol = u"\r\n",
                      const std::u16string& indent = u"  ") {
  const std::u16string in2 = indent + indent;
  Lines lines = {u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                 u"<conf>",
                 indent + u"<app>",
                 in2 + u"<Level>1</Level>",
                 in2 + u"<CurViewMode>0</CurViewMode>",
                 in2 + u"<CX>0</CX>",
                 in2 + u"<CY>0</CY>",
                 in2 + u"<Language>Russian</Language>",
                 indent + u"</app>",
                 indent + u"<cache>",
                 in2 + u"<Count>" + count + u"</Count>"};
  // Entries come with their tags, so a test can leave gaps in the numbering or give a count that
  // does not fit the list.
  for (const std::u16string& entry : entries) lines.push_back(in2 + entry);
  lines.push_back(indent + u"</cache>");
  lines.push_back(indent + u"<tools>");
  lines.push_back(in2 + u"<Tool0>Launcher.exe|%CACHE%</Tool0>");
  lines.push_back(indent + u"</tools>");
  lines.push_back(u"</conf>");
  std::u16string text;
  for (const std::u16string& line : lines) text += line + eol;
  return text;
}

const std::u16string kSample = u"<Cache0>1|cache|cache</Cache0>";
const std::u16string kMoscow = u"D:\\maps\\Moscow.cache";
const std::u16string kKazan = u"D:\\maps\\Kazan.cache";

std::u16string Shipped() { return Config(u"1", {kSample}); }

// The count carries a position and a length within the text, and an activation may change both. It
// is therefore read anew for each call; one kept from before an edit could point at the wrong
// characters.
bool Activate(std::u16string& text, const std::u16string& path) {
  return ActivateCache(text, path, ReadCacheCount(text));
}

// Find counts from 1 and returns 0 when nothing is left, which ends the loop. The search resumes
// one character after each hit, so overlapping matches count: "aa" is found twice in "aaa".
size_t Occurrences(const std::u16string& text, const std::u16string& what) {
  size_t n = 0;
  for (size_t at = Find(text, what); at > 0; at = Find(text, what, at + 1)) ++n;
  return n;
}

// --- reading ---

TEST(ViewerConfigTest, ReadsTheShippedConfiguration) {
  std::u16string text = Shipped();
  CacheCount count = ReadCacheCount(text);
  EXPECT_EQ(count.Value, 1);
  // Position and Length must enclose just the digits, because that is the stretch an activation
  // overwrites.
  EXPECT_EQ(Mid(text, count.Position, count.Length), u"1");

  // With only the sample enabled the result is index 0 and an empty path, although the entry's own
  // path field reads "cache". No user cache is open in that state.
  ActiveEntry active = ReadActiveEntry(text);
  EXPECT_EQ(active.Index, 0);
  EXPECT_EQ(active.Path, u"");

  ViewPosition position = ReadConfigPosition(text);
  // The file says 1 and the result is 0: levels are counted from one in the file and from zero in
  // ViewPosition. The other three values are taken as they are.
  EXPECT_EQ(position.Level, 0);
  EXPECT_EQ(position.Mode, 0);
  EXPECT_EQ(position.X, 0);
  EXPECT_EQ(position.Y, 0);
}

TEST(ViewerConfigTest, CountIsZeroWithoutListOrCountElement) {
  // The first text has a count, but outside the list, so it must not be used. Zero is returned
  // both for a count that cannot be read and for a written 0; a caller cannot tell them apart.
  const std::u16string texts[] = {
      u"<conf><Count>5</Count></conf>",            // no <cache>
      u"<cache>\r\n  <Cache0>1|c|c</Cache0>\r\n</cache>",  // no <Count>
      u"<cache><Count>5",                          // no </Count>
      u"<cache><Count>0</Count></cache>",
  };
  for (const std::u16string& text : texts)
    EXPECT_EQ(ReadCacheCount(text).Value, 0) << Utf16ToUtf8(text);
}

// --- a user's sequence of caches ---

TEST(ViewerConfigTest, FirstSecondAndFirstAgain) {
  std::u16string text = Shipped();

  ASSERT_TRUE(Activate(text, kMoscow));
  const std::u16string moscow1 = u"<Cache1>1|1. Moscow|D:\\maps\\Moscow.cache</Cache1>";
  // The new entry takes the old count as its number, here 1, and the count rises to 2. Its display
  // name is that number and the file name without the extension.
  EXPECT_EQ(text, Config(u"2", {kSample, moscow1}));

  ActiveEntry active = ReadActiveEntry(text);
  EXPECT_EQ(active.Index, 1);
  EXPECT_EQ(active.Path, kMoscow);
  ASSERT_TRUE(Activate(text, kKazan));
  EXPECT_EQ(text, Config(u"3", {kSample,
                                u"<Cache1>0|1. Moscow|D:\\maps\\Moscow.cache</Cache1>",
                                u"<Cache2>1|2. Kazan|D:\\maps\\Kazan.cache</Cache2>"}));

  EXPECT_EQ(ReadActiveEntry(text).Index, 2);
  EXPECT_EQ(ReadActiveEntry(text).Path, kKazan);
  // A cache already listed is enabled where it stands: no entry is added, the count stays 3 and
  // only the flags of entries 1 and 2 change places.
  ASSERT_TRUE(Activate(text, kMoscow));
  EXPECT_EQ(text, Config(u"3", {kSample, moscow1,
                                u"<Cache2>0|2. Kazan|D:\\maps\\Kazan.cache</Cache2>"}));
}

// The requested cache is already enabled here, so the flag of entry 0 is the one thing left to
// change.
TEST(ViewerConfigTest, EntryZeroIsEnabledByEveryActivation) {
  std::u16string text = Config(u"2", {u"<Cache0>0|cache|cache</Cache0>",
                                      u"<Cache1>1|1. Moscow|D:\\maps\\Moscow.cache</Cache1>"});
  ASSERT_TRUE(Activate(text, kMoscow));
  EXPECT_EQ(text, Config(u"2", {kSample,
                                u"<Cache1>1|1. Moscow|D:\\maps\\Moscow.cache</Cache1>"}));
}

TEST(ViewerConfigTest, ListedEntryAboveTheCountRaisesTheCount) {
  // Entry 5 lies beyond a count of 3. Enabling it has to raise the count to 5 + 1 = 6, one more
  // than the highest number in use.
  std::u16string text = Config(u"3", {kSample, u"<Cache5>0|5. Moscow|D:\\maps\\Moscow.cache</Cache5>"});
  ASSERT_TRUE(Activate(text, kMoscow));
  EXPECT_EQ(text, Config(u"6", {kSample, u"<Cache5>1|5. Moscow|D:\\maps\\Moscow.cache</Cache5>"}));
}

// Only the whole path field of an entry names a listed cache.
TEST(ViewerConfigTest, PathMatchesOnlyAWholePathField) {
  struct Case {
    const char* name;
    std::u16string listed;
    bool addsEntry;
  };
  // Where addsEntry is true the listed entry must count as a different cache and stay as it is. In
  // the last case &#92; stands for a backslash, so entries are decoded before they are compared,
  // yet the stored spelling is kept.
  const Case cases[] = {
      {"longer path", u"<Cache1>0|1. a.cache|D:\\maps\\a.cache.old</Cache1>", true},
      {"path ending alike", u"<Cache1>0|1. a|E:\\D:\\maps\\a.cache</Cache1>", true},
      {"path in display name", u"<Cache1>0|D:\\maps\\a.cache|E:\\b.cache</Cache1>", true},
      {"other letter case", u"<Cache1>0|1. a|D:\\MAPS\\A.CACHE</Cache1>", true},
      {"same path", u"<Cache1>0|1. a|D:\\maps\\a.cache</Cache1>", false},
      {"written escaped", u"<Cache1>0|1. a|D:&#92;maps\\a.cache</Cache1>", false},
  };
  for (const Case& c : cases) {
    std::u16string text = Config(u"2", {kSample, c.listed});
    ASSERT_TRUE(Activate(text, u"D:\\maps\\a.cache")) << c.name;
    std::u16string enabledListed = c.listed;
    // The listed entries are all written with flag 0, so this yields the same entry with just its
    // flag turned on.
    ReplaceAll(enabledListed, u">0|", u">1|");
    Lines expected = {kSample, c.addsEntry ? c.listed : enabledListed};
    if (c.addsEntry) expected.push_back(u"<Cache2>1|2. a|D:\\maps\\a.cache</Cache2>");
    EXPECT_EQ(text, Config(c.addsEntry ? u"3" : u"2", expected)) << c.name;
  }
}

TEST(ViewerConfigTest, AmpersandInPathIsEscapedAndReadBackPlain) {
  const std::u16string path = u"D:\\maps\\Tom & Jerry <1>.cache";
  std::u16string text = Shipped();
  ASSERT_TRUE(Activate(text, path));
  EXPECT_EQ(text, Config(u"2", {kSample,
                                u"<Cache1>1|1. Tom &amp; Jerry &lt;1&gt;|"
                                u"D:\\maps\\Tom &amp; Jerry &lt;1&gt;.cache</Cache1>"}));
  EXPECT_EQ(ReadActiveEntry(text).Path, path);

  // Switching away and back forces a lookup of the escaped path. If the plain path were compared
  // with the stored text, it would be added again and the count would be 4.
  ASSERT_TRUE(Activate(text, kMoscow));
  ASSERT_TRUE(Activate(text, path));
  EXPECT_EQ(ReadCacheCount(text).Value, 3) << "found again, not added twice";
  EXPECT_EQ(ReadActiveEntry(text).Path, path);
}

// --- a full list ---

Lines FullList(int highest, const std::u16string& lastPath) {
  // Gives the sample and the entries from 1 to highest, all disabled but the sample; a matching
  // count is therefore highest + 1. The last path is the caller's choice.
  Lines entries = {kSample};
  for (int i = 1; i <= highest; ++i) {
    std::u16string n = NumberToText(i);
    std::u16string path = i == highest ? lastPath : u"D:\\maps\\c" + n + u".cache";
    entries.push_back(u"<Cache" + n + u">0|" + n + u". c" + n + u"|" + path + u"</Cache" + n + u">");
  }
  return entries;
}

TEST(ViewerConfigTest, FullListReplacesEntry99) {
  Lines entries = FullList(99, u"D:\\maps\\c99.cache");
  std::u16string text = Config(u"100", entries);
  ASSERT_TRUE(Activate(text, kMoscow));
  // The tag number stops at 99 while the display name goes by the count of 100, so the two differ
  // in a replaced entry.
  entries.back() = u"<Cache99>1|100. Moscow|D:\\maps\\Moscow.cache</Cache99>";
  EXPECT_EQ(text, Config(u"100", entries));
}

TEST(ViewerConfigTest, CountAbove100WithoutEntry99AddsEntry99) {
  Lines entries = FullList(98, u"D:\\maps\\c98.cache");
  std::u16string text = Config(u"120", entries);
  ASSERT_TRUE(Activate(text, kMoscow));
  // Here there is no entry 99 to replace, so one is added, with 99 in its display name too, and
  // the count drops from 120 to 100.
  entries.push_back(u"<Cache99>1|99. Moscow|D:\\maps\\Moscow.cache</Cache99>");
  EXPECT_EQ(text, Config(u"100", entries));
}

TEST(ViewerConfigTest, AHundredAndMoreCachesKeepAtMost100Entries) {
  std::u16string text = Shipped();
  for (int i = 1; i <= 105; ++i) {
    std::u16string path = u"D:\\maps\\c" + NumberToText(i) + u".cache";
    ASSERT_TRUE(Activate(text, path)) << i;
    ActiveEntry active = ReadActiveEntry(text);
    EXPECT_EQ(active.Path, path);
    // Up to 99 each cache gets its own entry. From the 100th on, each newcomer takes the place of
    // the previous one in entry 99, so caches 99 to 104 are no longer listed at the end.
    EXPECT_EQ(active.Index, i < 100 ? i : 99);
    EXPECT_EQ(Occurrences(text, u">1|"), 2u) << "entry 0 and the requested one";
  }
  EXPECT_EQ(ReadCacheCount(text).Value, 100);
  // Closing tags have a slash and the list's own tag a small c, so only opening entry tags are
  // counted: the sample and 99 others.
  EXPECT_EQ(Occurrences(text, u"<Cache"), 100u);
  EXPECT_GT(Find(text, u"<Cache98>0|98. c98|D:\\maps\\c98.cache</Cache98>"), 0u);
  EXPECT_GT(Find(text, u"<Cache99>1|100. c105|D:\\maps\\c105.cache</Cache99>"), 0u);

  // A cache still listed below 99 is enabled where it stands.
  ASSERT_TRUE(Activate(text, u"D:\\maps\\c7.cache"));
  EXPECT_EQ(ReadActiveEntry(text).Index, 7);
  EXPECT_EQ(ReadCacheCount(text).Value, 100);
}

// --- layouts other than the shipped one ---

TEST(ViewerConfigTest, NewEntryTakesTheFilesLineEndAndIndentation) {
  // The expected text is built with the same line end and indentation, so a new entry written with
  // fixed ones would fail in the cases that use others.
  struct Case {
    const char* name;
    std::u16string eol;
    std::u16string indent;
  };
  const Case cases[] = {
      {"CR LF, two spaces", u"\r\n", u"  "},
      {"LF", u"\n", u"  "},
      {"CR", u"\r", u"  "},
      {"tabs", u"\r\n", u"\t"},
      {"four spaces, LF", u"\n", u"    "},
  };
  for (const Case& c : cases) {
    std::u16string text = Config(u"1", {kSample}, c.eol, c.indent);
    ASSERT_TRUE(Activate(text, kMoscow)) << c.name;
    EXPECT_EQ(text, Config(u"2", {kSample, u"<Cache1>1|1. Moscow|D:\\maps\\Moscow.cache</Cache1>"},
                           c.eol, c.indent))
        << c.name;
  }
}

// Three ways in which a new entry has no place: the closing list tag shares a line with the last
// entry, it is missing, or entry 99 has no end and cannot be replaced. A count raised without its
// entry would promise the viewer something that is not there.
TEST(ViewerConfigTest, BrokenListIsReportedAndTheCountKept) {
  const std::u16string shipped = Shipped();
  std::u16string sameLine = shipped;
  ReplaceAll(sameLine, u"</Cache0>\r\n  </cache>", u"</Cache0></cache>");
  std::u16string noClose = shipped;
  ReplaceAll(noClose, u"  </cache>\r\n", u"");
  std::u16string noEntry99Close = Config(u"100", FullList(99, u"D:\\maps\\c99.cache"));
  ReplaceAll(noEntry99Close, u"</Cache99>", u"");

  for (const std::u16string& broken : {sameLine, noClose, noEntry99Close}) {
    std::u16string text = broken;
    CacheCount before = ReadCacheCount(text);
    EXPECT_FALSE(Activate(text, kMoscow));
    EXPECT_EQ(ReadCacheCount(text).Value, before.Value);
    EXPECT_EQ(Find(text, kMoscow), 0u);
  }
}

// Enabling a listed cache changes flags and inserts nothing, so the missing tag that makes an
// addition fail does no harm here.
TEST(ViewerConfigTest, ListedCacheNeedsNoClosingListTag) {
  std::u16string text = Config(u"2", {kSample, u"<Cache1>0|1. Moscow|D:\\maps\\Moscow.cache</Cache1>"});
  ReplaceAll(text, u"  </cache>\r\n", u"");
  EXPECT_TRUE(Activate(text, kMoscow));
  EXPECT_EQ(ReadActiveEntry(text).Path, kMoscow);
}

// Without the count element the count reads as 0, and a new entry would have neither a number nor
// a count to raise.
TEST(ViewerConfigTest, WithoutUsableCountNothingIsAdded) {
  std::u16string text = Shipped();
  ReplaceAll(text, u"    <Count>1</Count>\r\n", u"");
  EXPECT_FALSE(Activate(text, kMoscow));
  EXPECT_EQ(Find(text, kMoscow), 0u);
}

// --- the view position ---

TEST(ViewerConfigTest, WritesThePositionWithTheLevelCountedFromOne) {
  std::u16string text = Shipped();
  // The old content is deliberately not a number: writing has to replace everything between the
  // tags, whatever stands there.
  ReplaceAll(text, u"<CX>0</CX>", u"<CX> stale 77 </CX>");
  ViewPosition position;
  position.Level = 3;
  position.Mode = 2;
  position.X = 1152;
  // Larger than 4294967295, the highest unsigned 32-bit value, so a coordinate cut to 32 bits on
  // writing or reading would not come back.
  position.Y = 5000000000;
  WriteConfigPosition(text, position);

  std::u16string expected = Shipped();
  ReplaceAll(expected, u"<Level>1</Level>", u"<Level>4</Level>");
  ReplaceAll(expected, u"<CurViewMode>0</CurViewMode>", u"<CurViewMode>2</CurViewMode>");
  ReplaceAll(expected, u"<CX>0</CX>", u"<CX>1152</CX>");
  ReplaceAll(expected, u"<CY>0</CY>", u"<CY>5000000000</CY>");
  EXPECT_EQ(text, expected);

  ViewPosition read = ReadConfigPosition(text);
  EXPECT_EQ(read.Level, 3);
  EXPECT_EQ(read.Mode, 2);
  EXPECT_EQ(read.X, 1152);
  EXPECT_EQ(read.Y, 5000000000);
}

TEST(ViewerConfigTest, MissingPositionElementIsReadAsUnsetAndNotWritten) {
  // The order matches the arrays of numbers below, so the index of the removed element is also
  // that of the value expected as -1.
  const std::u16string elements[] = {u"    <Level>1</Level>\r\n",
                                     u"    <CurViewMode>0</CurViewMode>\r\n",
                                     u"    <CX>0</CX>\r\n", u"    <CY>0</CY>\r\n"};
  ViewPosition position;
  position.Level = 4;
  position.Mode = 6;
  position.X = 7;
  position.Y = 8;
  for (int missing = 0; missing < 4; ++missing) {
    std::u16string text = Shipped();
    ReplaceAll(text, elements[missing], u"");
    ViewPosition read = ReadConfigPosition(text);
    const int64_t numbers[] = {read.Level, read.Mode, read.X, read.Y};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(numbers[i], i == missing ? -1 : 0) << missing;

    // Writing must fill the three elements present and not create the fourth, which therefore
    // still reads as -1 afterwards.
    WriteConfigPosition(text, position);
    read = ReadConfigPosition(text);
    const int64_t written[] = {read.Level, read.Mode, read.X, read.Y};
    const int64_t wanted[] = {4, 6, 7, 8};
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(written[i], i == missing ? -1 : wanted[i]) << missing;
  }
}

}  // namespace
}  // namespace tcv
