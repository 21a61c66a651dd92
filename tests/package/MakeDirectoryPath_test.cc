#include "package/MakeDirectoryPath.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/EnvWrapper.h"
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

// Folders made, in order, without touching the disk: every folder exists
// once asked for, and so do those named existing.
class FolderRecorder final : public EnvWrapper {
 public:
  FolderRecorder() : EnvWrapper(&SystemEnv()) {}
  int64_t FileSize(const std::u16string& path) override {
    for (const auto& folder : existing)
      if (folder == path) return -2;
    for (const auto& folder : asked)
      if (folder == path) return -2;
    return -1;
  }
  Status CreateOneFolder(const std::u16string& path) override {
    asked.push_back(path);
    return Status::Ok();
  }
  std::vector<std::u16string> existing, asked;
};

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
    FolderRecorder env;
    EXPECT_TRUE(IsOk(MakeDirectoryPath(env, c.path))) << c.what;
    EXPECT_EQ(env.asked, c.levels) << c.what;
  }
}

// Levels above the deepest existing one are never asked for: a system that
// spells them otherwise (Windows drops trailing blanks) would make a folder
// of another name there.
TEST(MakeDirectoryPath, AsksOnlyForTheMissingLevels) {
  FolderRecorder env;
  env.existing = {u"C:\\maps ", u"C:\\maps \\!Tessra"};
  EXPECT_TRUE(IsOk(MakeDirectoryPath(env, u"C:\\maps \\!Tessra\\1\\")));
  EXPECT_EQ(env.asked, std::vector<std::u16string>{u"C:\\maps \\!Tessra\\1"});
}

}  // namespace
}  // namespace tcv
