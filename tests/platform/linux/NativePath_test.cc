// Linux names are bytes; whatever a name holds must come back to the same
// file after a trip through the program's own form of paths.
#include "platform/posix/native_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace tcv
