// The look at the viewer that every launch makes before anything else: the
// first 4 KiB of its package member (what a runner is chosen by), read through the package's directory,
// for the embedded package and for a package of a real distribution's
// member count with the viewer behind every other member.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "package/MemberHead.h"
#include "platform/platform.h"
#include "tests/package/ZipMaker.h"
#include "slots/ViewerRunner.h"

namespace {

void BM_PackagedViewerRunner(benchmark::State& state) {
  for (auto _ : state) {
    std::string head;
    std::unique_ptr<tcv::ProgramRunner> runner;
    benchmark::DoNotOptimize(tcv::ReadPackagedViewerHead(&head).ok() &&
                             tcv::SystemEnv().RunnerFor(head, &runner).ok());
  }
}
BENCHMARK(BM_PackagedViewerRunner);

// state.range(0) members of 4 KiB each, then an 8 MiB viewer.
void BM_MemberHeadBehindOthers(benchmark::State& state) {
  std::vector<tcv::test::ZipMember> members;
  for (int64_t i = 0; i < state.range(0); ++i)
    members.push_back({"Data/map" + std::to_string(i) + ".gpx", std::string(4096, 'a' + i % 26)});
  std::string viewer = "MZ";
  for (size_t i = 0; viewer.size() < (8u << 20); ++i) viewer += static_cast<char>(i * 7919 >> 5);
  members.push_back({"TessraGPS_multi.exe", viewer});
  std::string zip = tcv::test::MakeZip(members);
  for (auto _ : state) {
    std::string head;
    benchmark::DoNotOptimize(tcv::ReadMemberHead(reinterpret_cast<const unsigned char*>(zip.data()),
                                                 zip.size(), u"TessraGPS_multi.exe",
                                                 tcv::kProgramHeadSize, &head)
                                 .ok());
  }
}
BENCHMARK(BM_MemberHeadBehindOthers)->Arg(10)->Arg(1000);

}  // namespace
