// Windows test programs under Wine are given paths from the Linux side:
// Unix paths, which Wine shows as drive Z with backslashes.
#pragma once

#include <windows.h>

#include <string>

namespace tcv::test {

inline std::wstring WindowsArgumentPath(const char* path) {
  std::wstring out;
  int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
  out.resize(n > 0 ? n - 1 : 0);
  MultiByteToWideChar(CP_UTF8, 0, path, -1, out.data(), n);
  if (!out.empty() && out[0] == L'/') {
    for (wchar_t& c : out) {
      if (c == L'/') c = L'\\';
    }
    out = L"Z:" + out;
  }
  return out;
}

}  // namespace tcv::test
