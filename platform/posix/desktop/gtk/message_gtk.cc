/*
 * Shows one message and blocks until the user closes it.
 */
#include "platform/posix/desktop/gtk/message_gtk.h"

#include <gtk/gtk.h>

#include "platform/posix/desktop/gtk/gtk_ready.h"

extern "C" int tessra_show_message_box(const char* title, const char* text,
                                       int information) {
  if (!tcv::GtkReady()) return 0;
  // The text goes through "%s" so that a percent sign in it is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(
      nullptr, GTK_DIALOG_MODAL, information ? GTK_MESSAGE_INFO : GTK_MESSAGE_OTHER,
      GTK_BUTTONS_OK, "%s", text);
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  // No main loop runs after this, so the pending events are handled here to take the dialog off
  // the screen.
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
  return 1;
}
