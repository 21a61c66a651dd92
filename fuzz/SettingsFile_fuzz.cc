// Any settings text must be written in the file's form, and what was
// written once must read back as the same text; a write must read back
// before and after the text is written; the text is appended to only when
// writing it anew would give the bytes it has.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "files/SettingsText.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  tcv::SettingsText text(bytes);
  std::string once = text.Formatted();
  if (!InTheFilesForm(once)) std::abort();
  if (tcv::SettingsText(once).Formatted() != once) std::abort();
  if (text.AppendedLines() && once != bytes) std::abort();
  tcv::SettingsText again(once);
  if (once.find('[') == std::string::npos && !again.AppendedLines()) std::abort();

  text.Write("fuzz key", "value");
  if (text.Find("FUZZ KEY") != std::optional<std::string_view>("value")) std::abort();
  tcv::SettingsText written(text.Formatted());
  if (written.Find("fuzz key") != std::optional<std::string_view>("value")) std::abort();
  return 0;
}
