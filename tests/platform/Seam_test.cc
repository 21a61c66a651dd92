// The seam's small contracts: sizes, folders, conversions, digests.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "platform/ProgramRunner.h"
#include "platform/platform.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

// FileSize folds three answers into one signed number: 0 or more is the size of a file, -1 means
// nothing is there, -2 means a folder. A caller has to look at the sign before using the result as
// a length, and an empty file (0) is not a missing one.
TEST(FileSize, TellsFilesFromMissingPathsAndFolders) {
  Env& env = SystemEnv();
  test::TempFolder folder;
  test::WriteBytes(folder.Path(u"five"), "12345");
  test::WriteBytes(folder.Path(u"empty"), "");
  ASSERT_TRUE(test::IsOk(env.CreateOneFolder(folder.Path(u"sub"))));
  EXPECT_EQ(5, env.FileSize(folder.Path(u"five")));
  EXPECT_EQ(0, env.FileSize(folder.Path(u"empty")));
  EXPECT_EQ(-1, env.FileSize(folder.Path(u"missing")));
  // An empty path counts as missing; it does not stand for the current folder, which would give
  // -2.
  EXPECT_EQ(-1, env.FileSize(u""));
  EXPECT_EQ(-2, env.FileSize(folder.Path(u"sub")));
  EXPECT_EQ(-2, env.FileSize(folder.Path()));
}

TEST(FileSize, TakesBackslashesAsSeparators) {
  Env& env = SystemEnv();
  test::TempFolder folder;
  ASSERT_TRUE(test::IsOk(env.CreateOneFolder(folder.Path(u"sub"))));
  // The file is written with test::Separator() but asked for below with a backslash, so where the
  // two differ the seam has to translate the path.
  test::WriteBytes(folder.Path(u"sub") + test::Separator() + u"f", "abc");
  EXPECT_EQ(3, env.FileSize(folder.Path(u"sub\\f")));
}

TEST(FullPath, AFullPathIsUsedAsGiven) {
  Env& env = SystemEnv();
  test::TempFolder folder;
  // Spellings that the system would tidy: a remembered key must still match.
  for (const char16_t* name : {u"x\\..\\y.cache", u"x/y.cache", u"X\\Y.CACHE"}) {
    // The test creates none of these files, so the answer can depend only on the text of the path.
    std::u16string path = folder.Path(name);
    EXPECT_EQ(env.FullPath(path), path);
  }
  std::u16string made = env.FullPath(u"relative.cache");
  EXPECT_GT(made.size(), std::u16string(u"relative.cache").size());
  // "relative.cache" has 14 characters, so the name must stand unchanged at the end of the longer
  // path.
  EXPECT_EQ(made.substr(made.size() - 14), u"relative.cache");
}

TEST(CreateOneFolder, CreatesOneLevelOnly) {
  Env& env = SystemEnv();
  test::TempFolder folder;
  // a trailing separator is dropped (blanks are the system's business)
  EXPECT_TRUE(test::IsOk(env.CreateOneFolder(folder.Path(u"a\\"))));
  // Asked for without the backslash, so the separator must not have become part of the folder's
  // name.
  EXPECT_EQ(-2, env.FileSize(folder.Path(u"a")));
  // A folder that is already there is a failure, not a quiet success. A caller that only wants it
  // to exist must accept kExists itself.
  EXPECT_TRUE(test::FailsWith(ErrorKind::kExists, env.CreateOneFolder(folder.Path(u"a"))));
  // The parent "x" was never made, and the call must not make it on the way.
  EXPECT_TRUE(
      test::FailsWith(ErrorKind::kNotFound, env.CreateOneFolder(folder.Path(u"x\\y"))));
  EXPECT_FALSE(env.CreateOneFolder(u"").ok());
}

// Opens and at once closes again.
Status TryOpen(const std::u16string& path, unsigned access, FileCreation creation,
               unsigned share = kShareRead) {
  // The local owns the open file and closes it on return, so one TryOpen never stands in the way
  // of the next one on the same path.
  std::unique_ptr<File> file;
  return SystemEnv().OpenFile(path, access, creation, share, &file);
}

// The steps share one file and depend on their order: it is missing, then created, then filled,
// then emptied.
TEST(OpenFile, HonoursTheCreationDisposition) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"f");
  EXPECT_TRUE(test::FailsWith(ErrorKind::kNotFound,
                              TryOpen(path, kAccessRead, FileCreation::kOpenExisting)));
  // This open must not leave a file behind either, or the kCreateNew after it would fail with
  // kExists.
  EXPECT_TRUE(test::FailsWith(ErrorKind::kNotFound,
                              TryOpen(path, kAccessWrite, FileCreation::kTruncateExisting)));
  EXPECT_TRUE(test::IsOk(TryOpen(path, kAccessWrite, FileCreation::kCreateNew)));
  EXPECT_TRUE(test::FailsWith(ErrorKind::kExists,
                              TryOpen(path, kAccessWrite, FileCreation::kCreateNew)));
  test::WriteBytes(path, "abc");
  // kOpenAlways keeps the three bytes of an existing file, while kCreateAlways below empties it.
  EXPECT_TRUE(test::IsOk(TryOpen(path, kAccessWrite, FileCreation::kOpenAlways)));
  EXPECT_EQ("abc", test::ReadBytes(path));
  EXPECT_TRUE(test::IsOk(TryOpen(path, kAccessWrite, FileCreation::kCreateAlways)));
  EXPECT_EQ("", test::ReadBytes(path));
  EXPECT_TRUE(test::FailsWith(ErrorKind::kNotRegularFile,
                              TryOpen(folder.Path(), kAccessRead, FileCreation::kOpenExisting)));
}

TEST(OpenFile, MissingFileFailsWithItsPath) {
  test::TempFolder folder;
  // One path lacks only the file, the other its folders too; both must give the same kind of
  // error.
  const std::u16string paths[] = {folder.Path(u"missing"), folder.Path(u"no\\such\\f")};
  for (const std::u16string& path : paths) {
    std::unique_ptr<File> opened;
    Status status =
        SystemEnv().OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead, &opened);
    EXPECT_TRUE(test::FailsWith(ErrorKind::kNotFound, status));
    // The status carries the path as the caller spelled it, backslashes included, not the form
    // handed to the system.
    EXPECT_EQ(path, status.path());
    EXPECT_EQ(nullptr, opened);
    EXPECT_FALSE(status.ToString().empty());
  }
}

TEST(OpenFile, ReadsWritesAndCutsAtThePosition) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"f");
  test::WriteBytes(path, "0123456789");
  std::unique_ptr<File> file;
  ASSERT_TRUE(test::IsOk(SystemEnv().OpenFile(path, kAccessRead | kAccessWrite,
                                              FileCreation::kOpenExisting, kShareRead, &file)));
  int64_t size = 0;
  EXPECT_TRUE(test::IsOk(file->Size(&size)));
  EXPECT_EQ(10, size);
  char buffer[4];
  size_t got = 0;
  // Reading, writing and cutting share one position. Reading 4 of the 10 bytes moves it to 4, "ab"
  // fills 4 and 5, and Truncate cuts at 6, so "6789" is gone and "0123ab" remains.
  EXPECT_TRUE(test::IsOk(file->Read(buffer, 4, &got)));
  EXPECT_EQ(4u, got);
  EXPECT_TRUE(test::IsOk(file->Write("ab", 2)));
  EXPECT_TRUE(test::IsOk(file->Truncate()));
  // Closed first, so that the check reads the finished content and does not meet this open's
  // sharing mode.
  file.reset();
  EXPECT_EQ("0123ab", test::ReadBytes(path));
}

TEST(OpenFile, ReadsZeroBytesOnlyAtTheEnd) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"f");
  test::WriteBytes(path, "0123456789");
  std::unique_ptr<File> file;
  ASSERT_TRUE(test::IsOk(
      SystemEnv().OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead, &file)));
  ASSERT_TRUE(test::IsOk(file->Seek(7)));
  char buffer[8];
  size_t got = 0;
  // Only 3 bytes are left after position 7, so a read of 8 succeeds with a count of 3. The end of
  // the file is no error: the next read also succeeds, with a count of 0, and that count is what a
  // reading loop must stop at.
  EXPECT_TRUE(test::IsOk(file->Read(buffer, sizeof buffer, &got)));
  EXPECT_EQ("789", std::string(buffer, got));
  EXPECT_TRUE(test::IsOk(file->Read(buffer, sizeof buffer, &got)));
  EXPECT_EQ(0u, got);
}

// The program's own code is read-only data of its file as much as what it
// carries inside; a block on the heap is not, and is written as it is.
TEST(WriteProgramData, WritesTheBytesWhereverTheyLie) {
  test::TempFolder folder;
  const std::string heap(10000, 'h');
  // The first block is 12305 bytes long, no multiple of 4096, so a way of copying that works in
  // whole pages must also get the remainder right. The empty block must add nothing and still
  // succeed.
  const std::pair<const char*, size_t> blocks[] = {
      {reinterpret_cast<const char*>(&ExecutablePath), 3 * 4096 + 17},
      {heap.data(), heap.size()},
      {"", 0},
  };
  for (const auto& [data, count] : blocks) {
    // All rounds use the same name, and each result is shorter than the last (12313, 10008, then 8
    // bytes), so kCreateAlways must really empty the file or an old end would show.
    std::u16string path = folder.Path(u"copy");
    std::unique_ptr<File> file;
    ASSERT_TRUE(test::IsOk(SystemEnv().OpenFile(path, kAccessWrite, FileCreation::kCreateAlways,
                                                kShareNone, &file)));
    // The four bytes before the block keep it from starting at offset 0 of the file; "tail" lands
    // in the right place only if WriteProgramData leaves the position just behind its data.
    ASSERT_TRUE(test::IsOk(file->Write("head", 4)));
    ASSERT_TRUE(test::IsOk(file->WriteProgramData(data, count)));
    ASSERT_TRUE(test::IsOk(file->Write("tail", 4)));
    file.reset();
    EXPECT_EQ("head" + std::string(data, count) + "tail", test::ReadBytes(path)) << count;
  }
}

// A folder is no file, whatever the open asks for; only an open that must
// create a new file sees that the name is taken.
TEST(OpenFile, FolderIsRefusedAsNoRegularFile) {
  test::TempFolder folder;
  const unsigned accesses[] = {kAccessRead, kAccessWrite, kAccessRead | kAccessWrite};
  const FileCreation creations[] = {FileCreation::kOpenExisting, FileCreation::kOpenAlways,
                                    FileCreation::kCreateAlways,
                                    FileCreation::kTruncateExisting};
  for (unsigned access : accesses) {
    for (FileCreation creation : creations) {
      EXPECT_TRUE(test::FailsWith(ErrorKind::kNotRegularFile,
                                  TryOpen(folder.Path(), access, creation)))
          << "access " << access << ", creation " << static_cast<int>(creation);
    }
  }
  // The refused opens, the emptying ones among them, must have left the folder in place.
  EXPECT_EQ(-2, SystemEnv().FileSize(folder.Path()));
}

// A FIFO in the place of a file, where the system has them: its path as the
// system names it, or empty where there are none.
std::string MakeFifo(const test::TempFolder& folder, const std::u16string& name) {
#ifdef _WIN32
  (void)folder;
  (void)name;
  return {};
#else
  std::string native = Utf16ToUtf8(test::SystemPath(folder.Path(name)));
  // A failed mkfifo gives the empty string too, so the caller then skips its test.
  return mkfifo(native.c_str(), 0600) == 0 ? native : std::string();
#endif
}

// Opens on a thread of its own, so that an open that waits for the other
// end of a FIFO fails the test instead of hanging it. Opening the FIFO for
// reading and writing never waits, and gives a waiting open both ends.
Status OpenWithoutHanging(const std::u16string& path, const std::string& native,
                          unsigned access, FileCreation creation) {
  std::promise<Status> done;
  std::future<Status> result = done.get_future();
  // The lambda refers to this function's locals, so both branches below must join the thread
  // before returning.
  std::thread opener([&] { done.set_value(TryOpen(path, access, creation)); });
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the open is waiting for the other end of the FIFO";
    // This must come before the join, which would otherwise wait for an open that cannot end. The
    // stream is closed only after the join, so that both ends stay there until the waiting open is
    // through.
    FILE* bothEnds = std::fopen(native.c_str(), "r+");
    opener.join();
    if (bothEnds) std::fclose(bothEnds);
  } else {
    opener.join();
  }
  return result.get();
}

// On POSIX systems a plain open of a FIFO for reading waits for a writer, and one for writing
// waits for a reader. Nobody holds the other end here, so the seam must refuse without such a
// wait.
TEST(OpenFile, FifoIsRefusedAtOnceAsNoRegularFile) {
  test::TempFolder folder;
  std::string native = MakeFifo(folder, u"fifo");
  if (native.empty()) GTEST_SKIP() << "no FIFOs on this system";
  const unsigned accesses[] = {kAccessRead, kAccessWrite, kAccessRead | kAccessWrite};
  const FileCreation creations[] = {FileCreation::kOpenExisting, FileCreation::kOpenAlways,
                                    FileCreation::kCreateAlways};
  for (unsigned access : accesses) {
    for (FileCreation creation : creations) {
      EXPECT_TRUE(test::FailsWith(
          ErrorKind::kNotRegularFile,
          OpenWithoutHanging(folder.Path(u"fifo"), native, access, creation)))
          << "access " << access << ", creation " << static_cast<int>(creation);
    }
  }
}

// Checked from utf8 to utf16 only, since a replaced byte does not come back: "\x80" becomes
// U+FFFD, which is EF BF BD in UTF-8.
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
  // Needed beside the next check, which an empty string would pass as well.
  EXPECT_FALSE(surrogate.empty());
  EXPECT_EQ(std::u16string::npos, surrogate.find_first_not_of(u'\uFFFD'));
}

TEST(Utf16ToUtf8, ReplacesLoneSurrogates) {
  EXPECT_EQ("\xD0\xBA\xD1\x8D\xD1\x88", Utf16ToUtf8(u"кэш"));
  // A byte-order mark is kept like any other character. The literal is split because a hex escape
  // would take the "a" as one more digit.
  EXPECT_EQ("\xEF\xBB\xBF" "a", Utf16ToUtf8(u"\uFEFFa"));
  EXPECT_EQ("a\xEF\xBF\xBD" "b", Utf16ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"));
}

TEST(Md5Hex, MatchesTheReferenceDigests) {
  const struct {
    // A std::string, so that a row can hold zero bytes; the length comes from size(), not from a
    // terminator. The 80 digits are longer than one 64-byte MD5 block.
    std::string bytes;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(3, '\0'), "693e9af84d3dfcc71e640e005bdc5e2e"},
  };
  for (const auto& c : cases) {
    // The old text must be replaced, not added to.
    std::string digest = "left over";
    EXPECT_TRUE(test::IsOk(Md5Hex(c.bytes.data(), c.bytes.size(), &digest)));
    EXPECT_EQ(c.digest, digest);
  }
}

TEST(ExecutablePath, NamesThisTestProgram) {
  std::u16string path = ExecutablePath();
  // Ties the test to the name of its program: if that is renamed, this text must follow.
  EXPECT_NE(std::u16string::npos, path.find(u"platform_tests"));
  EXPECT_GT(SystemEnv().FileSize(path), 0);
}

// A relative path from the command line names a file in the current folder;
// the viewer, which runs elsewhere, needs it whole.
TEST(FullPath, PutsTheCurrentFolderBeforeARelativePath) {
  std::u16string here = CurrentFolder();
  // With an empty folder the prefix check below would compare two empty strings and prove nothing.
  ASSERT_FALSE(here.empty());
  std::u16string full = SystemEnv().FullPath(u"maps.cache");
  EXPECT_EQ(full.substr(0, here.size()), here);
  EXPECT_EQ(full.substr(full.size() - 10), u"maps.cache");
  // 11 is the 10 characters of "maps.cache" and one separator, so the sum counts on
  // CurrentFolder() not ending in a separator itself.
  EXPECT_EQ(full.size(), here.size() + 11) << "one separator between";
  EXPECT_EQ(SystemEnv().FullPath(full), full);
  // Empty stays empty and does not turn into the current folder.
  EXPECT_EQ(SystemEnv().FullPath(u""), u"");
}

// Only a Windows program can need another runner, and only on Linux; every
// other program runs by itself and sees paths as they are.
TEST(RunnerFor, AnythingButAWindowsProgramRunsByItself) {
  // Near misses of "MZ", the mark at the start of a Windows program: nothing, half of it, and the
  // two letters swapped; then the starts of an ELF program and of a script.
  for (const std::string head : {"", "M", "ZM", "\x7f" "ELF", "#!"}) {
    std::unique_ptr<ProgramRunner> runner;
    ASSERT_TRUE(test::IsOk(SystemEnv().RunnerFor(head, &runner))) << head;
    // There is a runner object even when no other program is needed, so callers can use it without
    // asking for null.
    EXPECT_FALSE(runner->ThroughWine()) << head;
    std::u16string path = CurrentFolder() + u"\\maps.cache", seen, back;
    EXPECT_TRUE(test::IsOk(runner->PathSeenBy(path, &seen)));
    EXPECT_EQ(seen, path);
    EXPECT_TRUE(test::IsOk(runner->PathFromSeenBy(seen, &back)));
    EXPECT_EQ(back, path);
    // This very process has the folder as its current one, yet a runner that is not Wine answers
    // false.
    EXPECT_FALSE(runner->FolderInUse(CurrentFolder()));
  }
}

}  // namespace
}  // namespace tcv
