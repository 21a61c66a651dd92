// No Linux twin: Linux takes UTF-8 (native_path.h does that side).
// UTF-16 strings as the wide strings of the Windows API: on Windows both
// are 16-bit units, so the conversion is only a cast.
#pragma once

#include <string>

namespace tcv {

inline const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

inline std::u16string FromWide(const wchar_t* text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

inline std::u16string FromWide(const wchar_t* text, size_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

}  // namespace tcv
