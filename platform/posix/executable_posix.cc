// The execute bits of a deployed viewer on Linux.
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace tcv {

bool MakeExecutable(const std::u16string& path) {
  std::string native = NativePath(path);
  struct stat st;
  if (path.empty() || stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Whoever may read the file may run it, as with a program installed by hand.
  mode_t mode = st.st_mode & 07777;
  mode |= (mode & 0444) >> 2;
  return chmod(native.c_str(), mode) == 0;
}

}  // namespace tcv
