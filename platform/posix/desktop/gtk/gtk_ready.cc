/*
 * Tries to start GTK once and keeps the answer, failure included.
 */
#include "platform/posix/desktop/gtk/gtk_ready.h"

#include <gtk/gtk.h>

namespace tcv {

bool GtkReady() {
  static const bool ready = gtk_init_check(nullptr, nullptr);
  return ready;
}

}  // namespace tcv
