// The probe reads one record by its key: its cost should not follow the
// size of the cache, apart from SQLite reading the schema.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "cache/CacheProbe.h"
#include "platform/platform.h"
#include "tests/support/TempFolder.h"

namespace {

std::u16string MakeCache(const tcv::test::TempFolder& folder, int64_t tiles) {
  std::u16string path = folder.Path(u"bench.cache");
  sqlite3* db = nullptr;
  sqlite3_open(tcv::NativePathUtf8(path).c_str(), &db);
  // The page size has to be set before the first table is created. One transaction around the
  // inserts spares a commit for each row.
  sqlite3_exec(db,
               "PRAGMA page_size=16384;"
               "CREATE TABLE tiles (f1 INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, f2 INTEGER,"
               " f3 INTEGER, f4 INTEGER, f5 INTEGER, f7 INTEGER, f8 INTEGER, f10 DOUBLE,"
               " f11 INTEGER, f12 BLOB);"
               "CREATE UNIQUE INDEX i1 ON tiles (f2, f5, f3, f4);"
               "BEGIN;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO tiles (f2,f3,f4,f5,f12) VALUES (12,?,?,1,zeroblob(512))",
                     -1, &insert, nullptr);
  for (int64_t i = 0; i < tiles; ++i) {
    // The unique index needs a new pair of f3 and f4 for each tile: i = 5000 gives 904 and 1.
    sqlite3_bind_int64(insert, 1, i % 4096);
    sqlite3_bind_int64(insert, 2, i / 4096);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  // SQLite refuses to close a connection that still has an open statement.
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

void BM_CacheProbe(benchmark::State& state) {
  tcv::test::TempFolder folder;
  tcv::Env& env = tcv::SystemEnv();
  std::u16string path = MakeCache(folder, state.range(0));
  // One untimed probe first: an error set here keeps the loop from timing failed reads.
  if (!tcv::CacheProbe(env, path, true).Found) state.SkipWithError("the cache was not read");
  for (auto _ : state) benchmark::DoNotOptimize(tcv::CacheProbe(env, path, true));
  // The shift turns bytes into whole MiB, rounded down, so the cache of 10 tiles is labelled 0
  // MiB.
  state.SetLabel(std::to_string(env.FileSize(path) >> 20) + " MiB");
}
BENCHMARK(BM_CacheProbe)->Arg(10)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
