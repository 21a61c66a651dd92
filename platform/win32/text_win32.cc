// UTF conversions and MD5 through the system's own services.
#include <windows.h>
#include <bcrypt.h>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace tcv {

std::u16string Utf8ToUtf16(const std::string& utf8) {
  if (utf8.empty()) return {};
  // Without MB_ERR_INVALID_CHARS ill-formed input becomes U+FFFD.
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                   nullptr, 0);
  std::u16string out(static_cast<size_t>(length), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      reinterpret_cast<wchar_t*>(out.data()), length);
  return out;
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
  if (utf16.empty()) return {};
  const wchar_t* wide = reinterpret_cast<const wchar_t*>(utf16.data());
  int size = static_cast<int>(utf16.size());
  int length = WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, size, out.data(), length, nullptr, nullptr);
  return out;
}

std::string NativePathUtf8(const std::u16string& path) { return Utf16ToUtf8(path); }

std::string Md5Hex(const void* data, size_t size) {
  UCHAR digest[16] = {};
  // BCryptHash (Windows 10) is missing from older systems and Wine releases;
  // the hash object calls work everywhere.
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0) == 0) {
    if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
      BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(data)),
                     static_cast<ULONG>(size), 0);
      BCryptFinishHash(hash, digest, sizeof digest, 0);
      BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (UCHAR byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

}  // namespace tcv
