// The program on Windows, driven the way a UI test drives it: each message
// box (window class "#32770") that the program shows is found, its title and
// text are read, and its OK button is pressed.
#include <windows.h>

#include <set>

#include "tests/e2e/ProgramRun.h"

namespace tcv::test {
namespace {

constexpr int kTextControl = 0xFFFF;              // the message box's static text
constexpr int kIconControls[] = {0x14, 0x440};    // Windows', Wine's icon control
constexpr DWORD kPollMs = 50;
constexpr DWORD kGiveUpMs = 120000;               // a hung program fails the test

std::u16string TextOf(HWND window) {
  int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  // The count includes the closing null, so the buffer is one longer than the text and the resize
  // drops that extra character; an empty title goes through with a buffer of one.
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return std::u16string(text.begin(), text.end());
}

bool ShowsIcon(HWND box) {
  for (int id : kIconControls) {
    HWND icon = GetDlgItem(box, id);
    if (icon && IsWindowVisible(icon) && SendMessageW(icon, STM_GETICON, 0, 0) != 0) return true;
  }
  return false;
}

// Carries the process id into the EnumWindows callback and the window found back out; Found stays
// null when no box matches.
struct Search {
  DWORD ProcessId;
  HWND Found = nullptr;
};

BOOL CALLBACK FindBox(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t className[16] = {};
  GetClassNameW(window, className, 16);
  if (owner != search->ProcessId || lstrcmpW(className, L"#32770") != 0 ||
      !IsWindowVisible(window))
    return TRUE;
  search->Found = window;
  // FALSE ends the enumeration at the first match, so a second box of the same process waits for a
  // later poll.
  return FALSE;
}

HWND FindMessageBox(DWORD processId) {
  Search search{processId};
  EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

ShownMessage ReadAndClose(HWND box) {
  ShownMessage message;
  message.Title = TextOf(box);
  HWND text = GetDlgItem(box, kTextControl);
  message.Text = text ? TextOf(text) : u"(no text control)";
  message.IconKnown = true;
  message.Information = ShowsIcon(box);
  // Posted, not sent, so the runner does not wait while the program handles the click. The box may
  // therefore still be there at the next poll.
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  return message;
}

std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

// Starts every program before polling any, so that the runs overlap. The output folder is unused
// here, since the messages are read from the boxes themselves.
std::vector<std::vector<ShownMessage>> RunProgramsAtOnce(
    const std::u16string& program, const std::vector<std::u16string>& arguments,
    const std::u16string&) {
  std::vector<PROCESS_INFORMATION> processes(arguments.size());
  std::vector<std::vector<ShownMessage>> shown(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    // CreateProcessW may write into the command line, so it needs a buffer of its own that can be
    // changed.
    std::wstring commandLine = L"\"" + Wide(program) + L"\" \"" + Wide(arguments[i]) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &processes[i])) {
      // A null process handle marks a run that never started; both later loops skip it.
      processes[i] = {};
      shown[i] = {{u"(not started)", u""}};
      continue;
    }
    CloseHandle(processes[i].hThread);
  }

  // Boxes already answered, so that one still closing is not reported twice.
  std::set<HWND> closed;
  // Counts only the sleeps: at 50 ms each, the limit is first exceeded at 120050.
  for (DWORD waited = 0;; waited += kPollMs) {
    bool running = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
      if (!processes[i].hProcess ||
          WaitForSingleObject(processes[i].hProcess, 0) != WAIT_TIMEOUT)
        continue;
      running = true;
      HWND box = FindMessageBox(processes[i].dwProcessId);
      if (box && closed.insert(box).second) shown[i].push_back(ReadAndClose(box));
      if (waited > kGiveUpMs) {
        // Exit code 1 makes the last loop add its own message after "(hung)".
        TerminateProcess(processes[i].hProcess, 1);
        shown[i].push_back({u"(hung)", u""});
      }
    }
    if (!running) break;
    Sleep(kPollMs);
  }
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (!processes[i].hProcess) continue;
    // Starts as a failure, so a query that fails is reported too.
    DWORD exitCode = 1;
    GetExitCodeProcess(processes[i].hProcess, &exitCode);
    CloseHandle(processes[i].hProcess);
    if (exitCode != 0) shown[i].push_back({u"(exit code not 0)", u""});
  }
  return shown;
}

std::filesystem::path FsPath(const std::u16string& path) {
  std::u16string name = path;
  for (char16_t& c : name)
    if (c == u'/') c = u'\\';
  // Windows does not convert "/" after this prefix, so the loop above must come first. A path of
  // 239 characters stays as it is, one of 240 becomes 244, and one that already starts with two
  // backslashes is left alone.
  if (name.size() >= 240 && name.rfind(u"\\\\", 0) != 0) name = u"\\\\?\\" + name;
  return std::filesystem::path(name);
}

std::vector<ShownMessage> RunProgram(const std::u16string& program,
                                     const std::u16string& argument,
                                     const std::u16string& outputFolder) {
  return RunProgramsAtOnce(program, {argument}, outputFolder)[0];
}

}  // namespace tcv::test
