// No Linux twin: GTK scales its windows itself.
// The display resolution of windows. Windows 10 1607 and later know one per
// monitor; older systems know only the system's one, which then stands for
// every window.
#pragma once

#include <windows.h>

namespace tcv {

// Pixels per inch of the primary monitor.
UINT SystemDpi();

// Pixels per inch of the monitor that window is on.
UINT WindowDpi(HWND window);

// AdjustWindowRectEx with the frame sizes used at dpi.
BOOL AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, UINT dpi);

// GetSystemMetrics as at dpi.
int SystemMetricForDpi(int index, UINT dpi);

}  // namespace tcv
