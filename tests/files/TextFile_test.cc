// Whole-file text: bytes come back exactly, odd bytes are read as the
// viewer's files have always been read, and a write never leaves a file
// half-written.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/TextFile.h"
#include "platform/platform.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

const std::string kConfig =
    "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<conf>\r\n  <cache>\r\n"
    "    <Cache0>1|\xD0\xBA\xD1\x8D\xD1\x88|cache</Cache0>\r\n  </cache>\r\n</conf>\r\n";

TEST(TextFile, ReadAndWrittenBackKeepsEveryByte) {
  const std::string files[] = {kConfig, "no mark\nbare line feeds\n", "mixed\r\nends\rhere\n",
                               "\xF0\x9F\x97\xBA four-byte", ""};
  test::TempFolder folder;
  for (const std::string& bytes : files) {
    std::u16string path = folder.Path(u"tessra.xml");
    test::WriteBytes(path, bytes);
    std::u16string text = ReadTextFile(path);
    EXPECT_TRUE(WriteTextFile(text, path));
    EXPECT_EQ(bytes, test::ReadBytes(path));
  }
}

TEST(TextFile, ByteOrderMarkIsAPlainCharacter) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"tessra.xml");
  test::WriteBytes(path, "\xEF\xBB\xBFx");
  EXPECT_EQ(u"\uFEFFx", ReadTextFile(path));
  WriteTextFile(u"y", path);
  EXPECT_EQ("y", test::ReadBytes(path));
}

struct ReadCase {
  const char* what;
  std::string bytes;
  std::u16string text;
};

TEST(ReadTextFile, DecodesOddBytesAsTheViewerExpects) {
  const ReadCase cases[] = {
      {"zero byte ends the text", std::string("ab\0cd", 5), u"ab"},
      {"lone continuation byte", "a\x80z", u"a?z"},
      {"F8 to FF", "a\xF8\xFFz", u"a??z"},
      {"sequence cut short at the end", "ab\xD0", u"ab"},
      {"four-byte start cut short", "ab\xF0\x9F\x97", u"ab"},
      {"ill-formed sequence", "a\xC3(z", u"a\uFFFD(z"},
  };
  test::TempFolder folder;
  for (const auto& c : cases) {
    test::WriteBytes(folder.Path(u"f"), c.bytes);
    EXPECT_EQ(c.text, ReadTextFile(folder.Path(u"f"))) << c.what;
  }
}

TEST(ReadTextFile, UnreadableFilesReadAsEmpty) {
  test::TempFolder folder;
  EXPECT_EQ(u"", ReadTextFile(folder.Path(u"missing")));
  EXPECT_EQ(u"", ReadTextFile(folder.Path()));
  std::u16string path = folder.Path(u"held");
  test::WriteBytes(path, "text");
  auto writer = OpenFile(path, kAccessWrite, FileCreation::kOpenExisting, kShareRead);
  ASSERT_TRUE(writer);
  EXPECT_EQ(u"", ReadTextFile(path));  // open for writing by someone else
  writer.reset();
  auto reader = OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead);
  EXPECT_EQ(u"text", ReadTextFile(path));  // other readers are fine
}

TEST(WriteTextFile, ReplacesTheWholeContent) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"f");
  test::WriteBytes(path, "a much longer old content");
  EXPECT_TRUE(WriteTextFile(u"short", path));
  EXPECT_EQ("short", test::ReadBytes(path));
  EXPECT_TRUE(WriteTextFile(u"", path));
  EXPECT_EQ(0, FileSize(path));
  EXPECT_TRUE(WriteTextFile(u"new", folder.Path(u"created")));
  EXPECT_EQ("new", test::ReadBytes(folder.Path(u"created")));
}

size_t FilesIn(const test::TempFolder& folder) {
  size_t count = 0;
  for ([[maybe_unused]] auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(folder.Path())))
    ++count;
  return count;
}

TEST(WriteTextFile, HeldFileStaysAsItWasAndNothingIsLeftBehind) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"tessra.xml");
  test::WriteBytes(path, kConfig);
  // A running viewer holds its configuration without sharing.
  auto viewer = OpenFile(path, kAccessRead | kAccessWrite, FileCreation::kOpenExisting, kShareNone);
  ASSERT_TRUE(viewer);
  EXPECT_FALSE(WriteTextFile(u"patched", path));
  viewer.reset();
  EXPECT_EQ(kConfig, test::ReadBytes(path));
  EXPECT_EQ(1u, FilesIn(folder));
}

TEST(WriteTextFile, MissingFolderWritesNothing) {
  test::TempFolder folder;
  EXPECT_FALSE(WriteTextFile(u"x", folder.Path(u"no\\such\\f")));
  EXPECT_EQ(0u, FilesIn(folder));
}

}  // namespace
}  // namespace tcv
