// Whole-file reading and replacing: every byte, or the cause of the failure
// and nothing.
#include "files/WholeFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>

#include "tests/support/SimulatedError.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

using test::FailsWith;
using test::IsOk;

// Bytes of every value, zero included, over more than one read buffer.
std::string ManyBytes() {
  std::string bytes;
  // 7 and 256 have no common factor, so any 256 bytes in a row hold every value once, and bytes
  // that are lost or moved within a block show up in the comparison.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7 % 256);
  return bytes;
}

TEST(ReadWholeFile, ReadsEveryByte) {
  test::TempFolder folder;
  const std::string contents[] = {"", std::string("a\0b", 3), ManyBytes()};
  for (const std::string& bytes : contents) {
    test::WriteBytes(folder.Path(u"f"), bytes);
    std::string read = "stale";
    EXPECT_TRUE(IsOk(ReadWholeFile(SystemEnv(), folder.Path(u"f"), &read)));
    // Compared inside EXPECT_TRUE, so that a failure prints the two sizes and not 200000 bytes.
    EXPECT_TRUE(read == bytes) << read.size() << " of " << bytes.size() << " bytes";
  }
}

struct Unreadable {
  const char* what;
  std::u16string name;  // below the temporary folder
  ErrorKind kind;
};

TEST(ReadWholeFile, FailureGivesTheCauseAndNoBytes) {
  test::TempFolder folder;
  // The empty name in the last case stands for the temporary folder itself.
  const Unreadable cases[] = {
      {"missing file", u"missing", ErrorKind::kNotFound},
      {"missing folder", u"no\\such\\f", ErrorKind::kNotFound},
      {"a folder", u"", ErrorKind::kNotRegularFile},
  };
  for (const Unreadable& c : cases) {
    std::u16string path = folder.Path(c.name);
    // Filled beforehand, so that an empty result proves the failure cleared it.
    std::string bytes = "stale";
    Status status = ReadWholeFile(SystemEnv(), path, &bytes);
    EXPECT_TRUE(FailsWith(c.kind, status)) << c.what;
    EXPECT_EQ(path, status.path()) << c.what;
    EXPECT_EQ("", bytes) << c.what;
  }
}

// Hands out its bytes a few at a time, then fails.
class FailingFile final : public File {
 public:
  // The first call gives at most three bytes and succeeds; each later call gives none and fails.
  // The short first read is no error and no end of file, so a reader has to call again to meet the
  // failure.
  Status Read(void* buffer, size_t count, size_t* got) override {
    *got = 0;
    if (reads_++ > 0) return SimulatedError(ErrorKind::kIo, "read", u"failing");
    *got = count < 3 ? count : 3;
    std::memcpy(buffer, "abc", *got);
    return Status::Ok();
  }
  Status Write(const void*, size_t) override { return Status::Ok(); }
  Status WriteProgramData(const void*, size_t) override { return Status::Ok(); }
  Status Seek(int64_t) override { return Status::Ok(); }
  Status Truncate() override { return Status::Ok(); }
  // Six bytes are announced but only three can be had, so a reader that goes by the size also
  // needs the second read.
  Status Size(int64_t* size) override {
    *size = 6;
    return Status::Ok();
  }
  Status Flush() override { return Status::Ok(); }
  Status FlushWithFileSystem() override { return Status::Ok(); }

 private:
  int reads_ = 0;
};

TEST(ReadAll, ReadFailingPartWayFailsTheWhole) {
  FailingFile file;
  std::string bytes;
  Status status = ReadAll(file, &bytes);
  EXPECT_TRUE(FailsWith(ErrorKind::kIo, status));
  // The three bytes that did arrive are not handed out: a caller never sees part of a file.
  EXPECT_EQ("", bytes);
}

TEST(ReadAll, ReadsFromThePosition) {
  test::TempFolder folder;
  test::WriteBytes(folder.Path(u"f"), "0123456789");
  std::unique_ptr<File> file;
  ASSERT_TRUE(IsOk(SystemEnv().OpenFile(folder.Path(u"f"), kAccessRead,
                                        FileCreation::kOpenExisting, kShareRead, &file)));
  // ReadAll does not go back to the start: from position 6 of ten bytes it gives the last four.
  ASSERT_TRUE(IsOk(file->Seek(6)));
  std::string bytes;
  EXPECT_TRUE(IsOk(ReadAll(*file, &bytes)));
  EXPECT_EQ("6789", bytes);
}

// Walking the folder uses up the iterator, so each count opens the folder afresh. Subfolders count
// as entries too.
size_t EntriesIn(const test::TempFolder& folder) {
  auto entries = std::filesystem::directory_iterator(std::filesystem::path(folder.Path()));
  return static_cast<size_t>(std::distance(begin(entries), end(entries)));
}

TEST(ReplaceFileContent, PutsEveryByteInPlaceAndNothingBeside) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"f");
  test::WriteBytes(path, "old content, longer than the new");
  // Each content replaces the one before it, so the file shrinks to 3 bytes, grows to 200000 and
  // shrinks to nothing. An old tail left behind would show in the first and last rounds.
  const std::string contents[] = {std::string("x\0y", 3), ManyBytes(), ""};
  for (const std::string& bytes : contents) {
    EXPECT_TRUE(IsOk(ReplaceFileContent(SystemEnv(), path, bytes)));
    EXPECT_TRUE(test::ReadBytes(path) == bytes) << bytes.size() << " bytes";
    // Checked after every round, so a helper file left by one replacement is not hidden by the
    // next.
    EXPECT_EQ(1u, EntriesIn(folder));
  }
}

}  // namespace
}  // namespace tcv
