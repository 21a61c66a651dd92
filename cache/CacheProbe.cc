#include "cache/CacheProbe.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <mutex>

#include "cache/EnvVfs.h"
#include "cache/TileCache.h"

namespace tcv {
namespace {

// A probe reads a page or two. SQLite's bulk page cache and per-connection
// lookaside memory would be fresh pages touched for nothing, and each first
// touch of a page traps on a virtual machine (docs/performance.md, "SQLite
// without its bulk memory"). Only possible before SQLite is first used in
// the process.
void ConfigureSqliteOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    (void)sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
  });
}

// The database layer's failure, in the system's words where a file
// operation underneath failed.
Status DatabaseFailure(sqlite3* db, int code, const EnvVfsScope& files) {
  const std::u16string& path = files.Path();
  int primary = code & 0xff;
  if (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR) {
    if (!files.LastFailure().ok()) return files.LastFailure().Within("read first tile");
    if (files.WantsWriteAheadLog())
      return Status::Error(ErrorKind::kBadData, "read first tile", path, code,
                           "the database keeps a write-ahead log, which cannot be read"
                           " without writing beside the cache");
  }
  ErrorKind kind = ErrorKind::kBadData;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) kind = ErrorKind::kSharingViolation;
  else if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM) kind = ErrorKind::kAccessDenied;
  else if (primary == SQLITE_IOERR) kind = ErrorKind::kIo;
  else if (primary == SQLITE_DONE) kind = ErrorKind::kNotFound;
  const char* text = db && primary != SQLITE_DONE ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return Status::Error(kind, "read first tile", path, code, text ? text : "");
}

// A writer holds the cache only for its commit, usually milliseconds: short
// pauses first. They pass on the Env's clock, so that a simulation's time
// passes instead of the machine's.
struct BusyWait {
  Env& env;
  int timeoutMs;
  int64_t startMs = 0;
};

int WaitWhileBusy(void* argument, int count) {
  static constexpr int kPausesMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  auto* wait = static_cast<BusyWait*>(argument);
  int64_t now = wait->env.NowMs();
  if (count == 0) wait->startMs = now;
  int64_t left = wait->timeoutMs - (now - wait->startMs);
  if (left <= 0) return 0;
  size_t step = std::min(static_cast<size_t>(count), std::size(kPausesMs) - 1);
  wait->env.SleepMs(static_cast<int>(std::min<int64_t>(kPausesMs[step], left)));
  return 1;
}

// One connection, closed on every way out of the probe.
class Connection final {
 public:
  explicit Connection(const EnvVfsScope& files) {
    ConfigureSqliteOnce();
    RegisterEnvVfs();
    int opened = sqlite3_open_v2(files.Name().c_str(), &db_, SQLITE_OPEN_READONLY, kEnvVfsName);
    if (opened != SQLITE_OK) {
      failure_ = DatabaseFailure(db_, opened, files);
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }
  ~Connection() { sqlite3_close(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  sqlite3* get() const { return db_; }
  const Status& failure() const { return failure_; }

 private:
  sqlite3* db_ = nullptr;
  Status failure_;
};

class Statement final {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(statement_);
      statement_ = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

std::u16string ErrorMessage(sqlite3* db) {
  auto text = static_cast<const char16_t*>(sqlite3_errmsg16(db));
  return text ? std::u16string(text) : std::u16string();
}

bool ReadFirstTile(sqlite3* db, sqlite3_stmt* statement, bool readColumnAndRow,
                   const EnvVfsScope& files, ProbeResult* result) {
  int stepped = sqlite3_step(statement);
  if (stepped != SQLITE_ROW) {
    result->Cause = DatabaseFailure(db, stepped, files);
    return false;
  }
  result->TileLevel = sqlite3_column_int(statement, kColumnLevel);
  result->TileLayer = sqlite3_column_int(statement, kColumnLayer);
  if (readColumnAndRow) {
    result->TileColumn = sqlite3_column_int(statement, kColumnTileColumn);
    result->TileRow = sqlite3_column_int(statement, kColumnTileRow);
  }
  return true;
}

}  // namespace

bool ProbeResult::NotADatabase() const { return ErrorCode == SQLITE_NOTADB; }

// A missing table fails the preparation with the generic error code.
bool ProbeResult::PlainlyNoCache() const {
  return ErrorCode == SQLITE_NOTADB || ErrorCode == SQLITE_ERROR;
}

ProbeResult CacheProbe(Env& env, const std::u16string& cachePath, bool readColumnAndRow,
                       int busyTimeoutMs) {
  ProbeResult result;
  // A zero-length file would open as an empty database; it is no cache.
  if (cachePath.empty() || env.FileSize(cachePath) <= 0) {
    result.Cause = Status::Error(ErrorKind::kNotFound, "read first tile", cachePath, 0,
                                 "no file with bytes at that path");
    return result;
  }

  EnvVfsScope files(env, cachePath);
  BusyWait wait{env, busyTimeoutMs};
  Connection connection(files);
  if (!connection.get()) {
    result.Cause = connection.failure();
    return result;
  }
  sqlite3_busy_handler(connection.get(), WaitWhileBusy, &wait);

  Statement statement(connection.get(), "SELECT * FROM tiles WHERE f1=1");
  if (!statement.get()) {
    result.ErrorCode = sqlite3_errcode(connection.get()) & 0xFF;
    result.ErrorText = ErrorMessage(connection.get());
    result.Cause = DatabaseFailure(connection.get(), sqlite3_errcode(connection.get()), files);
    return result;
  }
  result.Found =
      ReadFirstTile(connection.get(), statement.get(), readColumnAndRow, files, &result);
  return result;
}

}  // namespace tcv
