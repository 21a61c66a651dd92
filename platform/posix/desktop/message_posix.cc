// Message boxes on Linux: a GTK dialog on a display, else standard error, so
// the program stays usable from a terminal and testable without a screen.
#include <gtk/gtk.h>

#include <cstdio>

#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/posix/desktop/gtk_ready.h"

namespace tcv {
namespace {

void ShowDialog(const std::string& title, const std::string& text, bool information) {
  GtkWidget* dialog = gtk_message_dialog_new(
      nullptr, GTK_DIALOG_MODAL, information ? GTK_MESSAGE_INFO : GTK_MESSAGE_OTHER,
      GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace

void ShowMessageBox(const std::u16string& title, const std::u16string& text,
                    bool information) {
  std::string title8 = Utf16ToUtf8(title), text8 = Utf16ToUtf8(text);
  if (GtkReady()) {
    ShowDialog(title8, text8, information);
    return;
  }
  std::fprintf(stderr, "%s\n%s\n", title8.c_str(), text8.c_str());
  std::fflush(stderr);
}

}  // namespace tcv
