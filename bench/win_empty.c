/* The floor of the Windows figures: a program that does nothing but is
   linked against the system libraries the cache viewer imports, so that it
   pays the same loading. One reference a library keeps it imported. */
#include <windows.h>
#include <bcrypt.h>
#include <commctrl.h>
#include <shellapi.h>

static void* volatile kept[] = {
    (void*)GetTickCount,    (void*)MessageBoxW,          (void*)GetStockObject,
    (void*)InitCommonControlsEx, (void*)CommandLineToArgvW, (void*)RegCloseKey,
    (void*)BCryptGenRandom,
};

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show) {
  (void)instance; (void)previous; (void)command; (void)show;
  return kept[0] == NULL;
}
