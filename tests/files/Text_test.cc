// The text and path rules that the configuration and position code share.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "files/Text.h"

namespace tcv {
namespace {

TEST(ClampToInt32, KeepsWhatFitsAndStopsAtTheEnds) {
  // Each row is a value and its expected result. The braces widen the limit to 64 bits before the
  // 1 is added; in 32 bits the sum itself would overflow.
  const int64_t cases[][2] = {
      {0, 0},
      {-1, -1},
      {INT32_MAX, INT32_MAX},
      {int64_t{INT32_MAX} + 1, INT32_MAX},
      {INT32_MIN, INT32_MIN},
      {int64_t{INT32_MIN} - 1, INT32_MIN},
      {std::numeric_limits<int64_t>::max(), INT32_MAX},
      {std::numeric_limits<int64_t>::min(), INT32_MIN},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(ClampToInt32(value), expected) << value;
}

// In "aaaa" the matches at 0 and 2 are replaced, giving "bb"; the one at 1 overlaps the first and
// is passed over. Matching is by exact case, so "Abc" stays.
TEST(ReplaceAll, LeftToRightWithoutOverlaps) {
  std::u16string text = u"aaaa";
  ReplaceAll(text, u"aa", u"b");
  EXPECT_EQ(u"bb", text);
  text = u">1|x>1|";
  ReplaceAll(text, u">1|", u">0|");
  EXPECT_EQ(u">0|x>0|", text);
  text = u"Abc";
  ReplaceAll(text, u"abc", u"x");
  EXPECT_EQ(u"Abc", text);
}

TEST(TextToNumber, ReadsTheLeadingNumber) {
  // Leading blanks and tabs are skipped but a line feed is not, and a sign counts only directly
  // before a digit, so "- 5" is 0. Reading stops at the first other character: "12 34" is 12. A
  // number too large for 64 bits stops at the limit instead of wrapping.
  struct Case {
    std::u16string text;
    int64_t value;
  } cases[] = {
      {u"42", 42},          {u" \t-17x", -17},     {u"+8", 8},
      {u"", 0},             {u"abc", 0},           {u"- 5", 0},
      {u"007", 7},          {u"12 34", 12},        {u"\n5", 0},
      {u"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {u"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {u"99999999999999999999", std::numeric_limits<int64_t>::max()},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, TextToNumber(c.text));
}

TEST(NumberToText, PlainDecimal) {
  EXPECT_EQ(u"0", NumberToText(0));
  EXPECT_EQ(u"-1", NumberToText(-1));
  EXPECT_EQ(u"79232", NumberToText(79232));
}

TEST(Paths, FolderAndNameParts) {
  // The last separator of either kind divides folder from name, and the folder keeps it, so folder
  // and name together give the path again. Only the last extension is taken off: "a.b.cache"
  // leaves "a.b". A leading dot, a dot at the end, or a blank after the dot makes no extension.
  struct Case {
    std::u16string path, folder, name, stem;
  } cases[] = {
      {u"D:\\maps\\Moscow.cache", u"D:\\maps\\", u"Moscow.cache", u"Moscow"},
      {u"/home/u/a.b.cache", u"/home/u/", u"a.b.cache", u"a.b"},
      {u"D:\\maps/mixed\\x.db", u"D:\\maps/mixed\\", u"x.db", u"x"},
      {u"cache", u"", u"cache", u"cache"},
      {u"D:\\.hidden", u"D:\\", u".hidden", u".hidden"},
      {u"D:\\dot.", u"D:\\", u"dot.", u"dot."},
      {u"D:\\name.with blank", u"D:\\", u"name.with blank", u"name.with blank"},
      {u"D:\\maps\\", u"D:\\maps\\", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.folder, FolderPart(c.path));
    EXPECT_EQ(c.name, FileNamePart(c.path));
    EXPECT_EQ(c.stem, NameWithoutExtension(c.path));
  }
}

}  // namespace
}  // namespace tcv
