// Any bytes as the viewer package: the deployment writes only inside its
// folder and either fails with its cause or leaves a folder whose record
// names only files that hold what it says; deployed again, it changes
// nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "package/Deployment.h"
#include "package/PackageRecord.h"
#include "tests/support/MemoryEnv.h"

namespace {

const std::u16string kTarget = u"C:\\slot\\";
const std::u16string kProgram = u"TessraGPS_multi.exe";

// The target folder itself, or a name inside it.
bool InsideTarget(const std::u16string& path) {
  std::u16string folder = kTarget.substr(0, kTarget.size() - 1);
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == u'\\');
}

void CheckRecordHolds(tcv::Env& env) {
  tcv::PackageRecord record;
  if (!tcv::ReadPackageRecord(env, kTarget, &record).ok()) std::abort();
  for (const tcv::RecordedMember& member : record.Members) {
    bool same = false;
    if (!tcv::FileIsMember(env, kTarget + member.Name, member, &same).ok() || !same) std::abort();
  }
}

}  // namespace

// In memory: a deployment flushes what it wrote, which on a disk holds each
// input up for milliseconds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tcv::test::MemoryEnv env;
  if (!env.CreateOneFolder(u"C:\\slot").ok()) std::abort();
  tcv::PackageBytes package{data, size};
  bool wrote = false;
  tcv::Status status = tcv::DeployPackage(env, kTarget, package, kProgram, &wrote);
  if (!status.ok() && status.text().empty()) std::abort();
  // The memory file system holds paths as Windows resolves them, so a name
  // that climbs out shows here whatever its spelling.
  for (const std::u16string& path : env.Paths())
    if (!InsideTarget(path)) std::abort();
  if (!status.ok()) return 0;
  CheckRecordHolds(env);
  status = tcv::DeployPackage(env, kTarget, package, kProgram, &wrote);
  if (!status.ok() || wrote) std::abort();
  return 0;
}
