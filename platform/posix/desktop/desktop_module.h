// GTK and everything it pulls in live in a module of their own (the files of
// gtk/ and the About window's GTK backend), carried inside the executable and
// loaded at the first window or message box. A run that shows nothing, such
// as a cache view without a display, never loads them.
#pragma once

namespace tcv {

// The module's entry point of the given name, the module being loaded on the
// first call. nullptr without a display (DISPLAY and WAYLAND_DISPLAY empty),
// in which case the module is not even loaded, and when it cannot be loaded
// (GTK is not installed).
void* DesktopModuleEntry(const char* name);

}  // namespace tcv
