// The process's start, the executable and its command line.
#include <windows.h>
#include <shellapi.h>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace tcv {

// Libraries that the program loads by name come from the system's folder
// only: the program's folder and the current one may be another account's.
void PrepareProcess() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

std::u16string ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return FromWide(buffer.c_str(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::u16string CurrentFolder() {
  DWORD needed = GetCurrentDirectoryW(0, nullptr);
  std::wstring buffer(needed, L'\0');
  DWORD length = GetCurrentDirectoryW(needed, buffer.data());
  if (length == 0 || length >= needed) return {};
  std::u16string folder = FromWide(buffer.c_str(), length);
  // A drive's root keeps its separator, as the system gives it.
  if (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  return folder;
}

std::vector<std::u16string> CommandLineArguments(int, char**) {
  // The process's own command line, split by the system's rules: blanks
  // separate, double quotes group and are removed.
  std::vector<std::u16string> arguments;
  int count = 0;
  LPWSTR* parts = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!parts) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(FromWide(parts[i]));
  LocalFree(parts);
  return arguments;
}

}  // namespace tcv
