// An archive of any content must unpack only inside its target folder, never
// crash the reader, and every failure must carry its cause.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "package/UnpackArchive.h"
#include "tests/support/MemoryEnv.h"

namespace {

const std::u16string kArchive = u"C:\\package.zip";
const std::u16string kTarget = u"C:\\target";

// The target folder itself, or a name inside it.
bool InsideTarget(const std::u16string& path) {
  return path.compare(0, kTarget.size(), kTarget) == 0 &&
         (path.size() == kTarget.size() || path[kTarget.size()] == u'\\');
}

}  // namespace

// In memory: unpacking flushes what it wrote, which on a disk holds each
// input up for milliseconds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tcv::test::MemoryEnv env;
  if (!env.PutFile(kArchive, std::string(reinterpret_cast<const char*>(data), size)).ok() ||
      !env.CreateOneFolder(kTarget).ok())
    std::abort();
  tcv::Status failure;
  tcv::UnpackArchive(env, kArchive, kTarget, &failure, u"TessraGPS_multi.exe");
  if (!failure.ok() && failure.text().empty()) std::abort();
  // The memory file system holds paths as Windows resolves them, so a name
  // that climbs out shows here whatever its spelling.
  for (const std::u16string& path : env.Paths())
    if (path != kArchive && !InsideTarget(path)) std::abort();
  return 0;
}
