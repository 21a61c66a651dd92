// No Linux twin: there the icon is installed beside the program.
// The program's icon, the executable's first icon group: Explorer shows the
// first one, and the program's windows carry the same. The resource script
// includes this file for the number.
#pragma once

#define TESSRA_PROGRAM_ICON_ID 1

#ifndef RC_INVOKED
#include <windows.h>

namespace tcv {

// The program's big and small icon at the sizes the system uses at dpi
// pixels per inch; the system's application icon where the executable has
// none. Windows given them must be gone before the icons are.
class ProgramIcons {
 public:
  explicit ProgramIcons(UINT dpi);
  ProgramIcons(const ProgramIcons&) = delete;
  ProgramIcons& operator=(const ProgramIcons&) = delete;
  ~ProgramIcons();

  HICON bigIcon() const { return big_; }
  HICON smallIcon() const { return small_; }

  // Gives window these icons for its caption, the task bar and Alt+Tab.
  void GiveTo(HWND window) const;

 private:
  HICON big_ = nullptr;
  HICON small_ = nullptr;
};

}  // namespace tcv
#endif
