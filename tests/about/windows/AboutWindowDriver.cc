// Drives the About window of another program the way a Windows UI test does:
//   AboutWindowDriver <program> [--dpi=N] [gtest options]
// It starts the program with no argument, finds its top-level window
// "О программе", reads where its controls stand, resizes, minimises and
// restores it, and ends it with its button or its close box. --dpi names the
// display resolution the test's Wine prefix is set to (96 when not given);
// the window must be drawn for it.
#include <windows.h>
#include <richedit.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tcv_version.h"
#include "tests/about/ExpectedPlacement.h"
#include "tests/about/windows/WindowPlacement.h"
#include "tests/support/WindowsArgumentPath.h"

namespace {

std::wstring g_program;
int g_dpi = 96;

using tcv::test::AtDpi;
using tcv::test::Box;
using tcv::test::ControlsOf;
using tcv::test::Expected;
using tcv::test::ExpectPlacementSoon;
using tcv::test::Placement;
using tcv::test::PlacementOf;

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

// The program under test, ended by force if a test leaves it running.
class RunningProgram {
 public:
  RunningProgram() {
    std::wstring command = L"\"" + g_program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    started_ = CreateProcessW(g_program.c_str(), command.data(), nullptr, nullptr, FALSE,
                              0, nullptr, nullptr, &startup, &process_) != 0;
  }
  ~RunningProgram() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 99);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  bool Started() const { return started_; }

  // The program's visible top-level window titled "О программе", or null.
  HWND FindAboutWindow(DWORD waitMs = 20000) {
    for (DWORD waited = 0; waited < waitMs; waited += 50) {
      found_ = nullptr;
      EnumWindows(&RunningProgram::Visit, reinterpret_cast<LPARAM>(this));
      if (found_ && GetWindow(found_, GW_CHILD)) return found_;
      Sleep(50);
    }
    return nullptr;
  }

  // The exit code, or -1 when the program has not ended within the wait.
  long ExitCode(DWORD waitMs = 20000) {
    if (WaitForSingleObject(process_.hProcess, waitMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  static BOOL CALLBACK Visit(HWND window, LPARAM self) {
    auto* program = reinterpret_cast<RunningProgram*>(self);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == program->process_.dwProcessId && IsWindowVisible(window) &&
        TextOf(window) == L"О программе") {
      program->found_ = window;
      return FALSE;
    }
    return TRUE;
  }

  PROCESS_INFORMATION process_ = {};
  bool started_ = false;
  HWND found_ = nullptr;
};

SIZE InnerSize(HWND window) {
  RECT r = {};
  GetClientRect(window, &r);
  return {r.right, r.bottom};
}

void ResizeInner(HWND window, int W, int H) {
  RECT outer = {0, 0, W, H};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
  SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Where the window stands when it has opened, at each resolution the tests
// run at: the inner size and the close button of the layout's table.
struct OpenedAt {
  int dpi, W, H;
  Box closeButton;
};
constexpr OpenedAt kOpened[] = {
    {96, 920, 570, {800, 530, 100, 25}},
    {144, 1380, 855, {1200, 795, 150, 38}},
};

const OpenedAt* OpenedAtDpi(int dpi) {
  for (const OpenedAt& o : kOpened) {
    if (o.dpi == dpi) return &o;
  }
  return nullptr;
}

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// Seen as unaware of the resolution, the program's window would be measured
// in 96-DPI units.
void BecomeAwareOfTheResolution() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  auto setContext = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  const HANDLE perMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
  if (!setContext || !setContext(perMonitorV2)) SetProcessDPIAware();
}

TEST(AboutWindow, OpensCentredWithItsControlsAndTexts) {
  RunningProgram program;
  ASSERT_TRUE(program.Started());
  HWND window = program.FindAboutWindow();
  ASSERT_NE(window, nullptr);

  LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  EXPECT_FALSE(IsIconic(window) || IsZoomed(window));
  // The driver is aware of the resolution as the program is, so both see
  // the same pixels.
  ASSERT_EQ(ScreenDpi(), g_dpi) << "the Wine prefix is not at the resolution named";
  SIZE inner = InnerSize(window);
  EXPECT_EQ(inner.cx, AtDpi(920, g_dpi));
  EXPECT_EQ(inner.cy, AtDpi(570, g_dpi));
  const OpenedAt* opened = OpenedAtDpi(g_dpi);
  ASSERT_NE(opened, nullptr) << "no expectations for " << g_dpi << " DPI";
  EXPECT_EQ(inner.cx, opened->W);
  EXPECT_EQ(inner.cy, opened->H);
  RECT outer = {};
  GetWindowRect(window, &outer);
  int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  int outerW = outer.right - outer.left, outerH = outer.bottom - outer.top;
  EXPECT_EQ(outer.left, (screenW - std::min(screenW, outerW)) / 2);
  EXPECT_EQ(outer.top, (screenH - std::min(screenH, outerH)) / 2);

  std::vector<HWND> c = ControlsOf(window);
  ASSERT_EQ(c.size(), 4u);
  const wchar_t* classes[] = {L"Static", L"Button", L"RichEdit50W", L"Static"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lstrcmpiW(ClassOf(c[i]).c_str(), classes[i]), 0) << i;
  }
  EXPECT_NE(GetWindowLongW(c[0], GWL_STYLE) & SS_NOPREFIX, 0);
  EXPECT_NE(GetWindowLongW(c[3], GWL_STYLE) & SS_NOPREFIX, 0);
  EXPECT_NE(GetWindowLongW(c[2], GWL_STYLE) & ES_READONLY, 0);
  EXPECT_EQ(TextOf(c[1]), L"Закрыть");
  EXPECT_NE(TextOf(c[0]), L"");
  EXPECT_NE(TextOf(c[3]).find(L"версия " TESSRA_VERSION), std::wstring::npos);
  EXPECT_GT(SendMessageW(c[2], WM_GETTEXTLENGTH, 0, 0), 1000);

  ExpectPlacementSoon(window, Expected(opened->W, opened->H, g_dpi));
  EXPECT_EQ(PlacementOf(window).button, opened->closeButton);
  PostMessageW(c[1], BM_CLICK, 0, 0);
  EXPECT_EQ(program.ExitCode(), 0);
}

TEST(AboutWindow, FollowsResizingButNotMinimising) {
  RunningProgram program;
  ASSERT_TRUE(program.Started());
  HWND window = program.FindAboutWindow();
  ASSERT_NE(window, nullptr);
  ExpectPlacementSoon(window, Expected(AtDpi(920, g_dpi), AtDpi(570, g_dpi), g_dpi));

  // Actions of other controls and menu commands keep the window open: had
  // either ended the loop, the window would be gone before the resizing.
  std::vector<HWND> c = ControlsOf(window);
  ASSERT_EQ(c.size(), 4u);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c[2]), EN_SETFOCUS),
               reinterpret_cast<LPARAM>(c[2]));
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(40001, 0), 0);

  const SIZE sizes[] = {{1200, 800}, {600, 300}};  // wider, then narrower than the title
  for (SIZE size : sizes) {
    SCOPED_TRACE(testing::Message() << size.cx << "x" << size.cy);
    ResizeInner(window, size.cx, size.cy);
    ExpectPlacementSoon(window, Expected(size.cx, size.cy, g_dpi));
  }

  // ShowWindow on another thread's window returns once that thread has
  // handled it; the round trip of WM_NULL makes sure of it.
  ShowWindow(window, SW_MINIMIZE);
  SendMessageW(window, WM_NULL, 0, 0);
  ASSERT_TRUE(IsIconic(window));
  EXPECT_EQ(PlacementOf(window), Expected(600, 300, g_dpi));
  ShowWindow(window, SW_RESTORE);
  ExpectPlacementSoon(window, Expected(600, 300, g_dpi));

  PostMessageW(c[1], BM_CLICK, 0, 0);
  EXPECT_EQ(program.ExitCode(), 0);
}

TEST(AboutWindow, TheCloseBoxEndsIt) {
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
  } cases[] = {{"close box", WM_SYSCOMMAND, SC_CLOSE}, {"close request", WM_CLOSE, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunningProgram program;
    ASSERT_TRUE(program.Started());
    HWND window = program.FindAboutWindow();
    ASSERT_NE(window, nullptr);
    PostMessageW(window, c.message, c.wParam, 0);
    EXPECT_EQ(program.ExitCode(), 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    fprintf(stderr, "usage: %s <program> [--dpi=N] [gtest options]\n", argv[0]);
    return 2;
  }
  g_program = tcv::test::WindowsArgumentPath(argv[1]);
  if (argc > 2 && strncmp(argv[2], "--dpi=", 6) == 0) g_dpi = atoi(argv[2] + 6);
  BecomeAwareOfTheResolution();
  return RUN_ALL_TESTS();
}
