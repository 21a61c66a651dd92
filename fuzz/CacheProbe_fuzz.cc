// Any bytes in a cache's place must be probed without a crash: damaged
// headers, pages and schemas come back as "no first tile" with a reason. The
// file lies in /dev/shm, which is memory, so a campaign is not held up by the
// disk.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "cache/CacheProbe.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/dev/shm/tcv-probe-" + std::to_string(getpid()) + ".cache";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  tcv::ProbeResult result = tcv::CacheProbe(tcv::SystemEnv(), tcv::Utf8ToUtf16(path), true, 0);
  // A record read is a record of the tiles table; nothing is made up.
  if (result.Found && !result.ErrorText.empty()) __builtin_trap();
  return 0;
}
