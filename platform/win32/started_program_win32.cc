/*
 * Starts programs and tells later whether a process still runs. A started process is wrapped in an
 * object that owns its handle and notes its id and creation time at once. That pair is the
 * identity which the running check compares with the live process, since Windows reuses an id once
 * its process is gone.
 */
#include "platform/win32/started_program_win32.h"

#include <windows.h>

#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace tcv {
namespace {

// Gives 0 when the times cannot be read; ProcessRunsNow takes an identity with 0 as not running.
uint64_t CreationTime(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

class WindowsProgram final : public StartedProgram {
 public:
  WindowsProgram(HANDLE process, DWORD id)
      : process_(process), identity_{id, CreationTime(process)} {}
  bool WaitForExit(int timeoutMs) override {
    // Any answer but a timeout counts as ended, a failed wait included.
    return WaitForSingleObject(process_.get(), static_cast<DWORD>(timeoutMs)) != WAIT_TIMEOUT;
  }
  // Fails at once for a program without windows; there is nothing to wait for.
  void WaitUntilReady(int timeoutMs) override {
    WaitForInputIdle(process_.get(), static_cast<DWORD>(timeoutMs));
  }
  ProcessIdentity Identity() const override { return identity_; }
  int ExitCode() const override {
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code) || code == STILL_ACTIVE) return -1;
    return static_cast<int>(code);
  }

 private:
  Handle process_;
  ProcessIdentity identity_;
};

}  // namespace

Status CreateProgramProcess(const std::u16string& path, const std::u16string& folder,
                            std::unique_ptr<StartedProgram>* started) {
  std::u16string commandLine = u"\"" + path + u"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line, so it gets a buffer of its own rather than the
  // caller's string.
  BOOL created = CreateProcessW(Wide(path), reinterpret_cast<LPWSTR>(commandLine.data()),
                                nullptr, nullptr, FALSE, 0, nullptr, Wide(folder), &startup,
                                &process);
  if (!created) return SystemError("start program", path, GetLastError());
  CloseHandle(process.hThread);
  if (started) *started = std::make_unique<WindowsProgram>(process.hProcess, process.dwProcessId);
  else CloseHandle(process.hProcess);
  return Status::Ok();
}

ProcessIdentity CurrentProcessIdentity() {
  return {GetCurrentProcessId(), CreationTime(GetCurrentProcess())};
}

bool ProcessRunsNow(const ProcessIdentity& who) {
  if (who.Id == 0 || who.StartTime == 0 || who.Id > MAXDWORD) return false;
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                             static_cast<DWORD>(who.Id)));
  if (!process.valid()) return GetLastError() == ERROR_ACCESS_DENIED;
  if (CreationTime(process.get()) != who.StartTime) return false;
  // An ended process can still be opened while someone holds a handle to it; a zero wait times out
  // only if it has not ended.
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace tcv
