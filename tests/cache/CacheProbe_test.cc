// The probe over real SQLite files made in each test.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "cache/CacheProbe.h"
#include "platform/platform.h"
#include "tests/support/StatusAssert.h"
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

  ProbeResult Probe(const std::u16string& path, bool columnAndRow = true, int timeoutMs = 100) {
    return CacheProbe(SystemEnv(), path, columnAndRow, timeoutMs);
  }

  test::TempFolder folder_;
};

const char kTwoTiles[] =
    "INSERT INTO tiles (f2,f3,f4,f5) VALUES (9, 309, 160, 2);"
    "INSERT INTO tiles (f2,f3,f4,f5) VALUES (10, 618, 321, 2);";

TEST_F(CacheProbeTest, ReadsTheFirstTileRecord) {
  std::u16string path = MakeCache(kTwoTiles);
  ProbeResult result = Probe(path);
  EXPECT_TRUE(result.Found);
  EXPECT_EQ(9, result.TileLevel);
  EXPECT_EQ(2, result.TileLayer);
  EXPECT_EQ(309, result.TileColumn);
  EXPECT_EQ(160, result.TileRow);
  EXPECT_EQ(u"", result.ErrorText);
}

TEST_F(CacheProbeTest, WithoutColumnAndRowLeavesThemAtZero) {
  ProbeResult result = Probe(MakeCache(kTwoTiles), false);
  EXPECT_TRUE(result.Found);
  EXPECT_EQ(9, result.TileLevel);
  EXPECT_EQ(0, result.TileColumn);
  EXPECT_EQ(0, result.TileRow);
}

TEST_F(CacheProbeTest, NegativeColumnIsSignExtended) {
  ProbeResult result =
      Probe(MakeCache("INSERT INTO tiles (f2,f3,f4,f5) VALUES (1, -1, -2, 0);"));
  EXPECT_TRUE(result.Found);
  EXPECT_EQ(-1, result.TileColumn);
  EXPECT_EQ(-2, result.TileRow);
}

TEST_F(CacheProbeTest, NullColumnsReadAsZero) {
  ProbeResult result = Probe(MakeCache("INSERT INTO tiles (f12) VALUES (NULL);"));
  EXPECT_TRUE(result.Found);
  EXPECT_EQ(0, result.TileLevel);
  EXPECT_EQ(0, result.TileLayer);
  EXPECT_EQ(0, result.TileColumn);
  EXPECT_EQ(0, result.TileRow);
}

struct Failure {
  const char* what;
  std::string setup;            // SQL for a database, or raw bytes
  bool database;
  std::u16string errorText;     // empty when nothing was asked of the database
  int errorCode;                // SQLite's primary result code, 0 with no text
};

// A result that found nothing: every tile field as a fresh result has it.
void ExpectNothingFound(const ProbeResult& result, const char* what) {
  EXPECT_FALSE(result.Found) << what;
  EXPECT_EQ(0, result.TileLevel) << what;
  EXPECT_EQ(0, result.TileLayer) << what;
  EXPECT_EQ(0, result.TileColumn) << what;
  EXPECT_EQ(0, result.TileRow) << what;
}

TEST_F(CacheProbeTest, FailuresLeaveTheTileFieldsAndSayWhy) {
  const Failure cases[] = {
      {"first record deleted",
       std::string(kSchema) + kTwoTiles + "DELETE FROM tiles WHERE f1=1;", true, u"", 0},
      {"empty cache", kSchema, true, u"", 0},
      {"no table tiles", "CREATE TABLE other (x);", true, u"no such table: tiles", SQLITE_ERROR},
      {"text file", "this is not a database, just some text of a decent length\n"
                    "to fill more than the header of a database file......\n", false,
       u"file is not a database", SQLITE_NOTADB},
      {"zero bytes", "", false, u"", 0},
  };
  for (const auto& c : cases) {
    std::u16string path = folder_.Path(u"case");
    (void)SystemEnv().RemoveFile(path);
    if (c.database) MakeDatabase(u"case", c.setup);
    else test::WriteBytes(path, c.setup);
    ProbeResult result = Probe(path);
    ExpectNothingFound(result, c.what);
    EXPECT_EQ(c.errorText, result.ErrorText) << c.what;
    EXPECT_EQ(c.errorCode, result.ErrorCode) << c.what;
    EXPECT_EQ(c.errorCode == SQLITE_NOTADB, result.NotADatabase()) << c.what;
  }
}

TEST_F(CacheProbeTest, PathsThatAreNoFileGiveNoErrorText) {
  const std::u16string paths[] = {u"", folder_.Path(u"missing"), folder_.Path()};
  for (const std::u16string& path : paths) {
    ProbeResult result = Probe(path);
    ExpectNothingFound(result, Utf16ToUtf8(path).c_str());
    EXPECT_EQ(u"", result.ErrorText);
  }
  // Nothing was created in their place either.
  EXPECT_FALSE(test::Exists(folder_.Path(u"missing")));
}

TEST_F(CacheProbeTest, DatabaseLockedByAnotherConnection) {
  std::u16string path = MakeCache(kTwoTiles);
  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(NativePathUtf8(path).c_str(), &other));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr));
  ProbeResult locked = Probe(path, true, 50);
  ExpectNothingFound(locked, "locked");
  EXPECT_EQ(u"database is locked", locked.ErrorText);
  EXPECT_EQ(SQLITE_BUSY, locked.ErrorCode);
  sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(Probe(path).Found);
}

TEST_F(CacheProbeTest, WriteProtectedCacheIsRead) {
  std::u16string path = MakeCache(kTwoTiles);
  namespace fs = std::filesystem;
  fs::permissions(fs::path(path), fs::perms::owner_write | fs::perms::group_write |
                                      fs::perms::others_write, fs::perm_options::remove);
  ProbeResult result = Probe(path);
  EXPECT_TRUE(result.Found);
  EXPECT_EQ(9, result.TileLevel);
  fs::permissions(fs::path(path), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(CacheProbeTest, NoConnectionStaysOpen) {
  // Windows refuses to delete a file that is still open.
  std::u16string good = MakeCache(kTwoTiles);
  EXPECT_TRUE(Probe(good).Found);
  EXPECT_TRUE(test::IsOk(SystemEnv().RemoveFile(good)));
  std::u16string noTable = MakeDatabase(u"other.db", "CREATE TABLE other (x);");
  EXPECT_FALSE(Probe(noTable).Found);
  EXPECT_TRUE(test::IsOk(SystemEnv().RemoveFile(noTable)));
}

}  // namespace
}  // namespace tcv
