/*
 * Converts paths in a single pass each way, handling separators and escape units itself and
 * leaving the rest to the shared UTF routines. The two loops mirror each other's escapes, so a
 * change to one needs the matching change in the other.
 */
#include "platform/posix/native_path.h"

#include "platform/platform.h"
#include "platform/utf.h"

namespace tcv {
namespace {

constexpr char16_t kEscapeBase = 0xDC80;
// A backslash is an ordinary character in a Linux name; inside the program
// "\" separates levels, so the name's own travels as this lone surrogate.
constexpr char16_t kEscapedBackslash = 0xDC5C;

bool IsEscape(char16_t unit) { return unit >= kEscapeBase && unit <= kEscapeBase + 0x7F; }

// A genuine U+FFFD in a name decodes to the same code as an ill-formed sequence; its three bytes
// tell the two apart.
bool IsEncodedReplacement(const unsigned char* bytes, size_t taken) {
  return taken == 3 && bytes[0] == 0xEF && bytes[1] == 0xBF && bytes[2] == 0xBD;
}

}  // namespace

std::string NativePath(const std::u16string& path) {
  std::string native;
  native.reserve(path.size());
  for (size_t i = 0; i < path.size();) {
    if (path[i] == u'\\') {
      native += '/';
      ++i;
    } else if (path[i] == kEscapedBackslash) {
      native += '\\';
      ++i;
    } else if (IsEscape(path[i])) {
      // Unit 0xDCFF gives 0x7F + 0x80, the byte 0xFF.
      native += static_cast<char>(path[i] - kEscapeBase + 0x80);
      ++i;
    } else {
      char32_t code = 0;
      // Escapes must be caught before this point, as a lone surrogate has no UTF-8 form of its
      // own.
      i += utf::DecodeUtf16(path.data() + i, path.size() - i, &code);
      utf::AppendUtf8(code, native);
    }
  }
  return native;
}

std::u16string PathFromNative(const std::string& native) {
  std::u16string path;
  path.reserve(native.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(native.data());
  for (size_t i = 0; i < native.size();) {
    char32_t code = 0;
    size_t taken = utf::DecodeUtf8(bytes + i, native.size() - i, &code);
    if (bytes[i] == '\\') {
      path += kEscapedBackslash;
    } else if (code == utf::kReplacement && !IsEncodedReplacement(bytes + i, taken)) {
      // Every byte of an ill-formed run travels as itself.
      for (size_t k = 0; k < taken; ++k)
        path += static_cast<char16_t>(kEscapeBase + bytes[i + k] - 0x80);
    } else {
      utf::AppendUtf16(code, path);
    }
    i += taken;
  }
  return path;
}

std::string NativePathUtf8(const std::u16string& path) { return NativePath(path); }

}  // namespace tcv
