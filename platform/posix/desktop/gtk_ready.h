// GTK is brought up only when a window or a message is actually shown, and
// only once; without a display the program stays a terminal program.
#pragma once

namespace tcv {

bool GtkReady();

}  // namespace tcv
