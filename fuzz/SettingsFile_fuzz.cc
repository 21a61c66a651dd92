// Any settings file must be read and written back in the file's form, and
// what was written once must read back as the same items.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "files/SettingsEdits.h"
#include "files/SettingsFile.h"

namespace {

// Mark, CR LF, then every item on a line of its own ended by CR LF.
bool InTheFilesForm(const std::string& bytes) {
  const std::string head = "\xEF\xBB\xBF\r\n";
  if (bytes.compare(0, head.size(), head) != 0) return false;
  for (size_t at = head.size(); at < bytes.size();) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos || end == at) return false;
    if (bytes.find_first_of("\r\n", at) != end) return false;
    at = end + 2;
  }
  return true;
}

// A file is taken as in the written form, and then edited instead of
// rebuilt from its items, exactly when rebuilding would not change it.
bool TakenAsWritten(const std::string& bytes) {
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") != 0) return false;
  size_t sectionStart = 0;
  std::vector<tcv::WrittenEntry> entries;
  return tcv::ScanWrittenForm(std::string_view(bytes).substr(3), {"k"}, &sectionStart, &entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string once = tcv::SettingsFile::Normalise(bytes);
  if (!InTheFilesForm(once)) std::abort();
  if (tcv::SettingsFile::Normalise(once) != once) std::abort();
  if (TakenAsWritten(bytes) != (once == bytes)) std::abort();
  if (!TakenAsWritten(once)) std::abort();
  return 0;
}
