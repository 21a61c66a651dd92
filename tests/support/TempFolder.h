// A real temporary folder for a test, removed with everything in it when the
// test ends, and small byte-level file helpers.
#pragma once

#include <string>

namespace tcv::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder with a final separator.
  const std::u16string& Path() const { return path_; }
  // The folder followed by name.
  std::u16string Path(const std::u16string& name) const { return path_ + name; }
  // The same as narrow UTF-8, for std::filesystem and SQLite.
  std::string Utf8(const std::u16string& name = u"") const;

 private:
  std::u16string path_;
};

// The system's separator, "\" on Windows and "/" on Linux.
char16_t Separator();

// A path in the program's "\" form with the system's separator, for
// std::filesystem and the helpers below.
std::u16string SystemPath(std::u16string path);

std::string ReadBytes(const std::u16string& path);
// The MD5 digest of a file's bytes, to compare folders without keeping
// their files; the failure's text when the digest cannot be computed.
std::string FileDigest(const std::u16string& path);
void WriteBytes(const std::u16string& path, const std::string& bytes);
bool Exists(const std::u16string& path);

}  // namespace tcv::test
