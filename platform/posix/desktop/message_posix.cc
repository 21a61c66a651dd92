// Message boxes on Linux: a GTK dialog on a display, else standard error, so
// the program stays usable from a terminal and testable without a screen.
#include <cstdio>

#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/posix/desktop/desktop_module.h"
#include "platform/posix/desktop/gtk/message_gtk.h"

namespace tcv {
namespace {

bool ShowDialog(const std::string& title, const std::string& text, bool information) {
  auto show = reinterpret_cast<decltype(&tessra_show_message_box)>(
      DesktopModuleEntry("tessra_show_message_box"));
  return show && show(title.c_str(), text.c_str(), information ? 1 : 0) != 0;
}

}  // namespace

void ShowMessageBox(const std::u16string& title, const std::u16string& text,
                    bool information) {
  std::string title8 = Utf16ToUtf8(title), text8 = Utf16ToUtf8(text);
  if (ShowDialog(title8, text8, information)) return;
  std::fprintf(stderr, "%s\n%s\n", title8.c_str(), text8.c_str());
  std::fflush(stderr);
}

}  // namespace tcv
