// An archive of any content must unpack only inside its target folder, never
// crash the reader, and every failure must carry its cause.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "package/UnpackArchive.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // In memory where there is /dev/shm: unpacking flushes every folder it
  // made, which on a disk holds each input up for milliseconds.
  static const fs::path base =
      (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
      ("unpack-fuzz-" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "target");
  fs::path archive = base / "package.zip";
  std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                static_cast<std::streamsize>(size));
  tcv::Status failure;
  tcv::UnpackArchive(tcv::SystemEnv(), tcv::Utf8ToUtf16(archive.string()),
                     tcv::Utf8ToUtf16((base / "target").string()), &failure,
                     u"TessraGPS_multi.exe");
  if (!failure.ok() && failure.text().empty()) std::abort();
  // Nothing but the archive and the target folder may stand beside it.
  for (const auto& entry : fs::directory_iterator(base))
    if (entry.path() != archive && entry.path() != base / "target") std::abort();
  return 0;
}
