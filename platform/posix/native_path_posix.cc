#include "platform/posix/native_path.h"

#include "platform/platform.h"

namespace tcv {
namespace {

constexpr char16_t kEscapeBase = 0xDC80;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed sequence at text[i], or 0.
size_t WellFormedLength(const std::string& text, size_t i, char32_t* code) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length;
  char32_t value, lowest;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    unsigned char next = static_cast<unsigned char>(text[i + k]);
    if (!IsContinuation(next)) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

}  // namespace

std::string NativePath(const std::u16string& path) {
  std::string native;
  native.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    char16_t c = path[i];
    if (c == u'\\') {
      native += '/';
    } else if (IsHighSurrogate(c) && i + 1 < path.size() && IsLowSurrogate(path[i + 1])) {
      AppendUtf8(native, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                             (path[i + 1] - 0xDC00));
      ++i;
    } else if (c >= kEscapeBase && c <= kEscapeBase + 0x7F) {
      native += static_cast<char>(c - kEscapeBase + 0x80);
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      AppendUtf8(native, 0xFFFD);
    } else {
      AppendUtf8(native, c);
    }
  }
  return native;
}

std::u16string PathFromNative(const std::string& native) {
  std::u16string path;
  path.reserve(native.size());
  for (size_t i = 0; i < native.size();) {
    char32_t code = 0;
    size_t length = WellFormedLength(native, i, &code);
    if (length == 0) {
      path += static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(native[i]) - 0x80);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      path += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      path += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      path += static_cast<char16_t>(code);
    }
    i += length;
  }
  return path;
}

std::string NativePathUtf8(const std::u16string& path) { return NativePath(path); }

}  // namespace tcv
