// The settings text without files: when its changes may be appended to the
// file as it lies, and that the result is then the very text a rewrite
// would give.
#include "files/SettingsText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tcv {
namespace {

const std::string kMark = "\xEF\xBB\xBF";

struct AppendCase {
  const char* name;
  std::string bytes;
  std::vector<std::pair<std::string, std::string>> writes;
  std::optional<std::string> appended;  // none: the file is written anew
};

TEST(SettingsText, AppendsOnlyNewEntriesToATextInItsWrittenForm) {
  const AppendCase cases[] = {
      {"new entries after the last line", kMark + "\r\na = 1\r\n", {{"b", "2"}, {"c", "3"}},
       "b = 2\r\nc = 3\r\n"},
      {"nothing changed", kMark + "\r\na = 1\r\n", {{"a", "1"}}, ""},
      {"an entry changed", kMark + "\r\na = 1\r\n", {{"a", "2"}, {"b", "2"}}, std::nullopt},
      {"a section follows", kMark + "\r\na = 1\r\n[s]\r\n", {{"b", "2"}}, std::nullopt},
      {"no mark", "\r\na = 1\r\n", {{"b", "2"}}, std::nullopt},
      {"no empty first line", kMark + "a = 1\r\n", {{"b", "2"}}, std::nullopt},
      {"a blank line", kMark + "\r\na = 1\r\n\r\n", {{"b", "2"}}, std::nullopt},
      {"a line ended by LF alone", kMark + "\r\na = 1\n", {{"b", "2"}}, std::nullopt},
      {"a line not as written", kMark + "\r\na=1\r\n", {{"b", "2"}}, std::nullopt},
      {"a torn last line", kMark + "\r\na = 1\r\nx = 1", {{"b", "2"}}, std::nullopt},
      {"only the mark", kMark, {{"b", "2"}}, std::nullopt},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsText text(c.bytes);
    for (const auto& [key, value] : c.writes) text.Write(key, value);
    std::optional<std::string> appended = text.AppendedLines();
    EXPECT_EQ(appended, c.appended);
    if (appended) {
      EXPECT_EQ(text.Formatted(), c.bytes + *appended);
    }
  }
}

TEST(SettingsText, CommentsMakeTheTextWrittenAnew) {
  SettingsText text(kMark + "\r\na = 1\r\n");
  text.Write("a", "1");
  text.AddComment("after a");
  EXPECT_EQ(text.AppendedLines(), std::nullopt);
  EXPECT_EQ(text.Formatted(), kMark + "\r\na = 1\r\n; after a\r\n");
}

// Keys said to be coming are found in the one pass; keys not said still are.
TEST(SettingsText, FindsExpectedAndUnexpectedKeysAlike) {
  SettingsText text(kMark + "\r\nA = 1\r\nb = 2\r\n[s]\r\nc = 3\r\n");
  text.Expect({"a", "c"});
  EXPECT_EQ(text.Find("a"), std::optional<std::string_view>("1"));
  EXPECT_EQ(text.Find("c"), std::nullopt);
  EXPECT_EQ(text.Find("B"), std::optional<std::string_view>("2"));
  text.Write("b", "5");
  EXPECT_EQ(text.Find("b"), std::optional<std::string_view>("5"));
}

}  // namespace
}  // namespace tcv
