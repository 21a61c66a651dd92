// GTK is brought up only when a window or a message is actually shown, and
// only once. Part of the desktop module: the loader has already seen a
// display before anything here runs.
#pragma once

namespace tcv {

bool GtkReady();

}  // namespace tcv
