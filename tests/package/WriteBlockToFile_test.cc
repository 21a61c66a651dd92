#include "package/WriteBlockToFile.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

int Write(const std::string& block, const std::u16string& path) {
  return WriteBlockToFile(block.data(), path, static_cast<uint32_t>(block.size()));
}

TEST(WriteBlockToFile, WritesTheBlockExactly) {
  TempFolder folder;
  std::string block("PK\x03\x04 with a zero \0 and high \xff bytes", 36);
  EXPECT_EQ(Write(block, folder.Path(u"a.zip")), 1);
  EXPECT_EQ(ReadBytes(folder.Path(u"a.zip")), block);
}

TEST(WriteBlockToFile, ReplacesALongerFileCompletely) {
  TempFolder folder;
  WriteBytes(folder.Path(u"a.zip"), std::string(10000, 'x'));
  EXPECT_EQ(Write("short", folder.Path(u"a.zip")), 1);
  EXPECT_EQ(ReadBytes(folder.Path(u"a.zip")), "short");
}

TEST(WriteBlockToFile, AnEmptyBlockGivesAnEmptyFile) {
  TempFolder folder;
  WriteBytes(folder.Path(u"a.zip"), "old");
  EXPECT_EQ(WriteBlockToFile("", folder.Path(u"a.zip"), 0), 1);
  EXPECT_EQ(FileSize(folder.Path(u"a.zip")), 0);
}

TEST(WriteBlockToFile, CreatesNoFolder) {
  TempFolder folder;
  EXPECT_EQ(Write("data", folder.Path(u"missing\\a.zip")), 0);
  EXPECT_EQ(FileSize(folder.Path(u"missing")), -1);
}

TEST(WriteBlockToFile, AFileHeldByAnotherWriterIsLeftAlone) {
  TempFolder folder;
  WriteBytes(folder.Path(u"a.zip"), "theirs");
  auto held = OpenFile(folder.Path(u"a.zip"), kAccessRead, FileCreation::kOpenExisting,
                       kShareNone);
  ASSERT_TRUE(held);
  EXPECT_EQ(Write("ours", folder.Path(u"a.zip")), 0);
  held.reset();
  EXPECT_EQ(ReadBytes(folder.Path(u"a.zip")), "theirs");
}

TEST(WriteBlockToFile, HoldsTheFileWithoutSharingWhileWriting) {
  // A second instance deploying the same slot must not write into the
  // archive at the same moment.
  TempFolder folder;
  auto held = OpenFile(folder.Path(u"a.zip"), kAccessWrite, FileCreation::kCreateAlways,
                       kShareNone);
  ASSERT_TRUE(held);
  EXPECT_EQ(Write("second", folder.Path(u"a.zip")), 0);
}

}  // namespace
}  // namespace tcv
