/*
 * Starts GTK at most once, and only when the environment names a display.
 */
#include "platform/posix/desktop/gtk_ready.h"

#include <gtk/gtk.h>

#include <cstdlib>

namespace tcv {
namespace {

bool HaveDisplay() {
  const char* x = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

}  // namespace

bool GtkReady() {
  // -1 means not tried yet; a failure is stored as 0 and not retried.
  static int ready = -1;
  if (ready < 0) ready = HaveDisplay() && gtk_init_check(nullptr, nullptr) ? 1 : 0;
  return ready == 1;
}

}  // namespace tcv
