#include "package/MakeDirectoryPath.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/FaultInjectionEnv.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

using test::FailsWith;
using test::IsOk;
using test::TempFolder;

// The system's own form of a path, for the byte helpers that bypass the seam.
using test::SystemPath;

struct PathCase {
  const char* what;
  std::u16string given;    // below the temporary folder
  std::u16string deepest;  // must be a folder afterwards
};

class MakeDirectoryPathCases : public testing::TestWithParam<PathCase> {};

TEST_P(MakeDirectoryPathCases, CreatesEveryLevel) {
  TempFolder folder;
  const PathCase& c = GetParam();
  EXPECT_TRUE(IsOk(MakeDirectoryPath(SystemEnv(), folder.Path(c.given)))) << c.what;
  EXPECT_EQ(SystemEnv().FileSize(folder.Path(c.deepest)), -2) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MakeDirectoryPathCases,
    testing::Values(PathCase{"final separator", u"a\\b\\c\\", u"a\\b\\c"},
                    PathCase{"no final separator", u"a\\b\\c", u"a\\b\\c"},
                    PathCase{"one level", u"a", u"a"},
                    PathCase{"slashes as well", u"a/b\\c/", u"a\\b\\c"},
                    PathCase{"doubled separator", u"a\\\\b\\", u"a\\b"},
                    PathCase{"slot folder", u"!Tessra\\1000\\", u"!Tessra\\1000"}));

TEST(MakeDirectoryPath, AnExistingPathIsLeftAsItIs) {
  TempFolder folder;
  ASSERT_TRUE(IsOk(MakeDirectoryPath(SystemEnv(), folder.Path(u"a\\b\\"))));
  test::WriteBytes(SystemPath(folder.Path(u"a\\b\\keep")), "kept");
  EXPECT_TRUE(IsOk(MakeDirectoryPath(SystemEnv(), folder.Path(u"a\\b\\"))));
  EXPECT_EQ(test::ReadBytes(SystemPath(folder.Path(u"a\\b\\keep"))), "kept");
}

// The file takes the level's name; nothing below it is tried.
TEST(MakeDirectoryPath, StopsAtAFileOfTheSameName) {
  TempFolder folder;
  test::WriteBytes(folder.Path(u"a"), "a file");
  Status status = MakeDirectoryPath(SystemEnv(), folder.Path(u"a\\b\\"));
  EXPECT_TRUE(FailsWith(ErrorKind::kExists, status));
  EXPECT_EQ(status.path(), folder.Path(u"a"));
  EXPECT_EQ(SystemEnv().FileSize(folder.Path(u"a")), 6);
  EXPECT_EQ(SystemEnv().FileSize(folder.Path(u"a\\b")), -1);
}

// The root of a path exists or cannot be made: only the levels below it are
// asked for, each written as given. A share that lost its leading "\\"
// would make folders at the root of the current drive instead.
TEST(MakeDirectoryPath, AsksOnlyForTheLevelsBelowTheRoot) {
  struct Case {
    const char* what;
    std::u16string path;
    std::vector<std::u16string> levels;
  };
  const Case cases[] = {
      {"drive", u"C:\\maps\\!Tessra\\1\\",
       {u"C:\\maps", u"C:\\maps\\!Tessra", u"C:\\maps\\!Tessra\\1"}},
      {"share", u"\\\\server\\share\\maps\\1\\",
       {u"\\\\server\\share\\maps", u"\\\\server\\share\\maps\\1"}},
      {"long drive", u"\\\\?\\C:\\maps\\1", {u"\\\\?\\C:\\maps", u"\\\\?\\C:\\maps\\1"}},
      {"long share", u"\\\\?\\UNC\\server\\share\\maps\\",
       {u"\\\\?\\UNC\\server\\share\\maps"}},
      {"Linux", u"/home/user/maps/1/", {u"/home", u"/home/user", u"/home/user/maps",
                                        u"/home/user/maps/1"}},
      {"doubled separator", u"C:\\a\\\\b", {u"C:\\a", u"C:\\a\\\\b"}},
  };
  for (const Case& c : cases) {
    test::FaultInjectionEnv env(SystemEnv());
    // Nothing reaches the disk: every level "exists" already.
    env.Fail(test::Operation::kCreateFolder, u"", ErrorKind::kExists);
    (void)MakeDirectoryPath(env, c.path);
    std::vector<std::u16string> asked;
    for (const auto& call : env.Calls())
      if (call.first == test::Operation::kCreateFolder) asked.push_back(call.second);
    EXPECT_EQ(asked, c.levels) << c.what;
  }
}

}  // namespace
}  // namespace tcv
