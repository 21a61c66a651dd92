/*
 * Loads the program's icon in the big and small sizes for one dpi, hands both to windows by
 * message and destroys them when their owner goes.
 */
#include "platform/win32/program_icon.h"

#include "platform/win32/dpi_win32.h"

namespace tcv {
namespace {

// Always an icon of the caller's own, so that every one is destroyed alike.
HICON LoadProgramIcon(int size) {
  HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                             MAKEINTRESOURCEW(TESSRA_PROGRAM_ICON_ID),
                                             IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
  if (icon) return icon;
  // LoadIconW gives a shared icon that must not be destroyed, so the destructor needs a copy.
  return CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
}

}  // namespace

ProgramIcons::ProgramIcons(UINT dpi)
    : big_(LoadProgramIcon(SystemMetricForDpi(SM_CXICON, dpi))),
      small_(LoadProgramIcon(SystemMetricForDpi(SM_CXSMICON, dpi))) {}

ProgramIcons::~ProgramIcons() {
  // Null when neither the loading nor the copying succeeded.
  if (big_) DestroyIcon(big_);
  if (small_) DestroyIcon(small_);
}

void ProgramIcons::GiveTo(HWND window) const {
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_));
}

}  // namespace tcv
