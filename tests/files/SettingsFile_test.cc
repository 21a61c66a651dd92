#include "files/SettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tests/support/FaultInjectionEnv.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

using test::FailsWith;
using test::IsOk;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

const std::string kMark = "\xEF\xBB\xBF";

class SettingsFileTest : public ::testing::Test {
 protected:
  // Writes bytes into the file, opens it, lets change() work on it, closes
  // it and returns the bytes on disk afterwards.
  template <typename Change>
  std::string Rewrite(const std::string& bytes, Change change) {
    WriteBytes(path_, bytes);
    SettingsFile settings(env_, path_);
    EXPECT_TRUE(IsOk(settings.Open()));
    change(settings);
    EXPECT_TRUE(IsOk(settings.Close()));
    return ReadBytes(path_);
  }

  // A lookup in a file only read, or (afterAWrite) in one that has taken an
  // unrelated write first: the two must give the same answers.
  std::u16string ReadFrom(const std::string& bytes, const std::u16string& key,
                          bool afterAWrite = false) {
    WriteBytes(path_, bytes);
    SettingsFile settings(env_, path_);
    EXPECT_TRUE(IsOk(settings.Open()));
    if (afterAWrite) settings.WriteString(u"unrelated", u"0");
    std::u16string value = settings.ReadString(key, u"<default>");
    EXPECT_TRUE(IsOk(settings.Close()));
    return value;
  }

  // Opens the file at path_ by itself, as another program would.
  Status OpenDirectly(unsigned access, unsigned share, std::unique_ptr<File>* file) {
    return env_.OpenFile(path_, access, FileCreation::kOpenExisting, share, file);
  }

  size_t EntriesInFolder() const {
    auto entries = std::filesystem::directory_iterator(std::filesystem::path(folder_.Path()));
    return static_cast<size_t>(std::distance(begin(entries), end(entries)));
  }

  Env& env_ = SystemEnv();
  TempFolder folder_;
  std::u16string path_ = folder_.Path(u"view.ini");
};

// --- the written form ---

TEST_F(SettingsFileTest, CreatedFileHasMarkEmptyFirstLineAndItemsInCallOrder) {
  SettingsFile settings(env_, path_);
  ASSERT_TRUE(IsOk(settings.Create()));
  settings.AddComment(u"A");
  settings.AddComment(u"B");
  settings.AddComment(u"");
  settings.WriteString(u"k", u"v");
  EXPECT_TRUE(IsOk(settings.Close()));

  const std::string expected = kMark + "\r\n; A\r\n; B\r\n; \r\nk = v\r\n";
  EXPECT_EQ(ReadBytes(path_), expected);

  // Writing the same value again reproduces the same bytes.
  EXPECT_EQ(Rewrite(expected, [](SettingsFile& s) { s.WriteString(u"k", u"v"); }), expected);
}

TEST_F(SettingsFileTest, CreateWithNothingAddedStillWritesTheMark) {
  WriteBytes(path_, "old = content\r\n");
  SettingsFile settings(env_, path_);
  ASSERT_TRUE(IsOk(settings.Create()));
  EXPECT_TRUE(IsOk(settings.Close()));
  EXPECT_EQ(ReadBytes(path_), kMark + "\r\n");
}

TEST_F(SettingsFileTest, FileThatWasOnlyReadIsNotWritten) {
  // A form the module never writes itself: no mark, LF, indentation.
  const std::string original = "\n  key=value\n;note\n";
  EXPECT_EQ(Rewrite(original, [](SettingsFile& s) { s.ReadString(u"key", u""); }), original);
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
      Rewrite(original, [](SettingsFile& s) { s.WriteString(u"new", u"entry"); });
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
  std::string written = Rewrite("", [](SettingsFile& s) { s.WriteString(u"a", u"1"); });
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
  for (const ReadCase& c : cases) {
    EXPECT_EQ(ReadFrom(c.bytes, c.key), c.expected) << c.name;
    EXPECT_EQ(ReadFrom(c.bytes, c.key, true), c.expected) << c.name << ", after a write";
  }
}

TEST_F(SettingsFileTest, NeverOpenedFileReadsTheFallbackAndWritesNothing) {
  SettingsFile settings(env_, path_);
  EXPECT_EQ(settings.ReadString(u"k", u" as given "), u" as given ");
  settings.WriteString(u"k", u"v");
  settings.AddComment(u"c");
  EXPECT_TRUE(IsOk(settings.Close()));
  EXPECT_FALSE(test::Exists(path_));

  // Nor is an existing file read or written without being opened.
  WriteBytes(path_, "k = 1\n");
  SettingsFile unopened(env_, path_);
  EXPECT_EQ(unopened.ReadString(u"k", u"fallback"), u"fallback");
  unopened.WriteString(u"k", u"2");
  EXPECT_TRUE(IsOk(unopened.Close()));
  EXPECT_EQ(ReadBytes(path_), "k = 1\n");
}

// --- writing ---

TEST_F(SettingsFileTest, OverwriteKeepsThePlaceAndTakesTheNewLetterCase) {
  std::string written = Rewrite(kMark + "\r\na = 1\r\nD:\\Maps\\X = 2\r\nz = 3\r\n",
                                [](SettingsFile& s) { s.WriteString(u"d:\\MAPS\\x", u"9"); });
  EXPECT_EQ(written, kMark + "\r\na = 1\r\nd:\\MAPS\\x = 9\r\nz = 3\r\n");
}

TEST_F(SettingsFileTest, NewEntryGoesToTheTopWhenTheFileBeginsWithASection) {
  std::string written =
      Rewrite("[s]\nk = 1\n", [](SettingsFile& s) { s.WriteString(u"k", u"2"); });
  EXPECT_EQ(written, kMark + "\r\nk = 2\r\n[s]\r\nk = 1\r\n");
}

TEST_F(SettingsFileTest, CommentFollowsTheItemWrittenLast) {
  std::string written = Rewrite("a = 1\nb = 2\nc = 3\n", [](SettingsFile& s) {
    s.AddComment(u"first");  // nothing written yet: at the top
    s.WriteString(u"b", u"20");
    s.AddComment(u"after b");
    s.WriteString(u"d", u"4");
    s.AddComment(u"after d");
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
    std::string written = Rewrite(original, [&](SettingsFile& s) {
      s.WriteString(key, u"5");
      EXPECT_EQ(s.ReadString(key, u"none"), u"none");
    });
    // Nothing changed, so the file was not even rewritten.
    EXPECT_EQ(written, original);
  }
  EXPECT_EQ(Rewrite(original, [](SettingsFile& s) { s.WriteString(u"k", u"x\r\ny = 2"); }),
            original);
}

TEST_F(SettingsFileTest, KeysThatReadBackAreAccepted) {
  const std::u16string keys[] = {u"inner blank", u"a;b", u"a[b]", u"Москва", u""};
  for (const std::u16string& key : keys) {
    Rewrite("", [&](SettingsFile& s) { s.WriteString(key, u"v"); });
    SettingsFile settings(env_, path_);
    ASSERT_TRUE(IsOk(settings.Open()));
    EXPECT_EQ(settings.ReadString(key, u"none"), u"v");
    EXPECT_TRUE(IsOk(settings.Close()));
  }
}

TEST_F(SettingsFileTest, RepeatedWritesOfOneKeyDoNotGrowTheFile) {
  Rewrite("", [](SettingsFile& s) { s.WriteString(u"D:\\maps\\a.cache", u"1,2,3,4"); });
  std::string once = ReadBytes(path_);
  Rewrite(once, [](SettingsFile& s) { s.WriteString(u"D:\\MAPS\\A.CACHE", u"1,2,3,4"); });
  Rewrite(ReadBytes(path_),
          [](SettingsFile& s) { s.WriteString(u"D:\\maps\\a.cache", u"1,2,3,4"); });
  EXPECT_EQ(ReadBytes(path_), once);
}

// A file in the written form takes writes as edits of its text; any other
// file is taken apart into items and put together again. Both must give the
// same bytes: the same text with one blank line more is never in the
// written form, and rewriting drops that line. Entries that only add lines
// at the end go into the file where it lies, which a second name of the
// file (a hard link) sees; any other change replaces the file.
struct EditCase {
  const char* name;
  std::string text;  // after the mark
  std::vector<std::pair<std::u16string, std::u16string>> writes;
  std::string expected;  // after the mark
  bool inPlace = false;
};

// Large enough to be written in more than one piece.
std::string ManyEntries() {
  std::string lines;
  for (int n = 0; n < 3000; ++n) lines += "D:\\maps\\region" + std::to_string(n) + " = 1,0,5,5\r\n";
  return lines;
}

TEST_F(SettingsFileTest, WritesIntoTheWrittenFormGiveTheBytesOfARewrite) {
  const std::string many = ManyEntries();
  const EditCase cases[] = {
      {"a large file, one entry added", "\r\n" + many, {{u"new", u"1"}},
       "\r\n" + many + "new = 1\r\n", true},
      {"a large file, one entry changed", "\r\n" + many, {{u"D:\\maps\\region1500", u"2"}},
       "\r\n" + std::string(many).replace(many.find("region1500 = 1,0,5,5"), 20,
                                             "region1500 = 2"),
       false},
      {"replaced in place, in the new letter case",
       "\r\na = 1\r\nD:\\Maps\\X = 2\r\nz = 3\r\n",
       {{u"d:\\MAPS\\x", u"9"}},
       "\r\na = 1\r\nd:\\MAPS\\x = 9\r\nz = 3\r\n"},
      {"new entries after the last one, in order",
       "\r\n; note\r\na = 1\r\n",
       {{u"x", u"1"}, {u"Москва", u"2"}},
       "\r\n; note\r\na = 1\r\nx = 1\r\n\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 = 2\r\n",
       true},
      {"new entry before the first section, whatever follows it",
       "\r\na = 1\r\n[s]\r\nk = 1\r\n[t]\r\n",
       {{u"k", u"2"}},
       "\r\na = 1\r\nk = 2\r\n[s]\r\nk = 1\r\n[t]\r\n"},
      {"a new entry written twice is one entry",
       "\r\na = 1\r\n",
       {{u"k", u"1"}, {u"K", u"2"}},
       "\r\na = 1\r\nK = 2\r\n",
       true},
      {"two writes on one line, the last wins",
       "\r\na = 1\r\nb = 2\r\n",
       {{u"b", u"5"}, {u"a", u"7"}, {u"B", u"6"}},
       "\r\na = 7\r\nB = 6\r\n"},
      {"the first of two equal keys is the entry",
       "\r\na = 1\r\nA = 2\r\n",
       {{u"a", u"3"}},
       "\r\na = 3\r\nA = 2\r\n"},
      {"written back to what it was",
       "\r\na = 1\r\n",
       {{u"a", u"5"}, {u"a", u"1"}},
       "\r\na = 1\r\n"},
      {"unusual lines that are in the written form stay",
       "\r\n = empty key\r\nk = \r\n;  two blanks\r\nv = trailing  \r\n[\xFF]\r\n",
       {{u"", u"x"}, {u"v", u"t"}},
       "\r\n = x\r\nk = \r\n;  two blanks\r\nv = t\r\n[\xFF]\r\n"},
      {"no entries at all",
       "\r\n",
       {{u"a", u"1"}},
       "\r\na = 1\r\n",
       true},
      {"a new entry and a changed one",
       "\r\na = 1\r\n",
       {{u"b", u"2"}, {u"a", u"3"}},
       "\r\na = 3\r\nb = 2\r\n"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto write = [&](SettingsFile& s) {
      for (const auto& [key, value] : c.writes) s.WriteString(key, value);
      EXPECT_EQ(s.ReadString(c.writes.back().first, u"none"), c.writes.back().second);
    };
    std::u16string link = folder_.Path(u"second-name.ini");
    WriteBytes(path_, kMark + c.text);
    std::filesystem::remove(std::filesystem::path(link));
    std::filesystem::create_hard_link(std::filesystem::path(path_), std::filesystem::path(link));
    std::string edited = Rewrite(kMark + c.text, write);
    EXPECT_EQ(edited, kMark + c.expected);
    EXPECT_EQ(ReadBytes(link), c.inPlace ? edited : kMark + c.text);

    std::string withBlankLine = kMark + "\r\n" + c.text;
    std::string rewritten = Rewrite(withBlankLine, write);
    EXPECT_EQ(rewritten, edited);
  }
}

// Lookups in a file in the written form look only at the start of each
// line; they must find exactly what the items would.
TEST_F(SettingsFileTest, LookupsInTheWrittenFormFindWhatTheItemsFind) {
  const std::string text =
      "\r\n; x = comment\r\n = empty key\r\na = b = c\r\nD:\\Maps\\A = 1\r\n"
      "D:\\maps\\a = 2\r\nv = \r\n[s]\r\nafter = 4\r\n";
  const std::u16string keys[] = {u"d:\\MAPS\\a", u"a",   u"a = b",    u"; x", u"",
                                 u"v",            u"[s]", u"after",    u"D:",  u"missing"};
  for (const std::u16string& key : keys) {
    SCOPED_TRACE(testing::Message() << key.size());
    EXPECT_EQ(ReadFrom(kMark + text, key), ReadFrom(kMark + "\r\n" + text, key));
  }
  // Keys said to be coming are found in the first look-up's pass.
  std::vector<std::u16string> expected;
  for (const std::u16string& key : keys) expected.push_back(ReadFrom(kMark + "\r\n" + text, key));
  WriteBytes(path_, kMark + text);
  SettingsFile settings(env_, path_);
  settings.ExpectKeys(std::vector<std::u16string>(std::begin(keys), std::end(keys)));
  ASSERT_TRUE(IsOk(settings.Open()));
  for (size_t i = 0; i < std::size(keys); ++i)
    EXPECT_EQ(settings.ReadString(keys[i], u"<default>"), expected[i]);
  EXPECT_TRUE(IsOk(settings.Close()));
  EXPECT_EQ(ReadFrom(kMark + text, u"d:\\maps\\A"), u"1");
  EXPECT_EQ(ReadFrom(kMark + text, u"a"), u"b = c");
}

// Keys said to be coming are looked up while the file is read, a piece at a
// time, and the file is then never held whole; the look-ups, the append and
// the rewrite must come out as when it is.
TEST_F(SettingsFileTest, ExpectedKeysGiveTheSameFileAsAnyOther) {
  const std::string many = kMark + "\r\n" + ManyEntries();
  const std::vector<std::pair<std::u16string, std::u16string>> writes[] = {
      {{u"new", u"1"}, {u"other", u"2"}},
      {{u"D:\\maps\\region2999", u"2"}, {u"new", u"1"}},
  };
  for (const auto& changes : writes) {
    std::vector<std::u16string> keys;
    for (const auto& [key, value] : changes) keys.push_back(key);
    std::string unexpected = Rewrite(many, [&](SettingsFile& s) {
      for (const auto& [key, value] : changes) s.WriteString(key, value);
    });
    std::u16string link = folder_.Path(u"second-name.ini");
    WriteBytes(path_, many);
    std::filesystem::remove(std::filesystem::path(link));
    std::filesystem::create_hard_link(std::filesystem::path(path_), std::filesystem::path(link));
    SettingsFile settings(env_, path_);
    settings.ExpectKeys(keys);
    ASSERT_TRUE(IsOk(settings.Open()));
    EXPECT_EQ(settings.ReadString(u"d:\\MAPS\\region2999", u"none"), u"1,0,5,5");
    for (const auto& [key, value] : changes) settings.WriteString(key, value);
    EXPECT_TRUE(IsOk(settings.Close()));
    EXPECT_EQ(ReadBytes(path_), unexpected);
    // Only new entries after the last line are appended in place.
    bool appended = changes.front().first == u"new";
    EXPECT_EQ(ReadBytes(link), appended ? unexpected : many);
  }
}

TEST_F(SettingsFileTest, EntriesThatCannotAllBeAddedLeaveTheFileAsItWas) {
  const std::string original = kMark + "\r\na = 1\r\n";
  for (int64_t space : {0, 4, 9}) {
    WriteBytes(path_, original);
    test::FaultInjectionEnv env(env_);
    env.SetSpaceLeft(space);
    SettingsFile settings(env, path_);
    ASSERT_TRUE(IsOk(settings.Open()));
    settings.WriteString(u"new", u"entry");
    settings.WriteString(u"other", u"entry");
    EXPECT_TRUE(FailsWith(ErrorKind::kNoSpace, settings.Close())) << space;
    EXPECT_EQ(ReadBytes(path_), original) << space;
  }
}

#ifndef _WIN32
// Another program may change the file while a session holds it (only
// Windows enforces the hold). Lines appended then would join lines that
// were never written together, so the file is left as the other made it.
TEST_F(SettingsFileTest, FileChangedDuringTheSessionIsNotAppendedTo) {
  WriteBytes(path_, kMark + "\r\na = 1\r\n");
  SettingsFile settings(env_, path_);
  ASSERT_TRUE(IsOk(settings.Open()));
  std::filesystem::resize_file(std::filesystem::path(path_), 3);
  settings.WriteString(u"new", u"2");
  EXPECT_TRUE(FailsWith(ErrorKind::kIo, settings.Close()));
  EXPECT_EQ(ReadBytes(path_), kMark);
}
#endif

// A process ended during an append leaves its last line without the line
// end. Behind the mark, where the program ends every line with CR LF, such
// a line is no entry: read as one it could give a position (12,0,100,1 of
// 12,0,100,128) that was never written. The next write replaces the file
// without it. A file without the mark was not written by the program and
// keeps the usual line rules.
TEST_F(SettingsFileTest, LastLineWithoutItsLineEndIsNoEntryBehindTheMark) {
  struct TornCase {
    const char* name;
    std::string bytes;
    std::u16string torn;  // what the last line reads as
    std::string rewritten;
  };
  const TornCase cases[] = {
      {"a torn value", kMark + "\r\na = 1\r\nD:\\maps\\x = 12,0,100,1", u"<default>",
       kMark + "\r\na = 1\r\nnew = 2\r\n"},
      {"a torn key", kMark + "\r\na = 1\r\nD:\\ma", u"<default>",
       kMark + "\r\na = 1\r\nnew = 2\r\n"},
      {"nothing but the torn line", kMark + "D:\\maps\\x = 12", u"<default>",
       kMark + "\r\nnew = 2\r\n"},
      {"torn between CR and LF: the line is whole", kMark + "\r\nD:\\maps\\x = 12,0,1,1\r",
       u"12,0,1,1", kMark + "\r\nD:\\maps\\x = 12,0,1,1\r\nnew = 2\r\n"},
      {"no mark: a last line as any other", "D:\\maps\\x = 12,0,100,1", u"12,0,100,1",
       kMark + "\r\nD:\\maps\\x = 12,0,100,1\r\nnew = 2\r\n"},
  };
  for (const TornCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadFrom(c.bytes, u"D:\\maps\\x"), c.torn);
    EXPECT_EQ(Rewrite(c.bytes, [](SettingsFile& s) { s.WriteString(u"new", u"2"); }),
              c.rewritten);
  }
}

// --- opening, sharing and closing ---

TEST_F(SettingsFileTest, MissingFileFailsToOpenAndCloseCreatesNothing) {
  SettingsFile settings(env_, path_);
  EXPECT_TRUE(FailsWith(ErrorKind::kNotFound, settings.Open()));
  EXPECT_EQ(settings.ReadString(u"k", u"d"), u"d");
  EXPECT_TRUE(IsOk(settings.Close()));
  EXPECT_FALSE(test::Exists(path_));
}

TEST_F(SettingsFileTest, WritesAfterAFailedOpenCreateTheFileAtClose) {
  SettingsFile settings(env_, path_);
  EXPECT_TRUE(FailsWith(ErrorKind::kNotFound, settings.Open()));
  settings.WriteString(u"k", u"v");
  EXPECT_TRUE(IsOk(settings.Close()));
  EXPECT_EQ(ReadBytes(path_), kMark + "\r\nk = v\r\n");
}

TEST_F(SettingsFileTest, TwoFilesAreIndependentOfEachOther) {
  std::u16string other = folder_.Path(u"other.ini");
  SettingsFile first(env_, path_);
  SettingsFile second(env_, other);
  ASSERT_TRUE(IsOk(first.Create()));
  first.WriteString(u"k", u"v");
  EXPECT_TRUE(FailsWith(ErrorKind::kNotFound, second.Open()));
  second.WriteString(u"k", u"w");
  EXPECT_EQ(first.ReadString(u"k", u""), u"v");
  EXPECT_TRUE(IsOk(second.Close()));
  EXPECT_EQ(ReadBytes(other), kMark + "\r\nk = w\r\n");
  // The other's close neither wrote nor ended this one.
  EXPECT_EQ(first.ReadString(u"k", u""), u"v");
  EXPECT_TRUE(IsOk(first.Close()));
  EXPECT_EQ(ReadBytes(path_), kMark + "\r\nk = v\r\n");
}

// The second object can only read the file the first one holds: it sees
// what is on disk, and its own changes go nowhere.
TEST_F(SettingsFileTest, SecondObjectOnTheSameFileOnlyReadsIt) {
  WriteBytes(path_, "k = 1\n");
  SettingsFile first(env_, path_);
  SettingsFile second(env_, path_);
  ASSERT_TRUE(IsOk(first.Open()));
  first.WriteString(u"k", u"2");
  ASSERT_TRUE(IsOk(second.Open()));
  EXPECT_EQ(second.ReadString(u"k", u""), u"1");
  second.WriteString(u"k", u"3");
  second.WriteString(u"added", u"x");
  // The changes it could not write are reported, not passed off as saved.
  EXPECT_TRUE(FailsWith(ErrorKind::kSharingViolation, second.Close()));
  EXPECT_EQ(ReadBytes(path_), "k = 1\n");
  EXPECT_TRUE(IsOk(first.Close()));
  EXPECT_EQ(ReadBytes(path_), kMark + "\r\nk = 2\r\n");
}

TEST_F(SettingsFileTest, ObjectDestroyedWithoutCloseDropsItsChangesAndReleasesTheFile) {
  WriteBytes(path_, "k = 1\n");
  {
    SettingsFile settings(env_, path_);
    ASSERT_TRUE(IsOk(settings.Open()));
    settings.WriteString(u"k", u"2");
  }
  EXPECT_EQ(ReadBytes(path_), "k = 1\n");
  std::unique_ptr<File> writer;
  EXPECT_TRUE(IsOk(OpenDirectly(kAccessWrite, kShareNone, &writer)));
}

TEST_F(SettingsFileTest, OthersMayReadButNotWriteWhileTheFileIsCurrent) {
  WriteBytes(path_, "k = 1\n");
  SettingsFile settings(env_, path_);
  ASSERT_TRUE(IsOk(settings.Open()));
  const unsigned anySharing = kShareRead | kShareWrite | kShareDelete;
  std::unique_ptr<File> other;
  EXPECT_TRUE(FailsWith(ErrorKind::kSharingViolation,
                        OpenDirectly(kAccessWrite, anySharing, &other)));
  EXPECT_TRUE(IsOk(OpenDirectly(kAccessRead, anySharing, &other)));
  other.reset();
  EXPECT_TRUE(IsOk(settings.Close()));
  EXPECT_TRUE(IsOk(OpenDirectly(kAccessWrite, kShareRead, &other)));
}

TEST_F(SettingsFileTest, ChangesToAFileAnotherOpenWritesAreDiscarded) {
  const std::string original = "k = 1\n";
  WriteBytes(path_, original);
  std::unique_ptr<File> writer;
  ASSERT_TRUE(IsOk(OpenDirectly(kAccessRead | kAccessWrite, kShareRead | kShareWrite, &writer)));
  SettingsFile settings(env_, path_);
  ASSERT_TRUE(IsOk(settings.Open()));
  EXPECT_EQ(settings.ReadString(u"k", u""), u"1");
  settings.WriteString(u"k", u"2");
  EXPECT_TRUE(FailsWith(ErrorKind::kSharingViolation, settings.Close()));
  writer.reset();
  EXPECT_EQ(ReadBytes(path_), original);
}

TEST_F(SettingsFileTest, FileHeldWithoutSharingStaysAsItWas) {
  const std::string original = "k = 1\n";
  WriteBytes(path_, original);
  std::unique_ptr<File> holder;
  ASSERT_TRUE(IsOk(OpenDirectly(kAccessRead | kAccessWrite, kShareNone, &holder)));

  SettingsFile settings(env_, path_);
  EXPECT_TRUE(FailsWith(ErrorKind::kSharingViolation, settings.Open()));
  settings.WriteString(u"k", u"2");
  (void)settings.Close();
  EXPECT_TRUE(FailsWith(ErrorKind::kSharingViolation, settings.Create()));
  settings.WriteString(u"k", u"3");
  (void)settings.Close();

  holder.reset();
  EXPECT_EQ(ReadBytes(path_), original);
  // No temporary file is left behind beside it.
  EXPECT_EQ(EntriesInFolder(), 1u);
}

// A file that exists but could not be opened was never read: writing the
// changes alone at the close would lose every entry it holds, even when the
// file has become free by then.
TEST_F(SettingsFileTest, FileThatCouldNotBeOpenedIsNotReplacedOnceItIsFree) {
  const std::string original = "k = 1\nother = kept\n";
  WriteBytes(path_, original);
  std::unique_ptr<File> holder;
  ASSERT_TRUE(IsOk(OpenDirectly(kAccessRead | kAccessWrite, kShareNone, &holder)));

  SettingsFile settings(env_, path_);
  EXPECT_TRUE(FailsWith(ErrorKind::kSharingViolation, settings.Open()));
  settings.WriteString(u"k", u"2");
  holder.reset();
  (void)settings.Close();
  EXPECT_EQ(ReadBytes(path_), original);
  EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST_F(SettingsFileTest, FolderInThePlaceOfTheFileIsLeftAlone) {
  ASSERT_TRUE(IsOk(env_.CreateOneFolder(path_)));
  SettingsFile settings(env_, path_);
  EXPECT_TRUE(FailsWith(ErrorKind::kNotRegularFile, settings.Open()));
  settings.WriteString(u"k", u"v");
  (void)settings.Close();
  EXPECT_EQ(env_.FileSize(path_), -2);
  EXPECT_EQ(EntriesInFolder(), 1u);
}

// A reader that shares reading and writing but not deletion lets the file be
// opened and changed, but not replaced: the close then changes nothing and
// says why.
TEST_F(SettingsFileTest, FileThatCannotBeReplacedAtCloseStaysAsItWas) {
  const std::string original = "k = 1\n";
  WriteBytes(path_, original);
  auto LateReader = [this](std::unique_ptr<File>* reader) {
    return OpenDirectly(kAccessRead, kShareRead | kShareWrite, reader);
  };

  SettingsFile settings(env_, path_);
  ASSERT_TRUE(IsOk(settings.Open()));
  settings.WriteString(u"k", u"2");
  std::unique_ptr<File> reader;
  ASSERT_TRUE(IsOk(LateReader(&reader)));
  Status closed = settings.Close();
  EXPECT_TRUE(test::FailsAsHeld(closed));
  EXPECT_EQ(closed.path(), path_);
  EXPECT_EQ(ReadBytes(path_), original);
  reader.reset();

  ASSERT_TRUE(IsOk(settings.Create()));
  ASSERT_TRUE(IsOk(LateReader(&reader)));
  EXPECT_EQ(ReadBytes(path_), original) << "not emptied before the close";
  EXPECT_TRUE(test::FailsAsHeld(settings.Close()));
  reader.reset();
  EXPECT_EQ(ReadBytes(path_), original);
  EXPECT_EQ(EntriesInFolder(), 1u);
}

}  // namespace
}  // namespace tcv
