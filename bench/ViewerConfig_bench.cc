// Reading, patching and writing back a viewer configuration with a full
// cache list: the work of one cache-view run on its configuration.
#include <benchmark/benchmark.h>

#include "files/Text.h"
#include "files/TextFile.h"
#include "tests/support/TempFolder.h"
#include "viewing/ViewerConfig.h"

namespace {

std::u16string FullConfig() {
  std::u16string text = u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<conf>\r\n  <app>\r\n"
                        u"    <Level>1</Level>\r\n    <CurViewMode>0</CurViewMode>\r\n"
                        u"    <CX>0</CX>\r\n    <CY>0</CY>\r\n  </app>\r\n  <cache>\r\n"
                        u"    <Count>100</Count>\r\n";
  for (int i = 0; i < 100; ++i) {
    std::u16string n = tcv::NumberToText(i);
    text += u"    <Cache" + n + u">0|" + n + u". map|D:\\maps\\map" + n + u".cache</Cache" + n +
            u">\r\n";
  }
  return text + u"  </cache>\r\n</conf>\r\n";
}

void BM_PatchConfigText(benchmark::State& state) {
  const std::u16string original = FullConfig();
  for (auto _ : state) {
    std::u16string text = original;
    tcv::ReadActiveEntry(text);
    tcv::CacheCount count = tcv::ReadCacheCount(text);
    tcv::ReadConfigPosition(text);
    tcv::ActivateCache(text, u"D:\\maps\\map57.cache", count);
    tcv::WriteConfigPosition(text, {11, 2, 79232, 41088});
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_PatchConfigText)->Unit(benchmark::kMicrosecond);

void BM_ReadAndWriteConfigFile(benchmark::State& state) {
  tcv::test::TempFolder folder;
  tcv::Env& env = tcv::SystemEnv();
  std::u16string path = folder.Path(u"tessra.xml");
  tcv::Status status = tcv::WriteTextFile(env, FullConfig(), path);
  if (!status.ok()) state.SkipWithError(status.ToString().c_str());
  for (auto _ : state) {
    std::u16string text;
    status = tcv::ReadTextFile(env, path, &text);
    if (status.ok()) status = tcv::WriteTextFile(env, text, path);
    if (!status.ok()) {
      state.SkipWithError(status.ToString().c_str());
      break;
    }
  }
}
BENCHMARK(BM_ReadAndWriteConfigFile)->Unit(benchmark::kMicrosecond);

}  // namespace
