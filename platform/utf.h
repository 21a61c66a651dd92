// UTF-8 and UTF-16 conversion that needs no system service, so any
// platform can use it: Linux does, Windows keeps the system's own.
// Ill-formed input becomes U+FFFD the way the Unicode Standard recommends
// ("substitution of maximal subparts", chapter 3): each maximal subpart of an
// ill-formed UTF-8 sequence, and each byte that cannot begin one, becomes one
// U+FFFD, and nothing that follows it is swallowed. A UTF-16 surrogate
// without its partner becomes one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tcv {
namespace utf {

constexpr char32_t kReplacement = 0xFFFD;

// The bytes a sequence that begins with lead takes when it is well formed;
// 0 for bytes that begin none (continuation bytes, C0, C1, F5 to FF).
inline size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The range of the byte after lead. Narrowing it for these four leads is
// what refuses overlong forms (E0, F0), surrogates (ED) and code points
// beyond U+10FFFF (F4) as early as their second byte.
inline bool IsAllowedSecondByte(unsigned char lead, unsigned char byte) {
  switch (lead) {
    case 0xE0: return byte >= 0xA0 && byte <= 0xBF;
    case 0xED: return byte >= 0x80 && byte <= 0x9F;
    case 0xF0: return byte >= 0x90 && byte <= 0xBF;
    case 0xF4: return byte >= 0x80 && byte <= 0x8F;
    default: return byte >= 0x80 && byte <= 0xBF;
  }
}

// Decodes the sequence at bytes[0], of which size bytes are left, into
// *code. Returns the bytes taken: the whole sequence when it is well formed,
// otherwise its maximal subpart (at least one byte) with *code = U+FFFD.
inline size_t DecodeUtf8(const unsigned char* bytes, size_t size, char32_t* code) {
  size_t length = Utf8SequenceLength(bytes[0]);
  if (length <= 1) {
    *code = length == 1 ? bytes[0] : kReplacement;
    return 1;
  }
  char32_t value = bytes[0] & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    bool allowed = i < size && (i == 1 ? IsAllowedSecondByte(bytes[0], bytes[i])
                                       : (bytes[i] & 0xC0) == 0x80);
    if (!allowed) {
      *code = kReplacement;
      return i;
    }
    value = (value << 6) | (bytes[i] & 0x3F);
  }
  *code = value;
  return length;
}

inline bool IsSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

// The code point as one unit, or above U+FFFF as a surrogate pair, into
// units; returns how many units it took.
inline size_t EncodeUtf16(char32_t code, char16_t units[2]) {
  if (code < 0x10000) {
    units[0] = static_cast<char16_t>(code);
    return 1;
  }
  code -= 0x10000;
  units[0] = static_cast<char16_t>(0xD800 + (code >> 10));
  units[1] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  return 2;
}

inline void AppendUtf16(char32_t code, std::u16string& out) {
  char16_t units[2];
  out.append(units, EncodeUtf16(code, units));
}

inline void AppendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Each byte as the character of the same number (ISO 8859-1), in UTF-8.
inline std::string Latin1AsUtf8(std::string_view bytes) {
  std::string utf8;
  utf8.reserve(bytes.size());
  for (unsigned char c : bytes) AppendUtf8(c, utf8);
  return utf8;
}

inline bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes the character at units[0], of which size units are left, into
// *code. Returns the units taken: 2 for a surrogate pair, otherwise 1, with
// *code = U+FFFD for a surrogate without its partner.
inline size_t DecodeUtf16(const char16_t* units, size_t size, char32_t* code) {
  char16_t first = units[0];
  if (IsHighSurrogate(first) && size > 1 && IsLowSurrogate(units[1])) {
    *code = 0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(units[1]) - 0xDC00);
    return 2;
  }
  *code = IsHighSurrogate(first) || IsLowSurrogate(first) ? kReplacement : first;
  return 1;
}

inline std::u16string Utf8ToUtf16(const std::string& utf8) {
  std::u16string out;
  out.reserve(utf8.size());  // a byte never yields more than one unit
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  char32_t code = 0;
  for (size_t i = 0; i < utf8.size();) {
    i += DecodeUtf8(bytes + i, utf8.size() - i, &code);
    AppendUtf16(code, out);
  }
  return out;
}

inline std::string Utf16ToUtf8(const std::u16string& utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);  // a unit never needs more than three bytes
  char32_t code = 0;
  for (size_t i = 0; i < utf16.size();) {
    i += DecodeUtf16(utf16.data() + i, utf16.size() - i, &code);
    AppendUtf8(code, out);
  }
  return out;
}

}  // namespace utf
}  // namespace tcv
