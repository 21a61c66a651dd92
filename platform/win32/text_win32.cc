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

namespace {

// BCrypt answers in NTSTATUS; the log and the error kinds speak the
// system's error codes. The conversion is ntdll's, looked up rather than
// linked, as the import library is not among the toolchain's defaults.
long ErrorCodeOf(NTSTATUS status) {
  using Convert = ULONG(WINAPI*)(NTSTATUS);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto convert = ntdll ? reinterpret_cast<Convert>(reinterpret_cast<void*>(
                             GetProcAddress(ntdll, "RtlNtStatusToDosError")))
                       : nullptr;
  return convert ? static_cast<long>(convert(status)) : static_cast<long>(ERROR_GEN_FAILURE);
}

// MD5 in one pass; the first status that is not success, else 0.
NTSTATUS HashMd5(const void* data, size_t size, UCHAR (&digest)[16]) {
  // BCryptHash (Windows 10) is missing from older systems and Wine releases;
  // the hash object calls work everywhere.
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  NTSTATUS status = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0);
  if (status != 0) return status;
  BCRYPT_HASH_HANDLE hash = nullptr;
  status = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
  if (status == 0) {
    status = BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(data)),
                            static_cast<ULONG>(size), 0);
    if (status == 0) status = BCryptFinishHash(hash, digest, sizeof digest, 0);
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return status;
}

}  // namespace

Status Md5Hex(const void* data, size_t size, std::string* hex) {
  hex->clear();
  UCHAR digest[16] = {};
  NTSTATUS status = HashMd5(data, size, digest);
  if (status != 0) return SystemError("compute digest", u"", ErrorCodeOf(status));
  static const char kHex[] = "0123456789abcdef";
  for (UCHAR byte : digest) {
    *hex += kHex[byte >> 4];
    *hex += kHex[byte & 15];
  }
  return Status::Ok();
}

}  // namespace tcv
