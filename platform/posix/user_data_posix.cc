// The user's own data folder on Linux, as the XDG base directories name it.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace tcv {
namespace {

// $HOME, or the account's home when the environment does not say.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  struct passwd* account = getpwuid(getuid());
  return account && account->pw_dir && account->pw_dir[0] == '/' ? account->pw_dir : "";
}

}  // namespace

std::u16string UserDataFolder() {
  // Only an absolute $XDG_DATA_HOME names a folder; a relative one is
  // ignored, as desktops ignore it.
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data && data[0] == '/') {
    base = data;
  } else {
    std::string home = HomeFolder();
    if (home.empty()) return {};
    base = home + "/.local/share";
  }
  if (base.back() != '/') base += '/';
  return PathFromNative(base) + kUserDataFolderName + u"\\";
}

}  // namespace tcv
