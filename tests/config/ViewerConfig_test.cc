/*
 * Checks the reading and editing of a viewer's configuration as text in memory: the cache list's
 * count and active entry, the enabling or adding of a cache, and the saved view position. Config
 * builds a whole configuration from a count and entry lines, and many tests use it for both the
 * input and the expected result, so the comparison also covers the parts that must stay untouched.
 * Activate reads the count anew before each change, because a count carries its position in the
 * text and an edit can move it. The tests share only constants and touch no files.
 */
#include "config/ViewerConfig.h"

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
  // Elements inside a section stand two levels deep, so the entries and the count share this
  // indentation.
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
  // Each string becomes one line, even when it holds several tags, and is indented only at its
  // start.
  for (const std::u16string& entry : entries) lines.push_back(in2 + entry);
  lines.push_back(indent + u"</cache>");
  lines.push_back(indent + u"<tools>");
  lines.push_back(in2 + u"<Tool0>Launcher.exe|%CACHE%</Tool0>");
  lines.push_back(indent + u"</tools>");
  lines.push_back(u"</conf>");
  std::u16string text;
  // The last line gets a line end too. Tests that append to the finished text therefore start on a
  // fresh line.
  for (const std::u16string& line : lines) text += line + eol;
  return text;
}

// Entry 0 as it is shipped: the flag 1, a name and a path, divided by "|". Reading the active
// entry gives an empty path for it, not "cache".
const std::u16string kSample = u"<Cache0>1|cache|cache</Cache0>";
const std::u16string kMoscow = u"D:\\maps\\Moscow.cache";
const std::u16string kKazan = u"D:\\maps\\Kazan.cache";

std::u16string Shipped() { return Config(u"1", {kSample}); }

// Changes the text in place and returns false when the cache could be neither enabled nor added.
// The count has to come from this very text, since its position is used for the edit.
bool Activate(std::u16string& text, const std::u16string& path) {
  return ActivateCache(text, path, ReadCacheCount(text));
}

// Moves on by one character after each find, so overlapping matches count as well. The text looked
// for must not be empty.
size_t Occurrences(const std::u16string& text, const std::u16string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// --- reading ---

TEST(ViewerConfigTest, ReadsTheShippedConfiguration) {
  std::u16string text = Shipped();
  CacheCount count = ReadCacheCount(text);
  EXPECT_EQ(count.Value, 1);
  // Position and Length cover the digits alone, without the tags, so that a new number can be put
  // in their place.
  EXPECT_EQ(text.substr(count.Position, count.Length), u"1");

  // With only entry 0 enabled no cache of the user's is active, which is told by index 0 and an
  // empty path.
  ActiveEntry active = ReadActiveEntry(text);
  EXPECT_EQ(active.Index, 0);
  EXPECT_EQ(active.Path, u"");

  ViewPosition position = ReadConfigPosition(text);
  // The file says level 1. The file counts levels from one and the program from zero.
  EXPECT_EQ(position.Level, 0);
  EXPECT_EQ(position.Mode, 0);
  EXPECT_EQ(position.X, 0);
  EXPECT_EQ(position.Y, 0);
}

// A count outside the list does not speak for it: the first text has a 5 but no list. An element
// that is never closed is not read either, so its 5 gives 0 as well.
TEST(ViewerConfigTest, CountIsZeroWithoutListOrCountElement) {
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
  // The number of a new entry is the old count, here 1, and appears in the tag and before the
  // name. The name is the file's name without its folder and extension.
  const std::u16string moscow1 = u"<Cache1>1|1. Moscow|D:\\maps\\Moscow.cache</Cache1>";
  EXPECT_EQ(text, Config(u"2", {kSample, moscow1}));

  ActiveEntry active = ReadActiveEntry(text);
  EXPECT_EQ(active.Index, 1);
  EXPECT_EQ(active.Path, kMoscow);
  // Kazan becomes entry 2 and the count 3. Moscow's flag drops to 0, but its entry stays in the
  // list, while entry 0 keeps its 1.
  ASSERT_TRUE(Activate(text, kKazan));
  EXPECT_EQ(text, Config(u"3", {kSample,
                                u"<Cache1>0|1. Moscow|D:\\maps\\Moscow.cache</Cache1>",
                                u"<Cache2>1|2. Kazan|D:\\maps\\Kazan.cache</Cache2>"}));

  EXPECT_EQ(ReadActiveEntry(text).Index, 2);
  EXPECT_EQ(ReadActiveEntry(text).Path, kKazan);
  // Moscow is still listed, so only flags change: entry 1 goes back to 1, entry 2 to 0, and the
  // count stays 3.
  ASSERT_TRUE(Activate(text, kMoscow));
  EXPECT_EQ(text, Config(u"3", {kSample, moscow1,
                                u"<Cache2>0|2. Kazan|D:\\maps\\Kazan.cache</Cache2>"}));
}

// Moscow is enabled already, so the flag of entry 0 is the only thing left to change.
TEST(ViewerConfigTest, EntryZeroIsEnabledByEveryActivation) {
  std::u16string text = Config(u"2", {u"<Cache0>0|cache|cache</Cache0>",
                                      u"<Cache1>1|1. Moscow|D:\\maps\\Moscow.cache</Cache1>"});
  ASSERT_TRUE(Activate(text, kMoscow));
  EXPECT_EQ(text, Config(u"2", {kSample,
                                u"<Cache1>1|1. Moscow|D:\\maps\\Moscow.cache</Cache1>"}));
}

// The count must be above the highest number in use, so enabling entry 5 lifts it from 3 to 5 + 1
// = 6. The gap between entries 0 and 5 is not filled.
TEST(ViewerConfigTest, ListedEntryAboveTheCountRaisesTheCount) {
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
  // The comparison is exact, letter case included, but is made on the decoded text: "&#92;" is a
  // backslash, so the last entry names the same file. Its path keeps the escaped spelling when the
  // entry is enabled.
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
    // Only the listed entry's flag is turned on here. When a cache is added instead, the listed
    // entry must come out as it went in.
    ReplaceAll(enabledListed, u">0|", u">1|");
    Lines expected = {kSample, c.addsEntry ? c.listed : enabledListed};
    if (c.addsEntry) expected.push_back(u"<Cache2>1|2. a|D:\\maps\\a.cache</Cache2>");
    EXPECT_EQ(text, Config(c.addsEntry ? u"3" : u"2", expected)) << c.name;
  }
}

// The characters &, < and > would break the markup, so they are escaped in the name as well as in
// the path, and the reader turns them back.
TEST(ViewerConfigTest, AmpersandInPathIsEscapedAndReadBackPlain) {
  const std::u16string path = u"D:\\maps\\Tom & Jerry <1>.cache";
  std::u16string text = Shipped();
  ASSERT_TRUE(Activate(text, path));
  EXPECT_EQ(text, Config(u"2", {kSample,
                                u"<Cache1>1|1. Tom &amp; Jerry &lt;1&gt;|"
                                u"D:\\maps\\Tom &amp; Jerry &lt;1&gt;.cache</Cache1>"}));
  EXPECT_EQ(ReadActiveEntry(text).Path, path);

  ASSERT_TRUE(Activate(text, kMoscow));
  // Going to Moscow and back makes the search compare a plain path with its escaped form. If that
  // failed, a second entry would raise the count to 4.
  ASSERT_TRUE(Activate(text, path));
  EXPECT_EQ(ReadCacheCount(text).Value, 3) << "found again, not added twice";
  EXPECT_EQ(ReadActiveEntry(text).Path, path);
}

// --- a full list ---

Lines FullList(int highest, const std::u16string& lastPath) {
  // Entry i stands at place i of the result, which lets the tests change an entry by its number.
  // All entries after the first are off, and only the highest gets the given path. The matching
  // count is highest + 1.
  Lines entries = {kSample};
  for (int i = 1; i <= highest; ++i) {
    std::u16string n = NumberToText(i);
    std::u16string path = i == highest ? lastPath : u"D:\\maps\\c" + n + u".cache";
    entries.push_back(u"<Cache" + n + u">0|" + n + u". c" + n + u"|" + path + u"</Cache" + n + u">");
  }
  return entries;
}

// Entry 99 is the last one allowed. With a count of 100 the new cache takes its place, and the
// count stays.
TEST(ViewerConfigTest, FullListReplacesEntry99) {
  Lines entries = FullList(99, u"D:\\maps\\c99.cache");
  std::u16string text = Config(u"100", entries);
  ASSERT_TRUE(Activate(text, kMoscow));
  // The tag says 99 but the name says 100: when an entry is replaced, the number before the name
  // is the count.
  entries.back() = u"<Cache99>1|100. Moscow|D:\\maps\\Moscow.cache</Cache99>";
  EXPECT_EQ(text, Config(u"100", entries));
}

// The list really ends at entry 98 although the count says 120. Entry 99 is added and not
// replaced, so its name carries 99, and the count comes down to 100.
TEST(ViewerConfigTest, CountAbove100WithoutEntry99AddsEntry99) {
  Lines entries = FullList(98, u"D:\\maps\\c98.cache");
  std::u16string text = Config(u"120", entries);
  ASSERT_TRUE(Activate(text, kMoscow));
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
    // The first 99 caches get entries 1 to 99. From the hundredth on, each takes entry 99 from the
    // one before.
    EXPECT_EQ(active.Index, i < 100 ? i : 99);
    // The flag of the previous cache has to be cleared each time; one left on would make three.
    EXPECT_EQ(Occurrences(text, u">1|"), 2u) << "entry 0 and the requested one";
  }
  EXPECT_EQ(ReadCacheCount(text).Value, 100);
  // Counts opening tags only: a closing tag has a slash after "<", and the list's own tag begins
  // with a small letter.
  EXPECT_EQ(Occurrences(text, u"<Cache"), 100u);
  EXPECT_NE(text.find(u"<Cache98>0|98. c98|D:\\maps\\c98.cache</Cache98>"), std::u16string::npos);
  EXPECT_NE(text.find(u"<Cache99>1|100. c105|D:\\maps\\c105.cache</Cache99>"), std::u16string::npos);

  // A cache still listed below 99 is enabled where it stands.
  ASSERT_TRUE(Activate(text, u"D:\\maps\\c7.cache"));
  EXPECT_EQ(ReadActiveEntry(text).Index, 7);
  EXPECT_EQ(ReadCacheCount(text).Value, 100);
}

// --- layouts other than the shipped one ---

TEST(ViewerConfigTest, NewEntryTakesTheFilesLineEndAndIndentation) {
  // A new entry is a new line in somebody else's file, so it has to follow the line ends and
  // indentation found there.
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

// Three ways in which a cache cannot be added: the list's closing tag has no line of its own to
// insert before, there is no closing tag, or entry 99, due to be replaced, is never closed.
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
    // A raised count without its entry would announce a cache that is not there. The checks cover
    // the count and the new path, not the rest of the text.
    EXPECT_EQ(ReadCacheCount(text).Value, before.Value);
    EXPECT_EQ(text.find(kMoscow), std::u16string::npos);
  }
}

// The same missing tag stops an addition, but enabling changes a flag inside an entry and needs no
// place to insert.
TEST(ViewerConfigTest, ListedCacheNeedsNoClosingListTag) {
  std::u16string text = Config(u"2", {kSample, u"<Cache1>0|1. Moscow|D:\\maps\\Moscow.cache</Cache1>"});
  ReplaceAll(text, u"  </cache>\r\n", u"");
  EXPECT_TRUE(Activate(text, kMoscow));
  EXPECT_EQ(ReadActiveEntry(text).Path, kMoscow);
}

// Without a count there is neither a number for the new entry nor a place to write the raised one.
TEST(ViewerConfigTest, WithoutUsableCountNothingIsAdded) {
  std::u16string text = Shipped();
  ReplaceAll(text, u"    <Count>1</Count>\r\n", u"");
  EXPECT_FALSE(Activate(text, kMoscow));
  EXPECT_EQ(text.find(kMoscow), std::u16string::npos);
}

// --- damaged and oversized lists ---

std::u16string Repeated(const std::u16string& piece, int times) {
  std::u16string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The two differ in the flag alone, so a text built with one turns into a text built with the
// other by activation.
const std::u16string kMoscowOff = u"<Cache1>0|1. Moscow|D:\\maps\\Moscow.cache</Cache1>";
const std::u16string kMoscowOn = u"<Cache1>1|1. Moscow|D:\\maps\\Moscow.cache</Cache1>";

TEST(ViewerConfigTest, UnclosedEntryTagsDoNotHideOrBreakTheList) {
  // This makes 60000 opening tags, with one number, another number and no number at all. Looking
  // through the rest of the text for each of them would take very long.
  const std::u16string unclosed = Repeated(u"<Cache1><Cache7><Cache>", 20000);

  // Every opening tag before the entry is closed by the entry's own closing
  // tag, and the entry's path is the last field before it: still listed.
  std::u16string before = Config(u"2", {kSample, unclosed + kMoscowOff});
  ASSERT_TRUE(Activate(before, kMoscow));
  // The flag that changes is the one of the real entry, and the loose tags before it are kept as
  // they are.
  EXPECT_EQ(before, Config(u"2", {kSample, unclosed + kMoscowOn}));

  // With the loose tags behind the entry, the new one still goes in as the last line of the list
  // and takes the number 2 from the count.
  std::u16string after = Config(u"2", {kSample, kMoscowOff, unclosed});
  ASSERT_TRUE(Activate(after, kKazan));
  EXPECT_EQ(after, Config(u"3", {kSample, kMoscowOff, unclosed,
                                 u"<Cache2>1|2. Kazan|D:\\maps\\Kazan.cache</Cache2>"}));
  EXPECT_EQ(ReadActiveEntry(after).Index, 2);
  EXPECT_EQ(ReadActiveEntry(after).Path, kKazan);
}

// An entry is its opening tag and the first closing tag with the same
// digits; its path is the text after the last "|" before that closing tag.
TEST(ViewerConfigTest, EntriesInsideEntriesFollowTheirOwnClosingTags) {
  struct Case {
    const char* name;
    std::u16string listed;
    std::u16string enabled;  // listed after activation; empty when an entry is added
    std::u16string count;
  };
  // The count tells which entry was chosen: 5 for entry 4, 4 for entry 3 and 6 for entry 5. In the
  // last two cases no entry matches, so Moscow is added as entry 2 and the count becomes 3. Tags
  // are matched by their digits, not their value, so "05" does not close "5".
  const Case cases[] = {
      {"inner entry names the cache",
       u"<Cache3>0|3. x|<Cache4>0|4. Moscow|D:\\maps\\Moscow.cache</Cache4></Cache3>",
       u"<Cache3>0|3. x|<Cache4>1|4. Moscow|D:\\maps\\Moscow.cache</Cache4></Cache3>", u"5"},
      {"outer entry names the cache",
       u"<Cache3>0|3. x|<Cache4>0|4. y|y</Cache4>|D:\\maps\\Moscow.cache</Cache3>",
       u"<Cache3>1|3. x|<Cache4>0|4. y|y</Cache4>|D:\\maps\\Moscow.cache</Cache3>", u"4"},
      {"both name it: the earlier opening tag wins",
       u"<Cache3>0|3. x|<Cache4>0|4. m|D:\\maps\\Moscow.cache</Cache4>|D:\\maps\\Moscow.cache</Cache3>",
       u"<Cache3>1|3. x|<Cache4>0|4. m|D:\\maps\\Moscow.cache</Cache4>|D:\\maps\\Moscow.cache</Cache3>",
       u"4"},
      {"two opening tags share one closing tag",
       u"<Cache5>x <Cache5>0|5. Moscow|D:\\maps\\Moscow.cache</Cache5>",
       u"<Cache5>x <Cache5>1|5. Moscow|D:\\maps\\Moscow.cache</Cache5>", u"6"},
      {"closing tag with other digits", u"<Cache5>0|5. Moscow|D:\\maps\\Moscow.cache</Cache05>",
       u"", u"3"},
      {"the path's separator before the opening tag",
       u"|D:\\maps\\Moscow.cache<Cache5></Cache5>", u"", u"3"},
  };
  for (const Case& c : cases) {
    std::u16string text = Config(u"2", {kSample, c.listed});
    ASSERT_TRUE(Activate(text, kMoscow)) << c.name;
    Lines expected = {kSample, c.enabled.empty() ? c.listed : c.enabled};
    if (c.enabled.empty()) expected.push_back(u"<Cache2>1|2. Moscow|D:\\maps\\Moscow.cache</Cache2>");
    EXPECT_EQ(text, Config(c.count, expected)) << c.name;
  }
}

TEST(ViewerConfigTest, LongListIsFoundAndCutAtEntry99) {
  Lines entries = FullList(2999, u"D:\\maps\\c2999.cache");
  std::u16string text = Config(u"3000", entries);

  // The search is not limited to the first 100 entries: number 2500 is found and enabled where it
  // stands, and the count of 3000 is left alone.
  ASSERT_TRUE(Activate(text, u"D:\\maps\\c2500.cache"));
  Lines expected = entries;
  ReplaceAll(expected[2500], u">0|", u">1|");
  EXPECT_EQ(text, Config(u"3000", expected));

  ASSERT_TRUE(Activate(text, kMoscow));
  // Starts from the list as it was, because the next activation turns entry 2500 off again. The
  // new cache replaces entry 99, with the old count 3000 before its name, and the entries above 99
  // stay.
  expected = entries;
  expected[99] = u"<Cache99>1|3000. Moscow|D:\\maps\\Moscow.cache</Cache99>";
  EXPECT_EQ(text, Config(u"3000", expected));
}

TEST(ViewerConfigTest, EntryNumberBeyond32BitsRaisesTheCountToItsLimit) {
  std::u16string text = Config(
      u"2", {kSample, u"<Cache99999999999>0|x|D:\\maps\\Moscow.cache</Cache99999999999>"});
  ASSERT_TRUE(Activate(text, kMoscow));
  // The entry's number is held at 2147483647, the highest 32-bit value, and one more is written as
  // the count. That sum is past 32 bits itself, and reading it back stops at the limit again.
  EXPECT_EQ(text, Config(u"2147483648", {kSample, u"<Cache99999999999>1|x|D:\\maps\\Moscow.cache"
                                                  u"</Cache99999999999>"}));
  EXPECT_EQ(ReadCacheCount(text).Value, 2147483647);
}

// A file cut off inside an entry after the list: only a complete entry
// counts, and whatever stands at the end is kept.
TEST(ViewerConfigTest, TextEndingInsideAnEntry) {
  // Each end follows a whole shipped configuration, so it lies outside the list's tags.
  struct Case {
    std::u16string end;
    bool complete;
  };
  const Case cases[] = {
      {kMoscowOff, true},
      {u"<Cache1>0|1. Moscow|D:\\maps\\Moscow.cache</Cache1", false},
      {u"<Cache1>0|1. Moscow|D:\\maps\\Moscow.cache</Cache", false},
      {u"<Cache1>0|1. Moscow|D:\\maps\\Moscow.cache<", false},
      {u"<Cache1>0|1. Moscow|D:\\maps\\Moscow.cache&#", false},
      {u"<Cache1>0|1. Moscow|", false},
      {u"<Cache1>0|", false},
      {u"<Cache1>", false},
      {u"<Cache1", false},
      {u"<Cache", false},
      {u"&", false},
  };
  for (const Case& c : cases) {
    const std::string name = Utf16ToUtf8(c.end);
    std::u16string enabledEnd = c.end;
    // Reading is tried with the flag on, so that an incomplete entry is passed over for being
    // incomplete and not for being off. Ends without a flag stay the same.
    ReplaceAll(enabledEnd, u">0|", u">1|");
    ActiveEntry active = ReadActiveEntry(Shipped() + enabledEnd);
    EXPECT_EQ(active.Index, c.complete ? 1 : 0) << name;
    EXPECT_EQ(active.Path, c.complete ? kMoscow : u"") << name;

    std::u16string text = Shipped() + c.end;
    ASSERT_TRUE(Activate(text, kMoscow)) << name;
    // A complete entry is enabled where it stands, after the list, and the count becomes 2.
    // Otherwise Moscow is added inside the list as entry 1, and the cut-off piece is still the end
    // of the text.
    if (c.complete)
      EXPECT_EQ(text, Config(u"2", {kSample}) + kMoscowOn) << name;
    else
      EXPECT_EQ(text, Config(u"2", {kSample, kMoscowOn}) + c.end) << name;
  }
}

// A new entry goes on a line before the list's closing tag, and nothing comes before the first
// line. Here the whole text must stay the same, flags included.
TEST(ViewerConfigTest, ListClosingTagOnTheFirstLineIsBroken) {
  std::u16string text = u"  </cache>\r\n<cache>\r\n  <Count>1</Count>\r\n  " + kSample + u"\r\n";
  const std::u16string original = text;
  EXPECT_FALSE(Activate(text, kMoscow));
  EXPECT_EQ(text, original);
}

// --- the view position ---

TEST(ViewerConfigTest, WritesThePositionWithTheLevelCountedFromOne) {
  std::u16string text = Shipped();
  // The old content has spaces and words around its number, which shows that everything between
  // the tags is replaced and not just the digits.
  ReplaceAll(text, u"<CX>0</CX>", u"<CX> stale 77 </CX>");
  ViewPosition position;
  position.Level = 3;
  position.Mode = 2;
  position.X = 1152;
  // More than 32 bits can hold, so a narrower type anywhere on the way out or back would change
  // it.
  position.Y = 5000000000;
  WriteConfigPosition(text, position);

  std::u16string expected = Shipped();
  // Level 3 is written as 4 and comes back as 3 below.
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
  // Each string has to match a line of Config exactly, with its indentation and line end, or the
  // replacement below would take nothing out.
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
    // The value -1 sets a missing element apart from a stored zero; the three others still read 0.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(numbers[i], i == missing ? -1 : 0) << missing;

    // Writing fills the elements that exist and adds none, so the missing one reads -1 again while
    // the others return 4, 6, 7 and 8.
    WriteConfigPosition(text, position);
    read = ReadConfigPosition(text);
    const int64_t written[] = {read.Level, read.Mode, read.X, read.Y};
    const int64_t wanted[] = {4, 6, 7, 8};
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(written[i], i == missing ? -1 : wanted[i]) << missing;
  }
}

// The content runs from the first opening tag to the first closing tag;
// a closing tag first leaves nothing between them to read or to replace.
TEST(ViewerConfigTest, ClosingPositionTagBeforeTheOpeningOneReadsZeroAndIsNotWritten) {
  std::u16string text = Shipped();
  ReplaceAll(text, u"<CX>0</CX>", u"</CX>5<CX>");
  // Both tags are present, so the answer is 0 and not the -1 of a missing element. The 5 lies
  // outside the content and is not picked up.
  EXPECT_EQ(ReadConfigPosition(text).X, 0);

  const std::u16string before = text;
  // Level, mode and Y are given the values the file already holds, so writing them changes
  // nothing. Only the 77 for X could alter the text, and it must not.
  ViewPosition position;
  position.Level = 0;
  position.Mode = 0;
  position.X = 77;
  position.Y = 0;
  WriteConfigPosition(text, position);
  EXPECT_EQ(text, before);
}

}  // namespace
}  // namespace tcv
