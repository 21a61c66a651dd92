// Message boxes on Windows: the system's own, owned by the front window. The
// box keeps the system's body icon for its kind of message; its caption and
// task bar button show the program's icon, given to it as it first becomes
// active.
#include <windows.h>

#include <memory>

#include "platform/desktop.h"
#include "platform/win32/dpi_win32.h"
#include "platform/win32/program_icon.h"
#include "platform/win32/wide.h"

namespace tcv {
namespace {

// The box this thread is showing; its icons live until the box is gone.
struct ShownBox {
  std::unique_ptr<ProgramIcons> icons;
};

thread_local ShownBox* t_shownBox = nullptr;

bool IsDialog(HWND window) {
  wchar_t name[8] = {};
  GetClassNameW(window, name, 8);
  return lstrcmpW(name, L"#32770") == 0;
}

LRESULT CALLBACK GiveBoxTheProgramIcon(int code, WPARAM wParam, LPARAM lParam) {
  HWND window = reinterpret_cast<HWND>(wParam);
  if (code == HCBT_ACTIVATE && t_shownBox && !t_shownBox->icons && IsDialog(window)) {
    t_shownBox->icons = std::make_unique<ProgramIcons>(WindowDpi(window));
    t_shownBox->icons->GiveTo(window);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void ShowMessageBox(const std::u16string& title, const std::u16string& text,
                    bool information) {
  UINT style = MB_OK | (information ? MB_ICONINFORMATION : 0);
  ShownBox box;
  ShownBox* outer = t_shownBox;
  t_shownBox = &box;
  HHOOK hook = SetWindowsHookExW(WH_CBT, GiveBoxTheProgramIcon, nullptr, GetCurrentThreadId());
  MessageBoxW(GetForegroundWindow(), Wide(text), Wide(title), style);
  if (hook) UnhookWindowsHookEx(hook);
  t_shownBox = outer;
}

}  // namespace tcv
