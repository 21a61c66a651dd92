// The probe over real SQLite files made in each test.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "cache/CacheProbe.h"
#include "platform/EnvWrapper.h"
#include "platform/platform.h"
#include "tests/support/FaultInjectionEnv.h"
#include "tests/support/SimulatedError.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

// The page size is set before the first table, because SQLite fixes it once the database has
// content; the bound on bytes read further down counts in these 16384-byte pages. In the probe's
// terms f2 is the level, f3 the column, f4 the row and f5 the layer. Only f1 is NOT NULL, so a
// record may leave the rest out.
const char kSchema[] =
    "PRAGMA page_size=16384;"
    "CREATE TABLE tiles (f1 INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, f2 INTEGER,"
    " f3 INTEGER, f4 INTEGER, f5 INTEGER, f7 INTEGER, f8 INTEGER, f10 DOUBLE,"
    " f11 INTEGER, f12 BLOB);"
    "CREATE UNIQUE INDEX i1 ON tiles (f2, f5, f3, f4);";

// Each test gets a fixture of its own and with it a fresh folder, so the fixed file names below
// cannot meet between tests.
class CacheProbeTest : public ::testing::Test {
 protected:
  // Runs the SQL on a new or existing file of that name and closes the connection, so that no lock
  // of the maker's is left when the probe opens it. The checks are EXPECT and not ASSERT because a
  // function that returns a value cannot use ASSERT. SQL that creates a table fails if the file
  // already has it, so a name used again needs its file removed first.
  std::u16string MakeDatabase(const std::u16string& name, const std::string& sql) {
    std::u16string path = folder_.Path(name);
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(NativePathUtf8(path).c_str(), &db));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)) << sql;
    sqlite3_close(db);
    return path;
  }

  // The name matters: the fault tests aim their failures at "test.cache". Called twice in one test
  // it fails, since the table exists by then.
  std::u16string MakeCache(const std::string& rows) {
    return MakeDatabase(u"test.cache", std::string(kSchema) + rows);
  }

  // The short default wait keeps a test that meets an unexpected lock from hanging; this helper
  // uses the system's real clock.
  ProbeResult Probe(const std::u16string& path, bool columnAndRow = true, int timeoutMs = 100) {
    return CacheProbe(SystemEnv(), path, columnAndRow, timeoutMs);
  }

  // Sorted, so that two listings compare equal whatever order the system returns them in.
  std::vector<std::u16string> FolderNames() {
    std::vector<std::u16string> names;
    EXPECT_TRUE(test::IsOk(SystemEnv().ListFolder(folder_.Path(), &names)));
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempFolder folder_;
};

// AUTOINCREMENT numbers these records f1=1 and f1=2. All their values but the layer differ, so a
// probe that read the second record would show level 10 instead of 9.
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

// The record holds column 309 and row 160, so the zeros show that they were not read, while the
// level still was.
TEST_F(CacheProbeTest, WithoutColumnAndRowLeavesThemAtZero) {
  ProbeResult result = Probe(MakeCache(kTwoTiles), false);
  EXPECT_TRUE(result.Found);
  EXPECT_EQ(9, result.TileLevel);
  EXPECT_EQ(0, result.TileColumn);
  EXPECT_EQ(0, result.TileRow);
}

// SQLite stores -1 in a single byte, 0xFF. Read without its sign it would come out as 255.
TEST_F(CacheProbeTest, NegativeColumnIsSignExtended) {
  ProbeResult result =
      Probe(MakeCache("INSERT INTO tiles (f2,f3,f4,f5) VALUES (1, -1, -2, 0);"));
  EXPECT_TRUE(result.Found);
  EXPECT_EQ(-1, result.TileColumn);
  EXPECT_EQ(-2, result.TileRow);
}

// A record with no values is still a record: Found is true, and only the numbers fall back to
// zero.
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
  // Each case is judged by the same checks, whichever of the two ways its file is made.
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

// Deleting f1=1 leaves the record f1=2 in place, yet the probe must find nothing: it does not
// settle for the first record that remains. That case, the empty cache and the file of zero bytes
// are no errors, so their text is empty and their code 0. A missing table and a foreign file do
// give SQLite's message and code.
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
    // The cases share one path. The file of the case before has to go, or its tables would still
    // be there when the next SQL runs. The first removal finds no file, and its status is dropped.
    std::u16string path = folder_.Path(u"case");
    (void)SystemEnv().RemoveFile(path);
    if (c.database) MakeDatabase(u"case", c.setup);
    else test::WriteBytes(path, c.setup);
    ProbeResult result = Probe(path);
    ExpectNothingFound(result, c.what);
    EXPECT_EQ(c.errorText, result.ErrorText) << c.what;
    EXPECT_EQ(c.errorCode, result.ErrorCode) << c.what;
    // Only the text file may count as no database; a missing table, for example, means a proper
    // database with other content.
    EXPECT_EQ(c.errorCode == SQLITE_NOTADB, result.NotADatabase()) << c.what;
  }
}

// An empty path, a missing file and a folder all look the same to the caller: nothing found and no
// text to show.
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
  // An exclusive transaction shuts out readers as well as writers, so the probe cannot get its
  // read lock and gives up after its 50 ms.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr));
  ProbeResult locked = Probe(path, true, 50);
  ExpectNothingFound(locked, "locked");
  EXPECT_EQ(u"database is locked", locked.ErrorText);
  EXPECT_EQ(SQLITE_BUSY, locked.ErrorCode);
  // Ending the transaction frees the file. The probe that follows shows that the lock alone was
  // the obstacle.
  sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(Probe(path).Found);
}

TEST_F(CacheProbeTest, WriteProtectedCacheIsRead) {
  std::u16string path = MakeCache(kTwoTiles);
  namespace fs = std::filesystem;
  // Write permission is taken from owner, group and others alike, so opening the file for writing
  // would normally be refused.
  fs::permissions(fs::path(path), fs::perms::owner_write | fs::perms::group_write |
                                      fs::perms::others_write, fs::perm_options::remove);
  ProbeResult result = Probe(path);
  EXPECT_TRUE(result.Found);
  EXPECT_EQ(9, result.TileLevel);
  // Windows does not delete a read-only file, so the permission is given back before the test
  // ends.
  fs::permissions(fs::path(path), fs::perms::owner_write, fs::perm_options::add);
}

// Both ways out of the probe are tried: one that finds a tile, and one whose statement cannot be
// prepared because the table is missing.
TEST_F(CacheProbeTest, NoConnectionStaysOpen) {
  // Windows refuses to delete a file that is still open.
  std::u16string good = MakeCache(kTwoTiles);
  EXPECT_TRUE(Probe(good).Found);
  EXPECT_TRUE(test::IsOk(SystemEnv().RemoveFile(good)));
  std::u16string noTable = MakeDatabase(u"other.db", "CREATE TABLE other (x);");
  EXPECT_FALSE(Probe(noTable).Found);
  EXPECT_TRUE(test::IsOk(SystemEnv().RemoveFile(noTable)));
}

// A cache of many pages: one probe must read only a few of them.
const char kManyTiles[] =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
    " INSERT INTO tiles (f2,f3,f4,f5,f12) SELECT 9, 309 + i, 160, 2, zeroblob(2000) FROM n;";

// A second connection of the test's own, as the viewer would write the
// cache meanwhile; it rolls back and closes when it goes.
class Writer final {
 public:
  // Opens the connection only. Locks come with the SQL given to Run, and a transaction begun there
  // stays open until this object goes.
  explicit Writer(const std::u16string& path) {
    EXPECT_EQ(SQLITE_OK, sqlite3_open(NativePathUtf8(path).c_str(), &db_));
  }
  // The result of the rollback is ignored, since it fails when no transaction is open. It comes
  // before the close so that the file's locks and journal are gone afterwards.
  ~Writer() {
    sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  void Run(const char* sql) {
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db_, sql, nullptr, nullptr, nullptr))
        << sql << ": " << sqlite3_errmsg(db_);
  }

 private:
  sqlite3* db_ = nullptr;
};

// Changes every record with a page cache too small to hold the change: the
// writer takes the file for itself and writes uncommitted pages into it.
const char kWriteIntoTheFile[] = "PRAGMA cache_size=2; BEGIN; UPDATE tiles SET f2 = 99;";

// An Env that counts the bytes read from files and keeps a clock of its
// own, on which a pause costs no time of the machine's.
class WatchingEnv final : public EnvWrapper {
 public:
  WatchingEnv() : EnvWrapper(&SystemEnv()) {}

  // Only a file that was really opened is wrapped; after a failure the caller's pointer is left
  // alone. The wrapper keeps the address of BytesRead, so no opened file may outlive this Env.
  Status OpenFile(const std::u16string& path, unsigned access, FileCreation creation,
                  unsigned share, std::unique_ptr<File>* file) override {
    Status status = target()->OpenFile(path, access, creation, share, file);
    if (status.ok()) *file = std::make_unique<CountingFile>(std::move(*file), &BytesRead);
    return status;
  }
  int64_t NowMs() override { return NowAt; }
  // Moves the clock instead of pausing, so a wait of 20000 ms is over at once and its length can
  // be read from NowAt.
  void SleepMs(int ms) override { NowAt += ms; }

  int64_t BytesRead = 0;
  // Starts away from zero, so that code which takes the clock's value for the time waited gives
  // itself away. Tests subtract 5000.
  int64_t NowAt = 5000;

 private:
  class CountingFile final : public File {
   public:
    CountingFile(std::unique_ptr<File> base, int64_t* bytesRead)
        : base_(std::move(base)), bytesRead_(bytesRead) {}
    // Counts what was delivered, not what was asked for, so a short read at the end of a file adds
    // only its real bytes.
    Status Read(void* buffer, size_t count, size_t* got) override {
      Status status = base_->Read(buffer, count, got);
      *bytesRead_ += static_cast<int64_t>(*got);
      return status;
    }
    Status Write(const void* data, size_t count) override { return base_->Write(data, count); }
    Status WriteProgramData(const void* data, size_t count) override {
      return base_->WriteProgramData(data, count);
    }
    Status Seek(int64_t offset) override { return base_->Seek(offset); }
    Status Truncate() override { return base_->Truncate(); }
    Status Size(int64_t* size) override { return base_->Size(size); }
    Status Flush() override { return base_->Flush(); }
    Status FlushWithFileSystem() override { return base_->FlushWithFileSystem(); }

   private:
    std::unique_ptr<File> base_;
    // Belongs to the Env that opened the file; several files add to the same total.
    int64_t* bytesRead_;
  };
};

// The 300 records carry 2000 bytes each, 600000 in all, while the bound is 4 * 16384 = 65536.
// Reading the whole table would exceed it many times over.
TEST_F(CacheProbeTest, ReadsAFewPagesThroughTheEnv) {
  std::u16string path = MakeCache(kManyTiles);
  WatchingEnv env;
  ProbeResult result = CacheProbe(env, path, true, 100);
  EXPECT_TRUE(result.Found);
  // The numbering in the inserted rows starts at 1, so the first column is 309 + 1.
  EXPECT_EQ(310, result.TileColumn);
  // The header, the schema's page, the table's root and its first leaf.
  EXPECT_GT(env.BytesRead, 0);
  EXPECT_LE(env.BytesRead, 4 * 16384) << "of " << SystemEnv().FileSize(path);
}

struct EnvFault {
  const char* what;
  test::Operation operation;
  ErrorKind kind;
  int64_t bytesFirst;  // reads deliver this many bytes before they fail; -1: the operation fails
  int errorCode;       // the failed preparation's code; 0 when the open failed
};

// The header of an SQLite file is 100 bytes long. With bytesFirst at 100 the header still arrives
// and the first page fails inside SQLite, which gives SQLITE_IOERR. When the header itself cannot
// be read, the failure counts as one of opening, with code 0.
TEST_F(CacheProbeTest, EnvFailuresReachTheResultInTheSystemsWords) {
  const EnvFault cases[] = {
      {"open refused", test::Operation::kOpen, ErrorKind::kAccessDenied, -1, 0},
      {"header unreadable", test::Operation::kRead, ErrorKind::kIo, -1, 0},
      {"a page unreadable", test::Operation::kRead, ErrorKind::kIo, 100, SQLITE_IOERR},
  };
  std::u16string path = MakeCache(kTwoTiles);
  for (const auto& c : cases) {
    // A new Env for each case, so that no fault set for one case reaches the next.
    test::FaultInjectionEnv env(SystemEnv());
    if (c.bytesFirst < 0) env.Fail(c.operation, u"test.cache", c.kind);
    else env.FailReadsAfter(u"test.cache", c.bytesFirst);
    ProbeResult result = CacheProbe(env, path, true, 100);
    ExpectNothingFound(result, c.what);
    EXPECT_EQ(c.errorCode, result.ErrorCode) << c.what;
    // Built only for its code and text, to compare with what came through the probe; the path is
    // checked against the real one.
    Status expected = SimulatedError(c.kind, "", path);
    EXPECT_EQ(c.kind, result.Cause.kind()) << c.what << ": " << result.Cause.ToString();
    EXPECT_EQ(expected.code(), result.Cause.code()) << c.what;
    EXPECT_EQ(expected.text(), result.Cause.text()) << c.what;
    EXPECT_EQ(path, result.Cause.path()) << c.what;
  }
}

// The writer holds the file for the whole call, so the probe must use up its wait. It may not give
// up before 20000 ms, and may overrun by less than 200.
TEST_F(CacheProbeTest, WaitsForAWriterOnTheEnvsClockThenSaysBusy) {
  std::u16string path = MakeCache(kManyTiles);
  Writer writer(path);
  writer.Run(kWriteIntoTheFile);
  WatchingEnv env;
  ProbeResult result = CacheProbe(env, path, true, 20000);
  // Never the writer's uncommitted level.
  ExpectNothingFound(result, "busy");
  EXPECT_EQ(SQLITE_BUSY, result.ErrorCode);
  EXPECT_TRUE(test::FailsWith(ErrorKind::kSharingViolation, result.Cause));
  EXPECT_GE(env.NowAt - 5000, 20000);
  EXPECT_LT(env.NowAt - 5000, 20000 + 200);
}

// An immediate transaction reserves the right to write but still lets others read, and this small
// update stays in the writer's memory. The file therefore holds level 9, not 99.
TEST_F(CacheProbeTest, AWriterThatHasNotWrittenTheFileYetLeavesTheCommittedTile) {
  std::u16string path = MakeCache(kTwoTiles);
  Writer writer(path);
  // Without waiting for the disk, the journal's header is whole at once,
  // so it would pass for a crashed writer's but for the writer's lock.
  writer.Run("PRAGMA synchronous=OFF; BEGIN IMMEDIATE; UPDATE tiles SET f2 = 99;");
  // Without a journal on disk the test would pass without having tried the case it is for.
  ASSERT_GT(SystemEnv().FileSize(path + u"-journal"), 0);
  ProbeResult result = Probe(path);
  EXPECT_TRUE(result.Found) << result.Cause.ToString();
  EXPECT_EQ(9, result.TileLevel);
}

// The copies are taken in the middle of the transaction, and nobody holds a lock on them, which is
// how files look after a writer has died.
TEST_F(CacheProbeTest, AJournalLeftByACrashedWriterIsNeitherReadPastNorRolledBack) {
  std::u16string path = MakeCache(kManyTiles);
  std::u16string copy = folder_.Path(u"copy.cache");
  {
    Writer writer(path);
    writer.Run(kWriteIntoTheFile);
    test::WriteBytes(copy, test::ReadBytes(path));
    // SQLite looks for a journal under the database's name with "-journal" added, so the copy's
    // journal must follow the copy's name. It has to be copied before the writer goes, as the
    // rollback removes the original.
    test::WriteBytes(copy + u"-journal", test::ReadBytes(path + u"-journal"));
  }
  std::string bytes = test::ReadBytes(copy);
  ProbeResult result = Probe(copy);
  ExpectNothingFound(result, "hot journal");
  EXPECT_EQ(SQLITE_READONLY, result.ErrorCode);
  // A rollback would have put the old pages back into the file and removed the journal. Neither
  // may happen, as the probe only reads.
  EXPECT_EQ(bytes, test::ReadBytes(copy));
  EXPECT_TRUE(test::Exists(copy + u"-journal"));
}

// The mode is recorded in the database file and outlasts the connection that set it, so the probe
// meets it even with no log lying beside the file.
TEST_F(CacheProbeTest, AWriteAheadLogDatabaseIsRefusedAsSuch) {
  std::u16string path =
      MakeDatabase(u"test.cache", std::string("PRAGMA journal_mode=WAL;") + kSchema + kTwoTiles);
  ProbeResult result = Probe(path);
  ExpectNothingFound(result, "write-ahead log");
  EXPECT_EQ(SQLITE_CANTOPEN, result.ErrorCode);
  EXPECT_TRUE(test::FailsWith(ErrorKind::kBadData, result.Cause));
  EXPECT_NE(std::string::npos, result.Cause.text().find("write-ahead log"));
}

// SQLite may put journal, log or shared-memory files next to a database. The three cases end in a
// tile, in an error and in a refusal, and none may leave such a file.
TEST_F(CacheProbeTest, NothingIsCreatedBesideTheCache) {
  struct Case {
    const char* what;
    std::string sql;
  };
  const Case cases[] = {
      {"a cache", std::string(kSchema) + kTwoTiles},
      {"no table tiles", "CREATE TABLE other (x);"},
      {"a write-ahead log", std::string("PRAGMA journal_mode=WAL;") + kSchema + kTwoTiles},
  };
  for (const auto& c : cases) {
    std::u16string path = folder_.Path(u"case.cache");
    (void)SystemEnv().RemoveFile(path);
    MakeDatabase(u"case.cache", c.sql);
    // Listed after the maker has closed its connection, so any difference comes from the probe.
    std::vector<std::u16string> before = FolderNames();
    Probe(path);
    EXPECT_EQ(before, FolderNames()) << c.what;
  }
}

}  // namespace
}  // namespace tcv
