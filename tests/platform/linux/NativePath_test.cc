// Linux names are bytes; whatever a name holds must come back to the same
// file after a trip through the program's own form of paths.
#include "platform/posix/native_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/platform.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

TEST(NativePath, EveryNameComesBackAsItWas) {
  const std::string names[] = {
      "/maps/plain.cache",       "/maps/a\\b.cache",     "/maps\\/x",
      "/maps/trailing blank /x", "/maps/trailing dot./x", "/maps/Москва \xff\xfe.cache",
      "/maps/\xef\xbf\xbd.cache",  // a real U+FFFD, not an escaped byte
  };
  for (const std::string& name : names) EXPECT_EQ(NativePath(PathFromNative(name)), name) << name;
}

TEST(NativePath, ABackslashInANameIsNoSeparatorInside) {
  EXPECT_EQ(PathFromNative("/maps/a\\b/c").find(u'\\'), std::u16string::npos);
}

TEST(NativePath, AFolderIsMadeUnderItsOwnName) {
  test::TempFolder folder;
  std::string base = NativePath(folder.Path(u""));
  for (const std::string name : {"a\\b", "blank ", "dot."}) {
    std::u16string path = PathFromNative(base + "/" + name);
    ASSERT_TRUE(test::IsOk(SystemEnv().CreateOneFolder(path))) << name;
    struct stat info {};
    EXPECT_EQ(stat((base + "/" + name).c_str(), &info), 0) << name;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << name;
    EXPECT_EQ(SystemEnv().FileSize(path), -2) << name;
  }
}

// A folder reached through a link is the same folder: launches started by
// either name take turns.
TEST(NativePath, TheLockNamesOneFolderHoweverItIsSpelled) {
  test::TempFolder folder;
  std::string base = NativePath(folder.Path(u""));
  ASSERT_EQ(mkdir((base + "/real").c_str(), 0777), 0);
  ASSERT_EQ(symlink((base + "/real").c_str(), (base + "/link").c_str()), 0);
  std::unique_ptr<ProcessLock> first, second;
  ASSERT_TRUE(test::IsOk(SystemEnv().LockAcrossProcesses(
      PathFromNative(base + "/real/launch.lock"), 0, &first)));
  EXPECT_TRUE(test::FailsWith(
      ErrorKind::kSharingViolation,
      SystemEnv().LockAcrossProcesses(PathFromNative(base + "/link/launch.lock"), 100, &second)));
  first.reset();
  EXPECT_TRUE(test::IsOk(SystemEnv().LockAcrossProcesses(
      PathFromNative(base + "/link/launch.lock"), 0, &second)));
}

}  // namespace
}  // namespace tcv
