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

/* Given a program, it also starts that and waits for its end: the part of a
   warm launch that starting the viewer costs, which under Wine is a second
   program's start. */
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show) {
  (void)instance; (void)previous; (void)show;
  if (command && command[0]) {
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
      return 1;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  return kept[0] == NULL;
}
