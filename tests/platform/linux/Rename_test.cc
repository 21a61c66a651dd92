// Renaming without replacing where the file system has neither
// rename-without-replace nor hard links: the last resort still never
// replaces a file.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/posix/native_path.h"
#include "platform/posix/rename_posix.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

// These three stand in for a step of the rename: each fails as a system call does, with -1 and
// errno set, and touches no file.
int Refuse(const char*, const char*) {
  errno = EOPNOTSUPP;
  return -1;
}
int Deny(const char*, const char*) {
  errno = EPERM;
  return -1;
}
int NoSuchCall(const char*, const char*) {
  errno = ENOSYS;
  return -1;
}

TEST(RenameWithoutReplacing, WithoutEitherWayRenamesOnlyOntoAFreeName) {
  // Each pair gives the rename without replacing first and the hard link second. Every one of the
  // three errors appears once in each place, so each must lead on to the next way.
  const RenameSteps unsupported[] = {{Refuse, Deny}, {NoSuchCall, Refuse}, {Deny, NoSuchCall}};
  for (const RenameSteps& steps : unsupported) {
    test::TempFolder folder;
    std::string from = NativePath(folder.Path(u"new")), to = NativePath(folder.Path(u"viewer"));
    test::WriteBytes(folder.Path(u"new"), "new");
    ASSERT_EQ(RenameWithoutReplacing(from.c_str(), to.c_str(), steps), 0);
    EXPECT_EQ(test::ReadBytes(folder.Path(u"viewer")), "new");
    EXPECT_FALSE(test::Exists(folder.Path(u"new")));

    // The target now exists, so the same steps must fail with EEXIST and leave both files' bytes
    // alone.
    test::WriteBytes(folder.Path(u"new"), "newer");
    EXPECT_EQ(RenameWithoutReplacing(from.c_str(), to.c_str(), steps), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(test::ReadBytes(folder.Path(u"viewer")), "new");
    EXPECT_EQ(test::ReadBytes(folder.Path(u"new")), "newer");
  }
}

TEST(RenameWithoutReplacing, AFailureOfAnotherKindIsNotPassedOver) {
  test::TempFolder folder;
  std::string from = NativePath(folder.Path(u"missing")), to = NativePath(folder.Path(u"x"));
  // With the system's own steps, ENOENT must reach the caller unchanged.
  EXPECT_EQ(RenameWithoutReplacing(from.c_str(), to.c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  // Hard links alone still refuse an existing target.
  test::WriteBytes(folder.Path(u"a"), "a");
  test::WriteBytes(folder.Path(u"b"), "b");
  // Only the first step is replaced, so the real link call meets the existing name and its EEXIST
  // is the final answer.
  RenameSteps linkOnly{Refuse, SystemRenameSteps().Link};
  from = NativePath(folder.Path(u"a"));
  to = NativePath(folder.Path(u"b"));
  EXPECT_EQ(RenameWithoutReplacing(from.c_str(), to.c_str(), linkOnly), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(test::ReadBytes(folder.Path(u"b")), "b");
}

}  // namespace
}  // namespace tcv
