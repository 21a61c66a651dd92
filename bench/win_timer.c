/* Times whole Windows programs from inside one Wine session, so that Wine's
   own start-up is paid once and not by every measured run.

   usage: win_timer RUNS MEASUREMENT...
   Each MEASUREMENT is one argument "label|remove|command line": before each
   run the ';'-separated files and folders of "remove" are deleted (untimed),
   then the command line is started with CreateProcessW and waited for.
   Prints "label median_ms" a line for each. */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static const DWORD kPatienceMs = 60000;

static int compare_doubles(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

/* SHFileOperationW takes a list of paths, each ended by a null, the list by
   another one. */
static void remove_paths(const wchar_t* list) {
  size_t length = wcslen(list);
  wchar_t* paths;
  size_t i;
  SHFILEOPSTRUCTW operation;
  if (length == 0) return;
  paths = calloc(length + 2, sizeof(wchar_t));
  for (i = 0; i < length; ++i) paths[i] = list[i] == L';' ? L'\0' : list[i];
  ZeroMemory(&operation, sizeof operation);
  operation.wFunc = FO_DELETE;
  operation.pFrom = paths;
  operation.fFlags = FOF_NO_UI;
  SHFileOperationW(&operation);
  free(paths);
}

/* Milliseconds from the start of the command line to the end of its process;
   negative when it could not be started or did not end with 0. */
static double time_run(wchar_t* command_line) {
  STARTUPINFOW startup;
  PROCESS_INFORMATION process;
  LARGE_INTEGER frequency, begin, end;
  DWORD exit_code = 1;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&begin);
  if (!CreateProcessW(NULL, command_line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
    return -1;
  /* A message box would wait for a user who is not there. */
  if (WaitForSingleObject(process.hProcess, kPatienceMs) != WAIT_OBJECT_0)
    TerminateProcess(process.hProcess, 1);
  QueryPerformanceCounter(&end);
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (exit_code != 0) return -1;
  return (double)(end.QuadPart - begin.QuadPart) * 1000.0 / (double)frequency.QuadPart;
}

static int measure(const wchar_t* spec, int runs) {
  wchar_t* copy = _wcsdup(spec);
  wchar_t* first = wcschr(copy, L'|');
  wchar_t* second = first ? wcschr(first + 1, L'|') : NULL;
  double* times = calloc((size_t)runs, sizeof(double));
  int i;
  if (!second) {
    fwprintf(stderr, L"win_timer: no \"label|remove|command\": %ls\n", spec);
    return 1;
  }
  *first = *second = L'\0';
  for (i = 0; i < runs; ++i) {
    wchar_t* command_line = _wcsdup(second + 1);  /* CreateProcessW may write to it */
    remove_paths(first + 1);
    times[i] = time_run(command_line);
    free(command_line);
    if (times[i] < 0) {
      fwprintf(stderr, L"win_timer: %ls failed\n", second + 1);
      return 1;
    }
  }
  qsort(times, (size_t)runs, sizeof(double), compare_doubles);
  wprintf(L"%ls %.3f\n", copy,
          runs % 2 ? times[runs / 2] : (times[runs / 2 - 1] + times[runs / 2]) / 2);
  fflush(stdout);
  free(times);
  free(copy);
  return 0;
}

int main(void) {
  int count, i, runs;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (count < 3 || (runs = _wtoi(arguments[1])) < 1) {
    fwprintf(stderr, L"usage: win_timer RUNS \"label|remove|command line\"...\n");
    return 2;
  }
  for (i = 2; i < count; ++i)
    if (measure(arguments[i], runs) != 0) return 1;
  return 0;
}
