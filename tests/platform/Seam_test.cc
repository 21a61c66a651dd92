// The seam's small contracts: sizes, folders, conversions, digests.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

TEST(FileSize, TellsFilesFromMissingPathsAndFolders) {
  test::TempFolder folder;
  test::WriteBytes(folder.Path(u"five"), "12345");
  test::WriteBytes(folder.Path(u"empty"), "");
  CreateOneFolder(folder.Path(u"sub"));
  EXPECT_EQ(5, FileSize(folder.Path(u"five")));
  EXPECT_EQ(0, FileSize(folder.Path(u"empty")));
  EXPECT_EQ(-1, FileSize(folder.Path(u"missing")));
  EXPECT_EQ(-1, FileSize(u""));
  EXPECT_EQ(-2, FileSize(folder.Path(u"sub")));
  EXPECT_EQ(-2, FileSize(folder.Path()));
}

TEST(FileSize, TakesBackslashesAsSeparators) {
  test::TempFolder folder;
  CreateOneFolder(folder.Path(u"sub"));
  test::WriteBytes(folder.Path(u"sub") + test::Separator() + u"f", "abc");
  EXPECT_EQ(3, FileSize(folder.Path(u"sub\\f")));
}

TEST(CreateOneFolder, CreatesOneLevelOnly) {
  test::TempFolder folder;
  EXPECT_TRUE(CreateOneFolder(folder.Path(u"a\\ ")));  // trailing separator and blank dropped
  EXPECT_EQ(-2, FileSize(folder.Path(u"a")));
  EXPECT_FALSE(CreateOneFolder(folder.Path(u"a")));        // exists
  EXPECT_FALSE(CreateOneFolder(folder.Path(u"x\\y")));     // parent missing
  EXPECT_FALSE(CreateOneFolder(u""));
}

TEST(OpenFile, HonoursTheCreationDisposition) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"f");
  EXPECT_FALSE(OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead));
  EXPECT_FALSE(OpenFile(path, kAccessWrite, FileCreation::kTruncateExisting, kShareRead));
  EXPECT_TRUE(OpenFile(path, kAccessWrite, FileCreation::kCreateNew, kShareRead));
  EXPECT_FALSE(OpenFile(path, kAccessWrite, FileCreation::kCreateNew, kShareRead));
  test::WriteBytes(path, "abc");
  EXPECT_TRUE(OpenFile(path, kAccessWrite, FileCreation::kOpenAlways, kShareRead));
  EXPECT_EQ("abc", test::ReadBytes(path));
  EXPECT_TRUE(OpenFile(path, kAccessWrite, FileCreation::kCreateAlways, kShareRead));
  EXPECT_EQ("", test::ReadBytes(path));
  EXPECT_FALSE(OpenFile(folder.Path(), kAccessRead, FileCreation::kOpenExisting, kShareRead));
}

TEST(OpenFile, ReadsWritesAndCutsAtThePosition) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"f");
  test::WriteBytes(path, "0123456789");
  auto file = OpenFile(path, kAccessRead | kAccessWrite, FileCreation::kOpenExisting, kShareRead);
  ASSERT_TRUE(file);
  EXPECT_EQ(10, file->Size());
  char buffer[4];
  EXPECT_EQ(4, file->Read(buffer, 4));
  EXPECT_EQ(2, file->Write("ab", 2));
  EXPECT_TRUE(file->Truncate());
  file.reset();
  EXPECT_EQ("0123ab", test::ReadBytes(path));
}

struct Conversion {
  std::string utf8;
  std::u16string utf16;
};

TEST(Utf8ToUtf16, ReplacesIllFormedInput) {
  const Conversion cases[] = {
      {"plain", u"plain"},
      {"\xD0\xBA\xD1\x8D\xD1\x88", u"кэш"},
      {"\xF0\x9F\x97\xBA", u"\U0001F5FA"},
      {"a\x80z", u"a\uFFFDz"},
      {"\xC3", u"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.utf16, Utf8ToUtf16(c.utf8)) << c.utf8;
  // An encoded surrogate: systems differ in how many replacements they give.
  std::u16string surrogate = Utf8ToUtf16("\xED\xA0\x80");
  EXPECT_FALSE(surrogate.empty());
  EXPECT_EQ(std::u16string::npos, surrogate.find_first_not_of(u'\uFFFD'));
}

TEST(Utf16ToUtf8, ReplacesLoneSurrogates) {
  EXPECT_EQ("\xD0\xBA\xD1\x8D\xD1\x88", Utf16ToUtf8(u"кэш"));
  EXPECT_EQ("\xEF\xBB\xBF" "a", Utf16ToUtf8(u"\uFEFFa"));
  EXPECT_EQ("a\xEF\xBF\xBD" "b", Utf16ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"));
}

TEST(Md5Hex, MatchesTheReferenceDigests) {
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", Md5Hex("", 0));
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", Md5Hex("abc", 3));
  std::string digits = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  EXPECT_EQ("57edf4a22be3c955ac49da2e2107b67a", Md5Hex(digits.data(), digits.size()));
  const char zeros[3] = {0, 0, 0};
  EXPECT_EQ("693e9af84d3dfcc71e640e005bdc5e2e", Md5Hex(zeros, 3));
}

TEST(ExecutablePath, NamesThisTestProgram) {
  std::u16string path = ExecutablePath();
  EXPECT_NE(std::u16string::npos, path.find(u"platform_tests"));
  EXPECT_GT(FileSize(path), 0);
}

}  // namespace
}  // namespace tcv
