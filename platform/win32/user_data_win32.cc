// The user's own data folder on Windows: the local application data known
// folder, which the environment need not name truly.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace tcv {

std::u16string UserDataFolder() {
  PWSTR path = nullptr;
  std::u16string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path)) &&
      path && path[0]) {
    folder = FromWide(path, wcslen(path));
    if (folder.back() != u'\\') folder += u'\\';
    folder += kUserDataFolderName;
    folder += u'\\';
  }
  CoTaskMemFree(path);
  return folder;
}

}  // namespace tcv
