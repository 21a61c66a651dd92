#include "files/TextFile.h"

#include "files/WholeFile.h"
#include "platform/platform.h"

namespace tcv {
namespace {

size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;  // a lone continuation byte, or F8 to FF
}

// Takes the bytes character by character as the viewer's files have always
// been read: up to a zero byte, stray bytes as "?", and a sequence cut short
// by the end of the data dropped. Ill-formed sequences that remain become
// U+FFFD in the conversion.
std::string CollectCharacters(const std::string& bytes) {
  std::string collected;
  size_t end = bytes.find('\0');
  if (end == std::string::npos) end = bytes.size();
  for (size_t i = 0; i < end;) {
    size_t length = SequenceLength(static_cast<unsigned char>(bytes[i]));
    if (length == 0) {
      collected += '?';
      ++i;
      continue;
    }
    if (i + length > end) break;
    collected.append(bytes, i, length);
    i += length;
  }
  return collected;
}

}  // namespace

std::u16string DecodeText(const std::string& bytes) {
  return Utf8ToUtf16(CollectCharacters(bytes));
}

Status ReadTextFile(Env& env, const std::u16string& path, std::u16string* text) {
  text->clear();
  std::string bytes;
  Status status = ReadWholeFile(env, path, &bytes);
  if (status.ok()) *text = DecodeText(bytes);
  return status;
}

Status WriteTextFile(Env& env, const std::u16string& text, const std::u16string& path) {
  return ReplaceFileContent(env, path, Utf16ToUtf8(text));
}

}  // namespace tcv
