// Any bytes must decode as text, and well-formed UTF-8 without zero bytes
// must come back unchanged when the text is written out again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/TextFile.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::u16string text = tcv::DecodeText(bytes);
  bool wellFormed = bytes.find('\0') == std::string::npos &&
                    tcv::Utf16ToUtf8(tcv::Utf8ToUtf16(bytes)) == bytes;
  if (!wellFormed) return 0;
  // What WriteTextFile puts into the file.
  if (tcv::Utf16ToUtf8(text) != bytes) std::abort();
  return 0;
}
