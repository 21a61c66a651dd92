#include "cache/CacheProbe.h"

#include <sqlite3.h>

#include "app/ProgramState.h"
#include "cache/TileCache.h"
#include "platform/platform.h"

namespace tcv {
namespace {

// One connection, closed on every way out of the probe.
class Connection final {
 public:
  explicit Connection(const std::u16string& path) {
    if (sqlite3_open_v2(NativePathUtf8(path).c_str(), &db_, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }
  ~Connection() { sqlite3_close(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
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

bool ReadFirstTile(sqlite3_stmt* statement, bool readColumnAndRow) {
  if (sqlite3_step(statement) != SQLITE_ROW) return false;
  ProgramState& state = State();
  state.TileLevel = sqlite3_column_int(statement, kColumnLevel);
  state.TileLayer = sqlite3_column_int(statement, kColumnLayer);
  if (readColumnAndRow) {
    state.TileColumn = sqlite3_column_int(statement, kColumnTileColumn);
    state.TileRow = sqlite3_column_int(statement, kColumnTileRow);
  }
  return true;
}

}  // namespace

bool CacheProbe(bool readColumnAndRow, int busyTimeoutMs) {
  ProgramState& state = State();
  // A zero-length file would open as an empty database; it is no cache.
  if (state.CachePath.empty() || FileSize(state.CachePath) <= 0) return false;

  Connection connection(state.CachePath);
  state.ErrorText.clear();
  if (!connection.get()) return false;
  sqlite3_busy_timeout(connection.get(), busyTimeoutMs);

  Statement statement(connection.get(), "SELECT * FROM tiles WHERE f1=1");
  if (!statement.get()) {
    state.ErrorText = ErrorMessage(connection.get());
    return false;
  }
  return ReadFirstTile(statement.get(), readColumnAndRow);
}

}  // namespace tcv
