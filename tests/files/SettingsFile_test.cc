#include "files/SettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "platform/platform.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

const std::string kMark = "\xEF\xBB\xBF";

class SettingsFileTest : public ::testing::Test {
 protected:
  // No test may leave a current file behind for the next one.
  ~SettingsFileTest() override { CloseSettings(); }

  // Writes bytes into the file, opens it, lets change() work on it, closes
  // it and returns the bytes on disk afterwards.
  template <typename Change>
  std::string Rewrite(const std::string& bytes, Change change) {
    WriteBytes(path_, bytes);
    EXPECT_TRUE(OpenSettings(path_));
    change();
    CloseSettings();
    return ReadBytes(path_);
  }

  std::u16string ReadFrom(const std::string& bytes, const std::u16string& key) {
    WriteBytes(path_, bytes);
    EXPECT_TRUE(OpenSettings(path_));
    std::u16string value = ReadSettingsString(key, u"<default>");
    CloseSettings();
    return value;
  }

  TempFolder folder_;
  std::u16string path_ = folder_.Path(u"view.ini");
};

// --- the written form ---

TEST_F(SettingsFileTest, CreatedFileHasMarkEmptyFirstLineAndItemsInCallOrder) {
  ASSERT_TRUE(CreateSettings(path_));
  AddSettingsComment(u"A");
  AddSettingsComment(u"B");
  AddSettingsComment(u"");
  WriteSettingsString(u"k", u"v");
  CloseSettings();

  const std::string expected = kMark + "\r\n; A\r\n; B\r\n; \r\nk = v\r\n";
  EXPECT_EQ(ReadBytes(path_), expected);

  // Writing the same value again reproduces the same bytes.
  EXPECT_EQ(Rewrite(expected, [] { WriteSettingsString(u"k", u"v"); }), expected);
}

TEST_F(SettingsFileTest, CreateWithNothingAddedStillWritesTheMark) {
  WriteBytes(path_, "old = content\r\n");
  ASSERT_TRUE(CreateSettings(path_));
  CloseSettings();
  EXPECT_EQ(ReadBytes(path_), kMark + "\r\n");
}

TEST_F(SettingsFileTest, FileThatWasOnlyReadIsNotWritten) {
  // A form the module never writes itself: no mark, LF, indentation.
  const std::string original = "\n  key=value\n;note\n";
  EXPECT_EQ(Rewrite(original, [] { ReadSettingsString(u"key", u""); }), original);
}

TEST_F(SettingsFileTest, RewriteNormalisesTheFormAndKeepsEveryItem) {
  const std::string original =
      "\n\n  ;no space\n"
      "\tbare line\r"
      "caf\xE9 = cr\xE8me\r\n\r\n"
      "[Section] trailing\n"
      "hidden = 1\n"
      "[Unclosed\n";
  std::string written =
      Rewrite(original, [] { WriteSettingsString(u"new", u"entry"); });
  EXPECT_EQ(written, kMark +
                         "\r\n"
                         "; no space\r\n"
                         "bare line = \r\n"
                         "caf\xC3\xA9 = cr\xC3\xA8me\r\n"
                         "new = entry\r\n"
                         "[Section]\r\n"
                         "hidden = 1\r\n"
                         "[Unclosed]\r\n");
}

TEST_F(SettingsFileTest, FileOfZeroBytesIsWrittenInTheUsualForm) {
  std::string written = Rewrite("", [] { WriteSettingsString(u"a", u"1"); });
  EXPECT_EQ(written, kMark + "\r\na = 1\r\n");
}

// --- reading ---

struct ReadCase {
  const char* name;
  std::string bytes;
  std::u16string key;
  std::u16string expected;
};

TEST_F(SettingsFileTest, ReadsValuesByTheLineRules) {
  const std::u16string kDefault = u"<default>";
  const ReadCase cases[] = {
      {"blanks around key and value", " \t key \t=\t value \t\r\n", u"key", u"value"},
      {"value keeps inner blanks", "k = a b\n", u"k", u"a b"},
      {"only the first = splits", "k = a=b\n", u"k", u"a=b"},
      {"ASCII letters fold", "C:\\MAPS\\MOSCOW.CACHE = 1\n", u"c:\\maps\\Moscow.cache", u"1"},
      {"Cyrillic does not fold", kMark + "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0 = 1\n",
       u"карта", kDefault},
      {"Cyrillic matches exactly", kMark + "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0 = 1\n",
       u"Карта", u"1"},
      {"line without =", "lonely\n", u"lonely", u""},
      {"entry after section", "[s]\nk = 1\n", u"k", kDefault},
      {"entry before section", "k = 0\n[s]\nk = 1\n", u"k", u"0"},
      {"first match wins", "k = 1\nK = 2\n", u"k", u"1"},
      {"comment is no entry", ";k = 1\n", u";k", kDefault},
      {"CR alone ends a line", "a = 1\rk = 2\r", u"k", u"2"},
      {"runs of CR and LF", "a = 1\r\n\n\r\r\nk = 2", u"k", u"2"},
      {"no mark is ISO 8859-1", "caf\xE9 = \xE9t\xE9\n", u"café", u"été"},
      {"mark then UTF-8", kMark + "caf\xC3\xA9 = 1\n", u"café", u"1"},
      {"missing key", "k = 1\n", u"other", kDefault},
  };
  for (const ReadCase& c : cases)
    EXPECT_EQ(ReadFrom(c.bytes, c.key), c.expected) << c.name;
}

TEST_F(SettingsFileTest, WithoutCurrentFileReadGivesDefaultAndWritesDoNothing) {
  EXPECT_EQ(ReadSettingsString(u"k", u" as given "), u" as given ");
  WriteSettingsString(u"k", u"v");
  AddSettingsComment(u"c");
  CloseSettings();
  EXPECT_FALSE(test::Exists(path_));
}

// --- writing ---

TEST_F(SettingsFileTest, OverwriteKeepsThePlaceAndTakesTheNewLetterCase) {
  std::string written = Rewrite(kMark + "\r\na = 1\r\nD:\\Maps\\X = 2\r\nz = 3\r\n",
                                [] { WriteSettingsString(u"d:\\MAPS\\x", u"9"); });
  EXPECT_EQ(written, kMark + "\r\na = 1\r\nd:\\MAPS\\x = 9\r\nz = 3\r\n");
}

TEST_F(SettingsFileTest, NewEntryGoesToTheTopWhenTheFileBeginsWithASection) {
  std::string written =
      Rewrite("[s]\nk = 1\n", [] { WriteSettingsString(u"k", u"2"); });
  EXPECT_EQ(written, kMark + "\r\nk = 2\r\n[s]\r\nk = 1\r\n");
}

TEST_F(SettingsFileTest, CommentFollowsTheItemWrittenLast) {
  std::string written = Rewrite("a = 1\nb = 2\nc = 3\n", [] {
    AddSettingsComment(u"first");  // nothing written yet: at the top
    WriteSettingsString(u"b", u"20");
    AddSettingsComment(u"after b");
    WriteSettingsString(u"d", u"4");
    AddSettingsComment(u"after d");
  });
  EXPECT_EQ(written, kMark +
                         "\r\n; first\r\na = 1\r\nb = 20\r\n; after b\r\n"
                         "c = 3\r\nd = 4\r\n; after d\r\n");
}

TEST_F(SettingsFileTest, KeysThatCannotBeReadBackAreRefused) {
  const std::u16string keys[] = {
      u"D:\\maps\\a=b.cache", u"line\r\nbreak", u"new\nline", u" leading",
      u"trailing\t",          u";comment",      u"[section]",
  };
  const std::string original = kMark + "\r\nk = 1\r\n";
  for (const std::u16string& key : keys) {
    std::string written = Rewrite(original, [&] {
      WriteSettingsString(key, u"5");
      EXPECT_EQ(ReadSettingsString(key, u"none"), u"none");
    });
    // Nothing changed, so the file was not even rewritten.
    EXPECT_EQ(written, original);
  }
  EXPECT_EQ(Rewrite(original, [] { WriteSettingsString(u"k", u"x\r\ny = 2"); }),
            original);
}

TEST_F(SettingsFileTest, KeysThatReadBackAreAccepted) {
  const std::u16string keys[] = {u"inner blank", u"a;b", u"a[b]", u"Москва", u""};
  for (const std::u16string& key : keys) {
    Rewrite("", [&] { WriteSettingsString(key, u"v"); });
    ASSERT_TRUE(OpenSettings(path_));
    EXPECT_EQ(ReadSettingsString(key, u"none"), u"v");
    CloseSettings();
  }
}

TEST_F(SettingsFileTest, RepeatedWritesOfOneKeyDoNotGrowTheFile) {
  Rewrite("", [] { WriteSettingsString(u"D:\\maps\\a.cache", u"1,2,3,4"); });
  std::string once = ReadBytes(path_);
  Rewrite(once, [] { WriteSettingsString(u"D:\\MAPS\\A.CACHE", u"1,2,3,4"); });
  Rewrite(ReadBytes(path_),
          [] { WriteSettingsString(u"D:\\maps\\a.cache", u"1,2,3,4"); });
  EXPECT_EQ(ReadBytes(path_), once);
}

// --- opening, sharing and closing ---

TEST_F(SettingsFileTest, MissingFileOpensFalseAndCloseCreatesNothing) {
  EXPECT_FALSE(OpenSettings(path_));
  EXPECT_EQ(ReadSettingsString(u"k", u"d"), u"d");
  CloseSettings();
  EXPECT_FALSE(test::Exists(path_));
}

TEST_F(SettingsFileTest, WritesAfterAFailedOpenCreateTheFileAtClose) {
  EXPECT_FALSE(OpenSettings(path_));
  WriteSettingsString(u"k", u"v");
  CloseSettings();
  EXPECT_EQ(ReadBytes(path_), kMark + "\r\nk = v\r\n");
}

TEST_F(SettingsFileTest, OpeningAnotherFileWritesTheCurrentOne) {
  ASSERT_TRUE(CreateSettings(path_));
  WriteSettingsString(u"k", u"v");
  std::u16string other = folder_.Path(u"other.ini");
  EXPECT_FALSE(OpenSettings(other));
  EXPECT_EQ(ReadBytes(path_), kMark + "\r\nk = v\r\n");
}

TEST_F(SettingsFileTest, OthersMayReadButNotWriteWhileTheFileIsCurrent) {
  WriteBytes(path_, "k = 1\n");
  ASSERT_TRUE(OpenSettings(path_));
  EXPECT_EQ(OpenFile(path_, kAccessWrite, FileCreation::kOpenExisting,
                     kShareRead | kShareWrite | kShareDelete),
            nullptr);
  EXPECT_NE(OpenFile(path_, kAccessRead, FileCreation::kOpenExisting,
                     kShareRead | kShareWrite | kShareDelete),
            nullptr);
  CloseSettings();
  EXPECT_NE(OpenFile(path_, kAccessWrite, FileCreation::kOpenExisting, kShareRead),
            nullptr);
}

TEST_F(SettingsFileTest, ChangesToAFileAnotherOpenWritesAreDiscarded) {
  const std::string original = "k = 1\n";
  WriteBytes(path_, original);
  auto writer = OpenFile(path_, kAccessRead | kAccessWrite,
                         FileCreation::kOpenExisting, kShareRead | kShareWrite);
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(OpenSettings(path_));
  EXPECT_EQ(ReadSettingsString(u"k", u""), u"1");
  WriteSettingsString(u"k", u"2");
  CloseSettings();
  writer.reset();
  EXPECT_EQ(ReadBytes(path_), original);
}

TEST_F(SettingsFileTest, FileHeldWithoutSharingStaysAsItWas) {
  const std::string original = "k = 1\n";
  WriteBytes(path_, original);
  auto holder = OpenFile(path_, kAccessRead | kAccessWrite,
                         FileCreation::kOpenExisting, kShareNone);
  ASSERT_NE(holder, nullptr);

  EXPECT_FALSE(OpenSettings(path_));
  WriteSettingsString(u"k", u"2");
  CloseSettings();  // the replacement is refused
  EXPECT_FALSE(CreateSettings(path_));
  WriteSettingsString(u"k", u"3");
  CloseSettings();

  holder.reset();
  EXPECT_EQ(ReadBytes(path_), original);
  // No temporary file is left behind beside it.
  auto entries = std::filesystem::directory_iterator(std::filesystem::path(folder_.Path()));
  EXPECT_EQ(std::distance(begin(entries), end(entries)), 1);
}

// A reader that shares reading and writing but not deletion lets the file be
// opened and changed, but not replaced: the close then changes nothing.
TEST_F(SettingsFileTest, FileThatCannotBeReplacedAtCloseStaysAsItWas) {
  const std::string original = "k = 1\n";
  WriteBytes(path_, original);
  auto LateReader = [this] {
    return OpenFile(path_, kAccessRead, FileCreation::kOpenExisting,
                    kShareRead | kShareWrite);
  };

  ASSERT_TRUE(OpenSettings(path_));
  WriteSettingsString(u"k", u"2");
  auto reader = LateReader();
  ASSERT_NE(reader, nullptr);
  CloseSettings();
  EXPECT_EQ(ReadBytes(path_), original);
  reader.reset();

  ASSERT_TRUE(CreateSettings(path_));
  reader = LateReader();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ReadBytes(path_), original) << "not emptied before the close";
  CloseSettings();
  reader.reset();
  EXPECT_EQ(ReadBytes(path_), original);
}

}  // namespace
}  // namespace tcv
