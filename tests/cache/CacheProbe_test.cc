// The probe over real SQLite files made in each test.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "app/ProgramState.h"
#include "cache/CacheProbe.h"
#include "platform/platform.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

const char kSchema[] =
    "PRAGMA page_size=16384;"
    "CREATE TABLE tiles (f1 INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, f2 INTEGER,"
    " f3 INTEGER, f4 INTEGER, f5 INTEGER, f7 INTEGER, f8 INTEGER, f10 DOUBLE,"
    " f11 INTEGER, f12 BLOB);"
    "CREATE UNIQUE INDEX i1 ON tiles (f2, f5, f3, f4);";

class CacheProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    State() = ProgramState();
    // Markers that show which fields a call wrote.
    State().TileLevel = State().TileLayer = 77;
    State().TileColumn = State().TileRow = 77;
    State().ErrorText = u"before";
  }

  std::u16string MakeDatabase(const std::u16string& name, const std::string& sql) {
    std::u16string path = folder_.Path(name);
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(NativePathUtf8(path).c_str(), &db));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)) << sql;
    sqlite3_close(db);
    return path;
  }

  std::u16string MakeCache(const std::string& rows) {
    return MakeDatabase(u"test.cache", std::string(kSchema) + rows);
  }

  bool Probe(const std::u16string& path, bool columnAndRow = true, int timeoutMs = 100) {
    State().CachePath = path;
    return CacheProbe(columnAndRow, timeoutMs);
  }

  test::TempFolder folder_;
};

const char kTwoTiles[] =
    "INSERT INTO tiles (f2,f3,f4,f5) VALUES (9, 309, 160, 2);"
    "INSERT INTO tiles (f2,f3,f4,f5) VALUES (10, 618, 321, 2);";

TEST_F(CacheProbeTest, ReadsTheFirstTileRecord) {
  std::u16string path = MakeCache(kTwoTiles);
  EXPECT_TRUE(Probe(path));
  EXPECT_EQ(9, State().TileLevel);
  EXPECT_EQ(2, State().TileLayer);
  EXPECT_EQ(309, State().TileColumn);
  EXPECT_EQ(160, State().TileRow);
  EXPECT_EQ(u"", State().ErrorText);
}

TEST_F(CacheProbeTest, WithoutColumnAndRowLeavesThemAlone) {
  EXPECT_TRUE(Probe(MakeCache(kTwoTiles), false));
  EXPECT_EQ(9, State().TileLevel);
  EXPECT_EQ(77, State().TileColumn);
  EXPECT_EQ(77, State().TileRow);
}

TEST_F(CacheProbeTest, NegativeColumnIsSignExtended) {
  EXPECT_TRUE(Probe(MakeCache("INSERT INTO tiles (f2,f3,f4,f5) VALUES (1, -1, -2, 0);")));
  EXPECT_EQ(-1, State().TileColumn);
  EXPECT_EQ(-2, State().TileRow);
}

TEST_F(CacheProbeTest, NullColumnsReadAsZero) {
  EXPECT_TRUE(Probe(MakeCache("INSERT INTO tiles (f12) VALUES (NULL);")));
  EXPECT_EQ(0, State().TileLevel);
  EXPECT_EQ(0, State().TileLayer);
  EXPECT_EQ(0, State().TileColumn);
  EXPECT_EQ(0, State().TileRow);
}

struct Failure {
  const char* what;
  std::string setup;            // SQL for a database, or raw bytes
  bool database;
  std::u16string errorText;     // "before" when untouched
  bool errorStartsWith = false;
};

TEST_F(CacheProbeTest, FailuresLeaveTheTileFieldsAndSayWhy) {
  const Failure cases[] = {
      {"first record deleted",
       std::string(kSchema) + kTwoTiles + "DELETE FROM tiles WHERE f1=1;", true, u""},
      {"empty cache", kSchema, true, u""},
      {"no table tiles", "CREATE TABLE other (x);", true, u"no such table: tiles"},
      {"text file", "this is not a database, just some text of a decent length\n"
                    "to fill more than the header of a database file......\n", false,
       u"file is not a database"},
      {"zero bytes", "", false, u"before"},
  };
  for (const auto& c : cases) {
    SetUp();
    std::u16string path = folder_.Path(u"case");
    DeleteFileAt(path);
    if (c.database) MakeDatabase(u"case", c.setup);
    else test::WriteBytes(path, c.setup);
    EXPECT_FALSE(Probe(path)) << c.what;
    EXPECT_EQ(c.errorText, State().ErrorText) << c.what;
    EXPECT_EQ(77, State().TileLevel) << c.what;
    EXPECT_EQ(77, State().TileLayer) << c.what;
    EXPECT_EQ(77, State().TileColumn) << c.what;
    EXPECT_EQ(77, State().TileRow) << c.what;
  }
}

TEST_F(CacheProbeTest, PathsThatAreNoFileLeaveTheErrorText) {
  EXPECT_FALSE(Probe(u""));
  EXPECT_FALSE(Probe(folder_.Path(u"missing")));
  EXPECT_FALSE(Probe(folder_.Path()));
  EXPECT_EQ(u"before", State().ErrorText);
}

TEST_F(CacheProbeTest, DatabaseLockedByAnotherConnection) {
  std::u16string path = MakeCache(kTwoTiles);
  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(NativePathUtf8(path).c_str(), &other));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr));
  EXPECT_FALSE(Probe(path, true, 50));
  EXPECT_EQ(u"database is locked", State().ErrorText);
  sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(Probe(path));
}

TEST_F(CacheProbeTest, WriteProtectedCacheIsRead) {
  std::u16string path = MakeCache(kTwoTiles);
  namespace fs = std::filesystem;
  fs::permissions(fs::path(path), fs::perms::owner_write | fs::perms::group_write |
                                      fs::perms::others_write, fs::perm_options::remove);
  EXPECT_TRUE(Probe(path));
  EXPECT_EQ(9, State().TileLevel);
  fs::permissions(fs::path(path), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(CacheProbeTest, NoConnectionStaysOpen) {
  // Windows refuses to delete a file that is still open.
  std::u16string good = MakeCache(kTwoTiles);
  EXPECT_TRUE(Probe(good));
  EXPECT_TRUE(DeleteFileAt(good));
  std::u16string noTable = MakeDatabase(u"other.db", "CREATE TABLE other (x);");
  EXPECT_FALSE(Probe(noTable));
  EXPECT_TRUE(DeleteFileAt(noTable));
}

}  // namespace
}  // namespace tcv
