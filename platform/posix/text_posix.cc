// UTF conversions through the shared code and MD5 through Nettle.
#include <nettle/md5.h>

#include "platform/platform.h"
#include "platform/utf.h"

namespace tcv {

std::u16string Utf8ToUtf16(const std::string& utf8) { return utf::Utf8ToUtf16(utf8); }

std::string Utf16ToUtf8(const std::u16string& utf16) { return utf::Utf16ToUtf8(utf16); }

// Hashes the buffer in one update; Nettle takes the length before the pointer and reports no
// failure, so the status is always Ok.
Status Md5Hex(const void* data, size_t size, std::string* hex) {
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, size, static_cast<const uint8_t*>(data));
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&context, sizeof digest, digest);
  static const char kHex[] = "0123456789abcdef";
  hex->clear();
  // High nibble first: 0x0A becomes "0a", giving 32 lowercase digits in all.
  for (uint8_t byte : digest) {
    *hex += kHex[byte >> 4];
    *hex += kHex[byte & 15];
  }
  return Status::Ok();
}

}  // namespace tcv
