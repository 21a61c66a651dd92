// Any bytes read as UTF-8 must give what the definition of maximal subparts
// gives, and well-formed UTF-8 back; well-formed input must come back
// unchanged. The same bytes read as UTF-16 units must give well-formed UTF-8
// that reads back as those units with each lone surrogate replaced.
//
// The expectations are worked out from the definitions (bit patterns,
// shortest form, scalar values), not from the range table the conversion
// itself uses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace {

// The sequence length a lead byte's bit pattern announces; 0 for none.
size_t AnnouncedLength(unsigned char byte) {
  if (byte < 0x80) return 1;
  if ((byte & 0xE0) == 0xC0) return 2;
  if ((byte & 0xF0) == 0xE0) return 3;
  if ((byte & 0xF8) == 0xF0) return 4;
  return 0;
}

// Whether the n bytes at s are one character: a lead, its continuation
// bytes, the shortest form of a scalar value.
bool IsCharacter(const unsigned char* s, size_t n, char32_t* code) {
  if (n == 0 || AnnouncedLength(s[0]) != n) return false;
  char32_t value = n == 1 ? s[0] : s[0] & (0xFF >> (n + 1));
  for (size_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return false;
    value = value << 6 | (s[i] & 0x3F);
  }
  static const char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kShortest[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return false;
  *code = value;
  return true;
}

// Whether the k bytes at s begin some character. Only the byte after the
// lead is ever narrowed, and each narrowed range holds 80 or BF, so filling
// up with either of them finds a character when there is one.
bool BeginsCharacter(const unsigned char* s, size_t k) {
  size_t n = AnnouncedLength(s[0]);
  if (n == 0 || k > n) return false;
  for (unsigned char fill : {0x80, 0xBF}) {
    unsigned char whole[4] = {fill, fill, fill, fill};
    std::copy(s, s + k, whole);
    char32_t code;
    if (IsCharacter(whole, n, &code)) return true;
  }
  return false;
}

void AppendUnits(char32_t code, std::u16string& out) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    out += static_cast<char16_t>(0xD800 | ((code - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 | ((code - 0x10000) & 0x3FF));
  }
}

std::u16string ExpectedUnits(const std::string& bytes) {
  std::u16string out;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char* s = data + i;
    size_t left = bytes.size() - i;
    size_t announced = AnnouncedLength(s[0]);
    char32_t code;
    if (announced != 0 && announced <= left && IsCharacter(s, announced, &code)) {
      AppendUnits(code, out);
      i += announced;
      continue;
    }
    size_t subpart = std::min(std::max<size_t>(announced, 1), left);
    while (subpart > 1 && !BeginsCharacter(s, subpart)) --subpart;
    out += u'\uFFFD';
    i += subpart;
  }
  return out;
}

bool IsWellFormedUtf8(const std::string& bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0; i < bytes.size();) {
    size_t n = AnnouncedLength(data[i]);
    char32_t code;
    if (n == 0 || n > bytes.size() - i || !IsCharacter(data + i, n, &code)) return false;
    i += n;
  }
  return true;
}

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::u16string WithoutLoneSurrogates(const std::u16string& units) {
  std::u16string out = units;
  for (size_t i = 0; i < out.size(); ++i) {
    if (IsHigh(out[i]) && i + 1 < out.size() && IsLow(out[i + 1])) {
      ++i;
    } else if (IsHigh(out[i]) || IsLow(out[i])) {
      out[i] = u'\uFFFD';
    }
  }
  return out;
}

void CheckBytes(const std::string& bytes) {
  std::u16string units = tcv::Utf8ToUtf16(bytes);
  if (units != ExpectedUnits(bytes)) std::abort();
  std::string back = tcv::Utf16ToUtf8(units);
  if (!IsWellFormedUtf8(back)) std::abort();
  if (IsWellFormedUtf8(bytes) && back != bytes) std::abort();
}

void CheckUnits(const std::u16string& units) {
  std::string utf8 = tcv::Utf16ToUtf8(units);
  if (!IsWellFormedUtf8(utf8)) std::abort();
  if (tcv::Utf8ToUtf16(utf8) != WithoutLoneSurrogates(units)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckBytes(std::string(reinterpret_cast<const char*>(data), size));
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2)
    units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  CheckUnits(units);
  return 0;
}
