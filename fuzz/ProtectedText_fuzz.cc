// Stored text blocks of any content must restore to some text or to the
// empty string, never reading past either block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "about/ProtectedText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  // Separate copies, so that the sanitizer sees the end of each block.
  std::vector<unsigned char> header(data, data + 8);
  std::vector<unsigned char> body(data + 8, data + size);
  static const unsigned char kKey[100] = {1, 2, 3, 0, 5};
  tcv::ByteBlock key{kKey, sizeof kKey};
  for (auto kind : {tcv::TextBodyKind::kPlain, tcv::TextBodyKind::kCompressed}) {
    tcv::ProtectedText text{{header.data(), header.size()}, {body.data(), body.size()}, kind};
    tcv::RestoreText(text, key, 0x3A7);
  }
  return 0;
}
