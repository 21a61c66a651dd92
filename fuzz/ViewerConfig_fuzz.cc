// Any configuration text, however broken, must be read and patched without
// reading outside the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "config/ViewerConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text = tcv::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  tcv::ReadActiveEntry(text);
  tcv::CacheCount count = tcv::ReadCacheCount(text);
  tcv::ReadConfigPosition(text);
  tcv::ActivateCache(text, u"D:\\maps\\a.cache", count);
  tcv::WriteConfigPosition(text, {3, 1, 896, 1152});
  return 0;
}
