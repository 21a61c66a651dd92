// UTF conversions through ICU and MD5 through Nettle.
#include <nettle/md5.h>
#include <unicode/ustring.h>

#include "platform/platform.h"

namespace tcv {

std::u16string Utf8ToUtf16(const std::string& utf8) {
  if (utf8.empty()) return {};
  // A UTF-8 byte never yields more than one UTF-16 unit.
  std::u16string out(utf8.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                       utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD,
                       nullptr, &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
  if (utf16.empty()) return {};
  // One UTF-16 unit never needs more than three UTF-8 bytes.
  std::string out(utf16.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                     utf16.data(), static_cast<int32_t>(utf16.size()), 0xFFFD,
                     nullptr, &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

std::string Md5Hex(const void* data, size_t size) {
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, size, static_cast<const uint8_t*>(data));
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&context, sizeof digest, digest);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

}  // namespace tcv
