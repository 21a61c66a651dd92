// Any settings file must open, answer lookups and be written back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "files/SettingsFile.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/settings-fuzz-" + std::to_string(getpid()) + ".ini";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  std::u16string name = tcv::Utf8ToUtf16(path);
  tcv::OpenSettings(name);
  tcv::ReadSettingsString(u"D:\\maps\\a.cache", u"-1,-1,-1,-1");
  tcv::WriteSettingsString(u"D:\\maps\\a.cache", u"3,1,896,1152");
  tcv::CloseSettings();
  return 0;
}
