// One launch's look-up and rewrite of the position memory, for a file of one
// remembered cache and of many thousand: the cost that must not grow much
// with the number of caches a user has ever opened.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "tests/support/TempFolder.h"
#include "positions/ViewPositionFile.h"

namespace {

std::string RememberedFile(int count) {
  std::string bytes = "\xEF\xBB\xBF\r\n";
  char line[96];
  for (int n = 0; n < count; ++n) {
    std::snprintf(line, sizeof line, "/home/user/caches/region%05d.cache = 1,0,128,128\r\n", n);
    bytes += line;
  }
  return bytes;
}

void BM_CacheSwitch(benchmark::State& state) {
  tcv::test::TempFolder folder;
  tcv::Env& env = tcv::SystemEnv();
  tcv::ViewPositionFile file{folder.Path(u"TessraCacheView_ViewCache.ini"), u"TessraCacheView.exe",
                             u"1.0"};
  const std::string original = RememberedFile(static_cast<int>(state.range(0)));
  const tcv::ViewPosition position{0, 0, 64, 64};
  for (auto _ : state) {
    state.PauseTiming();
    tcv::test::WriteBytes(file.Path, original);
    state.ResumeTiming();
    tcv::PositionMemory memory(env, file);
    memory.Expect({u"/home/user/caches/Small-A.cache", u"/home/user/caches/Small-B.cache"});
    tcv::Status failure;
    memory.Recall(u"/home/user/caches/Small-B.cache", &failure);
    tcv::Status status = memory.Remember(u"/home/user/caches/Small-A.cache", 1, position,
                                         u"/home/user/caches/Small-B.cache", position);
    if (!status.ok()) {
      state.SkipWithError(status.ToString().c_str());
      break;
    }
  }
}
BENCHMARK(BM_CacheSwitch)->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
