// Windows starts any file with an executable image; there is no mode to set.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace tcv {

bool MakeExecutable(const std::u16string& path) {
  if (path.empty()) return false;
  DWORD attributes = GetFileAttributesW(Wide(path));
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace tcv
