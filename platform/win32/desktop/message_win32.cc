// Message boxes on Windows: the system's own, owned by the front window.
#include <windows.h>

#include "platform/desktop.h"
#include "platform/win32/wide.h"

namespace tcv {

void ShowMessageBox(const std::u16string& title, const std::u16string& text,
                    bool information) {
  UINT style = MB_OK | (information ? MB_ICONINFORMATION : 0);
  MessageBoxW(GetForegroundWindow(), Wide(text), Wide(title), style);
}

}  // namespace tcv
