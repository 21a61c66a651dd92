// Whole-file text: bytes come back exactly, odd bytes are read as the
// viewer's files have always been read, and a write never leaves a file
// half-written.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "files/TextFile.h"
#include "platform/platform.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

using test::FailsWith;
using test::IsOk;

// The file's text, or "<failed>" when it could not be read.
std::u16string Read(const std::u16string& path) {
  std::u16string text;
  Status status = ReadTextFile(SystemEnv(), path, &text);
  // A failed read is recorded here without ending the test, and the returned "<failed>" then makes
  // the caller's own comparison fail too.
  EXPECT_TRUE(IsOk(status));
  return status.ok() ? text : u"<failed>";
}

Status Write(const std::u16string& text, const std::u16string& path) {
  return WriteTextFile(SystemEnv(), text, path);
}

// A mark, CRLF line ends and two-byte characters together, so that a round trip which drops the
// mark, changes line ends or decodes wrongly shows up in the bytes.
const std::string kConfig =
    "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<conf>\r\n  <cache>\r\n"
    "    <Cache0>1|\xD0\xBA\xD1\x8D\xD1\x88|cache</Cache0>\r\n  </cache>\r\n</conf>\r\n";

TEST(TextFile, ReadAndWrittenBackKeepsEveryByte) {
  // All of these are well-formed UTF-8, which the round trip needs: bytes read as '?' or U+FFFD
  // could not be written back. The four-byte character becomes two UTF-16 units in the text and
  // must be joined again on writing.
  const std::string files[] = {kConfig, "no mark\nbare line feeds\n", "mixed\r\nends\rhere\n",
                               "\xF0\x9F\x97\xBA four-byte", ""};
  test::TempFolder folder;
  for (const std::string& bytes : files) {
    std::u16string path = folder.Path(u"tessra.xml");
    test::WriteBytes(path, bytes);
    std::u16string text = Read(path);
    EXPECT_TRUE(IsOk(Write(text, path)));
    EXPECT_EQ(bytes, test::ReadBytes(path));
  }
}

TEST(TextFile, ByteOrderMarkIsAPlainCharacter) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"tessra.xml");
  test::WriteBytes(path, "\xEF\xBB\xBFx");
  // Reading leaves the mark in the text as its first character, and writing adds none: "y" comes
  // out as one byte. A caller that wants the mark in the file has to keep it in its text.
  EXPECT_EQ(u"\uFEFFx", Read(path));
  EXPECT_TRUE(IsOk(Write(u"y", path)));
  EXPECT_EQ("y", test::ReadBytes(path));
}

struct ReadCase {
  const char* what;
  std::string bytes;
  std::u16string text;
};

TEST(ReadTextFile, DecodesOddBytesAsTheViewerExpects) {
  // Three outcomes are kept apart. A byte that cannot start a character becomes '?', a sequence
  // that the end of the file cuts off is dropped, and one broken by a wrong byte becomes U+FFFD
  // with that byte kept: C3 needs a continuation, '(' is none, so "a\xC3(z" gives a, U+FFFD, (, z.
  // The first case gives its length of 5 because a string built from the bare literal would
  // already end at the zero.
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
    EXPECT_EQ(c.text, Read(folder.Path(u"f"))) << c.what;
    // The same bytes decoded without a file must give the same text, so the rules hold for both
    // ways in.
    EXPECT_EQ(c.text, DecodeText(c.bytes)) << c.what;
  }
}

// The cause of a failed read, with the text left empty.
Status ReadFailure(const std::u16string& path) {
  // The text starts filled, so that finding it empty proves the failed read cleared it.
  std::u16string text = u"stale";
  Status status = ReadTextFile(SystemEnv(), path, &text);
  EXPECT_EQ(u"", text);
  return status;
}

TEST(ReadTextFile, UnreadableFilesFailWithTheirCauseAndReadAsEmpty) {
  Env& env = SystemEnv();
  test::TempFolder folder;
  EXPECT_TRUE(FailsWith(ErrorKind::kNotFound, ReadFailure(folder.Path(u"missing"))));
  // Path() without a name is the folder itself.
  EXPECT_TRUE(FailsWith(ErrorKind::kNotRegularFile, ReadFailure(folder.Path())));
  std::u16string path = folder.Path(u"held");
  test::WriteBytes(path, "text");
  std::unique_ptr<File> writer;
  // The writer lets others read, yet the read must still fail: ReadTextFile does not accept a file
  // that may change while it is being read.
  ASSERT_TRUE(IsOk(env.OpenFile(path, kAccessWrite, FileCreation::kOpenExisting, kShareRead,
                                &writer)));
  // open for writing by someone else
  EXPECT_TRUE(FailsWith(ErrorKind::kSharingViolation, ReadFailure(path)));
  // The writer has to be closed first, since the next open shares reading only and would itself be
  // refused.
  writer.reset();
  std::unique_ptr<File> reader;
  ASSERT_TRUE(IsOk(env.OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead,
                                &reader)));
  EXPECT_EQ(u"text", Read(path));  // other readers are fine
}

TEST(WriteTextFile, ReplacesTheWholeContent) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"f");
  // The old content is longer than the new, so a write that did not cut the file would leave
  // "shorth longer old content".
  test::WriteBytes(path, "a much longer old content");
  EXPECT_TRUE(IsOk(Write(u"short", path)));
  EXPECT_EQ("short", test::ReadBytes(path));
  EXPECT_TRUE(IsOk(Write(u"", path)));
  // An empty text leaves an empty file in place; it does not remove the file.
  EXPECT_EQ(0, SystemEnv().FileSize(path));
  EXPECT_TRUE(IsOk(Write(u"new", folder.Path(u"created"))));
  EXPECT_EQ("new", test::ReadBytes(folder.Path(u"created")));
}

// Counts the direct entries, folders included, so a leftover of either kind changes the result.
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
  std::unique_ptr<File> viewer;
  ASSERT_TRUE(IsOk(SystemEnv().OpenFile(path, kAccessRead | kAccessWrite,
                                        FileCreation::kOpenExisting, kShareNone, &viewer)));
  Status written = Write(u"patched", path);
  EXPECT_TRUE(test::FailsAsHeld(written));
  // The failure names the file the caller asked for, not some other file used on the way.
  EXPECT_EQ(path, written.path());
  // The hold shares nothing, so it must end before the bytes can be read back.
  viewer.reset();
  EXPECT_EQ(kConfig, test::ReadBytes(path));
  EXPECT_EQ(1u, FilesIn(folder));
}

TEST(WriteTextFile, MissingFolderWritesNothing) {
  test::TempFolder folder;
  EXPECT_TRUE(FailsWith(ErrorKind::kNotFound, Write(u"x", folder.Path(u"no\\such\\f"))));
  // No part of the missing path is created either.
  EXPECT_EQ(0u, FilesIn(folder));
}

}  // namespace
}  // namespace tcv
