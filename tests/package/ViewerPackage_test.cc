/*
 * Checks the package built into the program: its bytes against the file that the build took, and
 * for the default package the files that come out of deploying it. The default tests deploy into a
 * fresh folder each time and take the number of files from the record left there.
 */
#include "package/ViewerPackage.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "package/Deployment.h"
#include "package/PackageRecord.h"
#include "package/WriteBlockToFile.h"
#include "platform/platform.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

using test::ReadBytes;
using test::TempFolder;

using test::SystemPath;

// A failed write is reported here, and the caller's comparison then fails as well.
std::u16string WrittenPackage(const TempFolder& folder) {
  std::u16string path = folder.Path(kPackageArchiveName);
  EXPECT_TRUE(test::IsOk(
      WriteBlockToFile(SystemEnv(), ViewerPackageStart(), path, ViewerPackageLength())));
  return path;
}

TEST(ViewerPackage, IsWrittenOutByteForByteAsTheBuildTookIt) {
  TempFolder folder;
  std::string input = ReadBytes(Utf8ToUtf16(TESSRA_VIEWER_PACKAGE_INPUT));
  // Two empty blocks would compare equal, so an input that could not be read must end the test.
  ASSERT_FALSE(input.empty());
  EXPECT_EQ(ViewerPackageLength(), input.size());
  // Compared inside EXPECT_TRUE so that a difference does not print the whole package.
  EXPECT_TRUE(ReadBytes(SystemPath(WrittenPackage(folder))) == input);
}

#ifdef TESSRA_DEFAULT_VIEWER_PACKAGE

// The default package has the layout that the cache viewer relies on.
class DefaultPackage : public testing::Test {
 protected:
  // Runs before each test, so the tests share no files. The record is written by the deployment,
  // which therefore has to come first.
  void SetUp() override {
    bool wrote = false;
    EXPECT_TRUE(test::IsOk(DeployPackage(SystemEnv(), folder_.Path(),
                                         {ViewerPackageStart(), ViewerPackageLength()},
                                         u"TessraGPS_multi.exe", &wrote)));
    PackageRecord record;
    EXPECT_TRUE(test::IsOk(ReadPackageRecord(SystemEnv(), folder_.Path(), &record)));
    unpacked_ = static_cast<int32_t>(record.Members.size());
  }
  std::string Bytes(const std::u16string& name) { return ReadBytes(SystemPath(folder_.Path(name))); }

  TempFolder folder_;
  int32_t unpacked_ = 0;
};

TEST_F(DefaultPackage, UnpacksItsFiveFilesAndOnlyFoldersWithFiles) {
  // These are the program, waypoints.gpx, tessra.xml, cache and cache.cache.
  EXPECT_EQ(unpacked_, 5);
  EXPECT_GT(SystemEnv().FileSize(folder_.Path(u"TessraGPS_multi.exe")), 0);
  EXPECT_GT(SystemEnv().FileSize(folder_.Path(u"Data\\Waypoints\\waypoints.gpx")), 0);
  EXPECT_EQ(SystemEnv().FileSize(folder_.Path(u"Data\\Tracks")), -1);
  EXPECT_EQ(SystemEnv().FileSize(folder_.Path(u"Data\\Polygons")), -1);
}

TEST_F(DefaultPackage, ShipsTheConfigurationInTheViewersLayout) {
  std::string config = Bytes(u"tessra.xml");
  // A prefix test: the byte order mark has to be the very first thing, directly before the
  // declaration.
  EXPECT_EQ(config.rfind("\xEF\xBB\xBF<?xml", 0), 0u);
  // Line ends and indentation are part of the comparison, so an equivalent but reformatted file
  // fails.
  EXPECT_NE(config.find("<Count>1</Count>\r\n    <Cache0>1|cache|cache</Cache0>\r\n  </cache>"),
            std::string::npos);
  for (const char* element : {"<Level>1</Level>", "<CurViewMode>0</CurViewMode>",
                              "<CX>0</CX>", "<CY>0</CY>"})
    EXPECT_NE(config.find(std::string("\r\n    ") + element + "\r\n"), std::string::npos)
        << element;
  // Every line ends in CR LF.
  for (size_t at = config.find('\n'); at != std::string::npos; at = config.find('\n', at + 1))
    EXPECT_EQ(config[at - 1], '\r');
}

TEST_F(DefaultPackage, CarriesTwoIdenticalEmptyTileCaches) {
  std::string cache = Bytes(u"cache");
  EXPECT_EQ(cache.size(), 65536u);
  // The length is given because the SQLite header text ends in a zero byte, which counts as its
  // 16th.
  EXPECT_EQ(cache.compare(0, 16, std::string("SQLite format 3\0", 16)), 0);
  // SQLite stores the page size with the high byte first: 0x40 and 0x00 give 64 * 256 + 0 = 16384,
  // so the file has four pages. The casts keep bytes from 0x80 up from turning negative where char
  // is signed.
  EXPECT_EQ(static_cast<unsigned char>(cache[16]) * 256 + static_cast<unsigned char>(cache[17]),
            16384);
  // SQLite keeps the text of CREATE statements as it was given, so the schema can be found in the
  // raw bytes.
  EXPECT_NE(cache.find("CREATE TABLE tiles (f1 INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL"),
            std::string::npos);
  EXPECT_NE(cache.find("CREATE UNIQUE INDEX i1 ON tiles (f2, f5, f3, f4)"), std::string::npos);
  EXPECT_TRUE(Bytes(u"cache.cache") == cache);
}

#endif

}  // namespace
}  // namespace tcv
