/*
 * Checks that WriteBlockToFile leaves exactly the given bytes at a path, whatever was there
 * before, and that it fails without side effects when the folder is absent or the file is held by
 * someone else. The tests hold a file through the same environment the function writes with.
 */
#include "package/WriteBlockToFile.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/platform.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

using test::FailsWith;
using test::IsOk;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// The length is passed apart from the pointer, so zero bytes inside the block are written too.
Status Write(const std::string& block, const std::u16string& path) {
  return WriteBlockToFile(SystemEnv(), block.data(), path, static_cast<uint32_t>(block.size()));
}

TEST(WriteBlockToFile, WritesTheBlockExactly) {
  TempFolder folder;
  // Without a length the string would end at the first zero, after 17 bytes. 36 covers the 35
  // characters and the literal's closing zero.
  std::string block("PK\x03\x04 with a zero \0 and high \xff bytes", 36);
  EXPECT_TRUE(IsOk(Write(block, folder.Path(u"a.zip"))));
  EXPECT_EQ(ReadBytes(folder.Path(u"a.zip")), block);
}

TEST(WriteBlockToFile, ReplacesALongerFileCompletely) {
  TempFolder folder;
  // Far longer than the new block, so a tail left over would show.
  WriteBytes(folder.Path(u"a.zip"), std::string(10000, 'x'));
  EXPECT_TRUE(IsOk(Write("short", folder.Path(u"a.zip"))));
  EXPECT_EQ(ReadBytes(folder.Path(u"a.zip")), "short");
}

TEST(WriteBlockToFile, AnEmptyBlockGivesAnEmptyFile) {
  TempFolder folder;
  WriteBytes(folder.Path(u"a.zip"), "old");
  // Length 0 still replaces the file: the old content goes and the file stays.
  EXPECT_TRUE(IsOk(WriteBlockToFile(SystemEnv(), "", folder.Path(u"a.zip"), 0)));
  EXPECT_EQ(SystemEnv().FileSize(folder.Path(u"a.zip")), 0);
}

TEST(WriteBlockToFile, CreatesNoFolder) {
  TempFolder folder;
  EXPECT_TRUE(FailsWith(ErrorKind::kNotFound, Write("data", folder.Path(u"missing\\a.zip"))));
  EXPECT_EQ(SystemEnv().FileSize(folder.Path(u"missing")), -1);
}

TEST(WriteBlockToFile, AFileHeldByAnotherWriterIsLeftAlone) {
  TempFolder folder;
  WriteBytes(folder.Path(u"a.zip"), "theirs");
  std::unique_ptr<File> held;
  ASSERT_TRUE(IsOk(SystemEnv().OpenFile(folder.Path(u"a.zip"), kAccessRead,
                                        FileCreation::kOpenExisting, kShareNone, &held)));
  EXPECT_TRUE(FailsWith(ErrorKind::kSharingViolation, Write("ours", folder.Path(u"a.zip"))));
  // Let go before reading, as the handle allows no other access.
  held.reset();
  EXPECT_EQ(ReadBytes(folder.Path(u"a.zip")), "theirs");
}

TEST(WriteBlockToFile, HoldsTheFileWithoutSharingWhileWriting) {
  // A second instance deploying the same slot must not write into the
  // archive at the same moment.
  TempFolder folder;
  std::unique_ptr<File> held;
  // Plays the first instance in the middle of its writing.
  ASSERT_TRUE(IsOk(SystemEnv().OpenFile(folder.Path(u"a.zip"), kAccessWrite,
                                        FileCreation::kCreateAlways, kShareNone, &held)));
  EXPECT_TRUE(FailsWith(ErrorKind::kSharingViolation, Write("second", folder.Path(u"a.zip"))));
}

}  // namespace
}  // namespace tcv
