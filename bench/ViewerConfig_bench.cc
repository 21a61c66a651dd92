// Reading, patching and writing back a viewer configuration: the work of one
// cache-view run on its configuration, for the shipped size and for files
// large or malformed enough to show how the cost grows with the text.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <iterator>
#include <string>

#include "files/Text.h"
#include "files/TextFile.h"
#include "tests/support/TempFolder.h"
#include "config/ViewerConfig.h"

namespace {

const char16_t kHead[] =
    u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<conf>\r\n  <app>\r\n"
    u"    <Level>1</Level>\r\n    <CurViewMode>0</CurViewMode>\r\n"
    u"    <CX>0</CX>\r\n    <CY>0</CY>\r\n  </app>\r\n  <cache>\r\n";
const char16_t kTail[] = u"  </cache>\r\n</conf>\r\n";

std::u16string CountLine(int count) {
  return u"    <Count>" + tcv::NumberToText(count) + u"</Count>\r\n";
}

// A configuration in the shipped layout around the given lines of the cache
// list (each line complete with its indentation and line end).
std::u16string ConfigAround(int count, const std::u16string& listLines) {
  return kHead + CountLine(count) + listLines + kTail;
}

std::u16string EntryLine(int number) {
  std::u16string n = tcv::NumberToText(number);
  return u"    <Cache" + n + u">0|" + n + u". map|D:\\maps\\map" + n + u".cache</Cache" + n +
         u">\r\n";
}

std::u16string FullConfig() {
  std::u16string lines;
  for (int i = 0; i < 100; ++i) lines += EntryLine(i);
  return ConfigAround(100, lines);
}

// A well-formed list with entries numbered on until the text holds about
// the given number of characters, built in place: only the text and the
// copy that each run patches take memory.
std::u16string LargeConfig(size_t characters) {
  int count = 0;
  size_t listSize = 0;
  while (listSize < characters) listSize += EntryLine(count++).size();
  std::u16string text = kHead + CountLine(count);
  text.reserve(text.size() + listSize + std::size(kTail));
  for (int i = 0; i < count; ++i) text += EntryLine(i);
  text += kTail;
  return text;
}

// Opening tags of entries that are never closed, as a damaged file may hold.
std::u16string UnclosedTagsConfig(size_t characters) {
  std::u16string lines = EntryLine(0);
  for (int i = 0; lines.size() < characters; ++i)
    lines += u"<Cache" + tcv::NumberToText(i % 100) + u">";
  return ConfigAround(1, lines + u"\r\n");
}

// The five operations of one run, in the order in which the run calls them.
void PatchAsOneRun(benchmark::State& state, const std::u16string& original,
                   const std::u16string& cachePath) {
  for (auto _ : state) {
    std::u16string text = original;
    tcv::ReadActiveEntry(text);
    tcv::CacheCount count = tcv::ReadCacheCount(text);
    tcv::ReadConfigPosition(text);
    tcv::ActivateCache(text, cachePath, count);
    tcv::WriteConfigPosition(text, {11, 2, 79232, 41088});
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(original.size()));
}

void BM_PatchConfigText(benchmark::State& state) {
  PatchAsOneRun(state, FullConfig(), u"D:\\maps\\map57.cache");
}
BENCHMARK(BM_PatchConfigText)->Unit(benchmark::kMicrosecond);

// Argument: the list's size in MiB. The requested cache is not listed, so
// every entry is looked at before entry 99 gives way.
void BM_PatchLargeConfig(benchmark::State& state) {
  PatchAsOneRun(state, LargeConfig(static_cast<size_t>(state.range(0)) << 20),
                u"D:\\maps\\other.cache");
}
BENCHMARK(BM_PatchLargeConfig)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

// Argument: the size of the unclosed tags in KiB.
void BM_PatchUnclosedCacheTags(benchmark::State& state) {
  PatchAsOneRun(state, UnclosedTagsConfig(static_cast<size_t>(state.range(0)) << 10),
                u"D:\\maps\\other.cache");
}
BENCHMARK(BM_PatchUnclosedCacheTags)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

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
