// The memory file system that the unpacking fuzz target runs on: the
// answers the unpacking acts on, and the path forms its outside check
// relies on.
#include "tests/support/MemoryEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "package/Deployment.h"
#include "tests/package/ZipMaker.h"
#include "tests/support/StatusAssert.h"

namespace tcv {
namespace {

using test::FailsWith;
using test::IsOk;
using test::MemoryEnv;

using Paths = std::vector<std::u16string>;

// FileSize answers with one number: zero or more is a file's length, -2 means a folder and -1 that
// nothing is found.
TEST(MemoryEnv, SizesTellFilesFromFoldersAndMissingNames) {
  MemoryEnv env;
  ASSERT_TRUE(IsOk(env.CreateOneFolder(u"C:\\t")));
  ASSERT_TRUE(IsOk(env.PutFile(u"C:\\t\\a.txt", "abc")));
  EXPECT_EQ(env.FileSize(u"C:\\t\\a.txt"), 3);
  EXPECT_EQ(env.FileSize(u"c:/T/A.TXT"), 3) << "either separator, any ASCII case";
  // The folder was made without the final separator and must be found with it.
  EXPECT_EQ(env.FileSize(u"C:\\t\\"), -2);
  EXPECT_EQ(env.FileSize(u"C:\\"), -2) << "a drive";
  EXPECT_EQ(env.FileSize(u"C:\\t\\b.txt"), -1);
  // The same file is held on drive C, but a path without a drive is not completed to reach it.
  EXPECT_EQ(env.FileSize(u"t\\a.txt"), -1) << "no drive";
  EXPECT_EQ(env.FileSize(u""), -1);
}

struct OpenCase {
  FileCreation creation;
  bool exists;
  ErrorKind failure;  // kNone: opens
  int64_t size;       // afterwards; -1: still missing
};

class OpenFileCreation : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenFileCreation, FollowsTheDisposition) {
  const OpenCase& c = GetParam();
  MemoryEnv env;
  // Four bytes, so a size of 4 afterwards means the contents were kept, and 0 that the file was
  // emptied or newly made.
  if (c.exists) ASSERT_TRUE(IsOk(env.PutFile(u"C:\\f", "data")));
  std::unique_ptr<File> file;
  Status status = env.OpenFile(u"C:\\f", kAccessRead | kAccessWrite, c.creation, kShareNone, &file);
  // Cases that open carry kNone, so this one check serves successes and failures alike.
  EXPECT_TRUE(FailsWith(c.failure, status));
  EXPECT_EQ(file != nullptr, c.failure == ErrorKind::kNone);
  EXPECT_EQ(env.FileSize(u"C:\\f"), c.size);
}

// The rows differ in what happens to a file already there: kOpenAlways keeps its 4 bytes,
// kCreateAlways and kTruncateExisting empty it, and kCreateNew refuses and leaves it whole. With
// no file there, kOpenExisting and kTruncateExisting fail and must not make one, hence -1.
INSTANTIATE_TEST_SUITE_P(
    MemoryEnv, OpenFileCreation,
    testing::Values(OpenCase{FileCreation::kOpenExisting, false, ErrorKind::kNotFound, -1},
                    OpenCase{FileCreation::kOpenExisting, true, ErrorKind::kNone, 4},
                    OpenCase{FileCreation::kOpenAlways, false, ErrorKind::kNone, 0},
                    OpenCase{FileCreation::kOpenAlways, true, ErrorKind::kNone, 4},
                    OpenCase{FileCreation::kCreateAlways, true, ErrorKind::kNone, 0},
                    OpenCase{FileCreation::kCreateNew, false, ErrorKind::kNone, 0},
                    OpenCase{FileCreation::kCreateNew, true, ErrorKind::kExists, 4},
                    OpenCase{FileCreation::kTruncateExisting, false, ErrorKind::kNotFound, -1},
                    OpenCase{FileCreation::kTruncateExisting, true, ErrorKind::kNone, 0}));

TEST(MemoryEnv, NamesAreMadeOnlyInAFolderThatExists) {
  MemoryEnv env;
  std::unique_ptr<File> file;
  // A missing parent is not made on the way; making several levels is the work of
  // MakeDirectoryPath, one call for each.
  EXPECT_TRUE(FailsWith(ErrorKind::kNotFound, env.CreateOneFolder(u"C:\\a\\b")));
  EXPECT_TRUE(FailsWith(ErrorKind::kNotFound, env.CreatePrivateFile(u"C:\\a\\f", &file)));
  ASSERT_TRUE(IsOk(env.CreateOneFolder(u"C:\\a\\")));
  // Neither the letter's case nor the final separator used above makes this a different name.
  EXPECT_TRUE(FailsWith(ErrorKind::kExists, env.CreateOneFolder(u"C:\\A")));
  ASSERT_TRUE(IsOk(env.PutFile(u"C:\\a\\f", "x")));
  EXPECT_TRUE(FailsWith(ErrorKind::kExists, env.CreateOneFolder(u"C:\\a\\f")));
  EXPECT_TRUE(FailsWith(ErrorKind::kNotFound, env.CreateOneFolder(u"C:\\a\\f\\g")))
      << "a file is no folder";
  // kOpenAlways would make a missing file, but here a folder holds the name, so the call must
  // fail.
  EXPECT_TRUE(FailsWith(ErrorKind::kNotRegularFile,
                        env.OpenFile(u"C:\\a", kAccessRead, FileCreation::kOpenAlways, kShareRead,
                                     &file)));
  // The refused calls left nothing behind, and the folder is held without its final separator.
  EXPECT_EQ(env.Paths(), (Paths{u"C:\\a", u"C:\\a\\f"}));
}

TEST(MemoryEnv, RenameRefusesATakenNameAndReplaceTakesIt) {
  MemoryEnv env;
  ASSERT_TRUE(IsOk(env.PutFile(u"C:\\part", "new")));
  ASSERT_TRUE(IsOk(env.PutFile(u"C:\\member", "old")));
  // The name is taken although its case differs. A refused rename must lose neither file, so both
  // contents are read afterwards.
  EXPECT_TRUE(FailsWith(ErrorKind::kExists, env.RenameFile(u"C:\\part", u"C:\\MEMBER")));
  EXPECT_EQ(env.Contents(u"C:\\part"), "new");
  EXPECT_EQ(env.Contents(u"C:\\member"), "old");
  // Two causes share kNotFound: here the target's folder is missing, in the next line the source
  // itself.
  EXPECT_TRUE(FailsWith(ErrorKind::kNotFound, env.RenameFile(u"C:\\part", u"C:\\no\\member")));
  EXPECT_TRUE(FailsWith(ErrorKind::kNotFound, env.RenameFile(u"C:\\gone", u"C:\\other")));

  ASSERT_TRUE(IsOk(env.ReplaceFileWith(u"C:\\part", u"C:\\member")));
  EXPECT_EQ(env.Contents(u"C:\\member"), "new");
  // Replacing is a move: the source name is gone, not left as a copy.
  EXPECT_EQ(env.Paths(), (Paths{u"C:\\member"}));
  ASSERT_TRUE(IsOk(env.RenameFile(u"C:\\member", u"C:\\moved")));
  EXPECT_EQ(env.Paths(), (Paths{u"C:\\moved"}));
}

// The fuzz target finds an escape from its target in the paths held, so a
// name must land where Windows would put it, however it is spelled.
TEST(MemoryEnv, PathsLandWhereWindowsPutsThem) {
  MemoryEnv env;
  ASSERT_TRUE(IsOk(env.CreateOneFolder(u"C:\\t")));
  ASSERT_TRUE(IsOk(env.CreateOneFolder(u"C:\\t\\s")));
  // In order: two steps up from C:\t\s reach the drive, giving C:\a. Three dots count as one step
  // up, so with the ".." after them the second also reaches the drive. The blank after ".." is
  // dropped, giving C:\c. Steps above the drive stay on it, giving C:\d. In the last, "." and the
  // doubled separator add no level and the trailing dots and blank fall away, leaving C:\t\s\e.
  const std::u16string spellings[] = {u"C:\\t\\s\\..\\..\\a", u"C:\\t\\s\\...\\..\\b",
                                      u"C:\\t\\.. \\c", u"C:\\..\\..\\d", u"C:\\t\\.\\s\\\\e. ."};
  for (const std::u16string& path : spellings) ASSERT_TRUE(IsOk(env.PutFile(path, "x")));
  // Listed by name, not by creation: C:\t was made first but follows C:\d.
  EXPECT_EQ(env.Paths(),
            (Paths{u"C:\\a", u"C:\\b", u"C:\\c", u"C:\\d", u"C:\\t", u"C:\\t\\s", u"C:\\t\\s\\e"}));
}

TEST(MemoryEnv, HoldsAWholeDeployment) {
  MemoryEnv env;
  ASSERT_TRUE(IsOk(env.CreateOneFolder(u"C:\\out")));
  std::string zip = test::MakeZip({{"TessraGPS_multi.exe", "program"},
                                   {"Data/", ""},
                                   {"Data/w.gpx", "<gpx/>"}});
  bool wrote = false;
  EXPECT_TRUE(IsOk(DeployPackage(env, u"C:\\out",
                                 {reinterpret_cast<const unsigned char*>(zip.data()), zip.size()},
                                 u"TessraGPS_multi.exe", &wrote)));
  // Data/ becomes a folder without its slash. TessraCacheView.package is no member of the archive:
  // the deployment adds it.
  EXPECT_EQ(env.Paths(), (Paths{u"C:\\out", u"C:\\out\\Data", u"C:\\out\\Data\\w.gpx",
                                u"C:\\out\\TessraCacheView.package",
                                u"C:\\out\\TessraGPS_multi.exe"}));
  EXPECT_EQ(env.Contents(u"C:\\out\\Data\\w.gpx"), "<gpx/>");
  EXPECT_TRUE(env.IsExecutable(u"C:\\out\\TessraGPS_multi.exe"));
}

}  // namespace
}  // namespace tcv
