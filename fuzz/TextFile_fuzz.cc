// Any bytes must read as text, and a file of well-formed UTF-8 without zero
// bytes must be written back unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "files/TextFile.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/text-fuzz-" + std::to_string(getpid()) + ".xml";
  std::string bytes(reinterpret_cast<const char*>(data), size);
  { std::ofstream(path, std::ios::binary) << bytes; }
  std::u16string name = tcv::Utf8ToUtf16(path);
  std::u16string text = tcv::ReadTextFile(name);
  bool wellFormed = bytes.find('\0') == std::string::npos &&
                    tcv::Utf16ToUtf8(tcv::Utf8ToUtf16(bytes)) == bytes;
  if (!wellFormed) return 0;
  tcv::WriteTextFile(text, name);
  std::ifstream in(path, std::ios::binary);
  std::stringstream back;
  back << in.rdbuf();
  if (back.str() != bytes) std::abort();
  return 0;
}
