#include "files/TextFile.h"

#include <random>

#include "files/Text.h"
#include "platform/platform.h"

namespace tcv {
namespace {

std::string ReadAllBytes(File& file) {
  std::string bytes;
  int64_t size = file.Size();
  if (size > 0) bytes.reserve(static_cast<size_t>(size));
  char buffer[65536];
  for (int64_t n; (n = file.Read(buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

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

std::u16string TemporaryNameBeside(const std::u16string& path) {
  static std::mt19937_64 random{std::random_device{}()};
  std::u16string stamp = NumberToText(static_cast<int64_t>(random() >> 1));
  return FolderPart(path) + u"~" + FileNamePart(path) + u"." + stamp + u".tmp";
}

bool WriteWhole(const std::u16string& path, const std::string& bytes) {
  auto file = OpenFile(path, kAccessWrite, FileCreation::kCreateNew, kShareNone);
  if (!file) return false;
  bool written = bytes.empty() ||
                 file->Write(bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
  return file->Flush() && written;
}

}  // namespace

std::u16string ReadTextFile(const std::u16string& path) {
  auto file = OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead);
  if (!file) return {};
  return Utf8ToUtf16(CollectCharacters(ReadAllBytes(*file)));
}

bool WriteTextFile(const std::u16string& text, const std::u16string& path) {
  return ReplaceFileContent(path, Utf16ToUtf8(text));
}

bool ReplaceFileContent(const std::u16string& path, const std::string& bytes) {
  std::u16string temporary = TemporaryNameBeside(path);
  if (WriteWhole(temporary, bytes) && ReplaceFileWith(temporary, path)) return true;
  DeleteFileAt(temporary);
  return false;
}

}  // namespace tcv
