// The About window in Win32: a top-level window with two static lines, a
// push button and a RichEdit box, placed at pixel positions that the plan's
// layout arithmetic gives.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include "about/AboutToolkit.h"
#include "platform/win32/wide.h"

namespace tcv {

// GDI fonts, deleted with their owner.
struct AboutFonts::Loaded {
  HFONT fonts[kAboutFontCount] = {};
  Loaded() = default;
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  ~Loaded() {
    for (HFONT font : fonts) {
      if (font) DeleteObject(font);
    }
  }
};

AboutFonts::AboutFonts() = default;
AboutFonts::AboutFonts(std::unique_ptr<Loaded> loaded) : loaded_(std::move(loaded)) {}
AboutFonts::AboutFonts(AboutFonts&&) noexcept = default;
AboutFonts& AboutFonts::operator=(AboutFonts&&) noexcept = default;
AboutFonts::~AboutFonts() = default;

namespace {

constexpr wchar_t kWindowClass[] = L"TessraCacheViewAbout";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;  // caption, menu, sizing, min, max

enum ControlId { kTitleLineId = 101, kCloseButtonId, kInfoBoxId, kFooterLineId };

// The window and its controls, owned by the ShowAboutWindow call that runs
// it; the window procedure finds it in the window's user data.
struct AboutWindowState {
  const AboutWindowPlan* plan = nullptr;
  const AboutFonts::Loaded* fonts = nullptr;
  HWND window = nullptr;
  HWND titleLine = nullptr;
  HWND closeButton = nullptr;
  HWND infoBox = nullptr;
  HWND footerLine = nullptr;
  HBRUSH background = nullptr;
  AboutControls placed;
};

COLORREF ColourOf(const Rgb& c) { return RGB(c.red, c.green, c.blue); }

HFONT MakeFont(const FontSpec& spec, int pixelsPerInch) {
  // A negative height asks for the em height rather than the cell height.
  int height = -MulDiv(spec.points, pixelsPerInch, 72);
  return CreateFontW(height, 0, 0, 0, spec.weight, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     reinterpret_cast<const wchar_t*>(spec.face));
}

void Place(HWND control, const ControlBox& box) {
  MoveWindow(control, box.x, box.y, box.width, box.height, TRUE);
}

HWND MakeControl(const AboutWindowState& about, const wchar_t* windowClass,
                 const std::u16string& text, DWORD style, const ControlBox& box,
                 ControlId id) {
  return CreateWindowExW(0, windowClass, Wide(text), WS_CHILD | WS_VISIBLE | style,
                         box.x, box.y, box.width, box.height, about.window,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

void SetFont(const AboutWindowState& about, HWND control, AboutFont font) {
  if (about.fonts && about.fonts->fonts[font]) {
    SendMessageW(control, WM_SETFONT,
                 reinterpret_cast<WPARAM>(about.fonts->fonts[font]), TRUE);
  }
}

void LayOutAboutWindow(AboutWindowState& about) {
  RECT inner = {};
  GetClientRect(about.window, &inner);
  about.placed = about.plan->layOut(about.placed, inner.right, inner.bottom);
  Place(about.closeButton, about.placed.CloseButton);
  Place(about.infoBox, about.placed.InfoBox);
  Place(about.footerLine, about.placed.FooterLine);
}

// 1 keeps the event loop going, 0 ends it.
int DispatchAboutEvent(AboutWindowState& about, UINT message, WPARAM wParam,
                       LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // lParam names the control that reports an action; menu and
      // accelerator commands come without one and are ignored.
      if (lParam != 0) {
        return reinterpret_cast<HWND>(lParam) == about.closeButton ? 0 : 1;
      }
      return 1;
    case WM_CLOSE:
      return 0;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) LayOutAboutWindow(about);
      return 1;
    default:
      return 1;
  }
}

LRESULT PaintStatic(const AboutWindowState& about, HDC dc, HWND control) {
  const AboutWindowPlan& plan = *about.plan;
  if (control == about.titleLine) SetTextColor(dc, ColourOf(plan.titleForeground));
  SetBkColor(dc, ColourOf(plan.windowBackground));
  return reinterpret_cast<LRESULT>(about.background);
}

// The state comes with the creation message and stays in the user data.
AboutWindowState* StateOf(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<AboutWindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK AboutWindowProc(HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam) {
  AboutWindowState* about = StateOf(window, message, lParam);
  if (message == WM_CTLCOLORSTATIC && about) {
    return PaintStatic(*about, reinterpret_cast<HDC>(wParam),
                       reinterpret_cast<HWND>(lParam));
  }
  // Events wait until the window is whole: ShowAboutWindow has its handle.
  if (about && about->window == window &&
      (message == WM_COMMAND || message == WM_CLOSE || message == WM_SIZE)) {
    if (DispatchAboutEvent(*about, message, wParam, lParam) == 0) PostQuitMessage(0);
    // The window is destroyed after the loop, not by the default handling.
    if (message == WM_CLOSE) return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterAboutClass(const AboutWindowState& about) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = AboutWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.hbrBackground = about.background;
  wc.lpszClassName = kWindowClass;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Returns false when the window cannot be made.
bool OpenAboutWindow(AboutWindowState& about) {
  const AboutWindowPlan& plan = *about.plan;
  RECT outer = {0, 0, plan.innerWidth, plan.innerHeight};
  AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0);
  int width = outer.right - outer.left;
  int height = outer.bottom - outer.top;
  int x = plan.centredStart(GetSystemMetrics(SM_CXSCREEN), width);
  int y = plan.centredStart(GetSystemMetrics(SM_CYSCREEN), height);
  about.window = CreateWindowExW(0, kWindowClass, Wide(plan.caption), kWindowStyle,
                                 x, y, width, height, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), &about);
  return about.window != nullptr;
}

void MakeInfoBox(AboutWindowState& about) {
  const AboutWindowPlan& plan = *about.plan;
  about.infoBox = MakeControl(
      about, MSFTEDIT_CLASS, u"",
      WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
      plan.created.InfoBox, kInfoBoxId);
  HWND box = about.infoBox;
  SendMessageW(box, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
  SendMessageW(box, EM_SETBKGNDCOLOR, 0, ColourOf(plan.infoBackground));
  SetFont(about, box, kBodyFont);
  // The colour goes into the default format, so text added later has it too.
  CHARFORMAT2W format = {};
  format.cbSize = sizeof format;
  format.dwMask = CFM_COLOR;
  format.crTextColor = ColourOf(plan.infoForeground);
  SendMessageW(box, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
  SendMessageW(box, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  // The box is empty, so the text becomes its whole content.
  SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(-1), -1);
  SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide(plan.bodyText)));
  SendMessageW(box, EM_SETSEL, 0, 0);
}

bool BuildAboutWindow(AboutWindowState& about) {
  const AboutWindowPlan& plan = *about.plan;
  if (!RegisterAboutClass(about) || !OpenAboutWindow(about)) return false;
  about.placed = plan.created;
  about.titleLine = MakeControl(about, L"STATIC", plan.titleText,
                                SS_CENTER | SS_NOPREFIX, plan.created.TitleLine,
                                kTitleLineId);
  SetFont(about, about.titleLine, kTitleFont);
  about.closeButton = MakeControl(about, L"BUTTON", plan.closeCaption,
                                  WS_TABSTOP | BS_PUSHBUTTON,
                                  plan.created.CloseButton, kCloseButtonId);
  SendMessageW(about.closeButton, WM_SETFONT,
               reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  MakeInfoBox(about);
  about.footerLine = MakeControl(about, L"STATIC", plan.footerText,
                                 SS_LEFT | SS_NOPREFIX, plan.created.FooterLine,
                                 kFooterLineId);
  SetFont(about, about.footerLine, kFooterFont);
  ShowWindow(about.window, SW_SHOWNORMAL);
  UpdateWindow(about.window);
  return true;
}

}  // namespace

AboutFonts CreateAboutFonts(const FontSpec (&fonts)[kAboutFontCount]) {
  HDC screen = GetDC(nullptr);
  int pixelsPerInch = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  auto loaded = std::make_unique<AboutFonts::Loaded>();
  for (int i = 0; i < kAboutFontCount; ++i) {
    loaded->fonts[i] = MakeFont(fonts[i], pixelsPerInch);
  }
  return AboutFonts(std::move(loaded));
}

int ShowAboutWindow(const AboutWindowPlan& plan, const AboutFonts& fonts) {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  HMODULE richEdit = LoadLibraryW(L"msftedit.dll");
  AboutWindowState about;
  about.plan = &plan;
  about.fonts = fonts.loaded();
  about.background = CreateSolidBrush(ColourOf(plan.windowBackground));
  if (BuildAboutWindow(about)) {
    LayOutAboutWindow(about);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    DestroyWindow(about.window);
  }
  UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
  DeleteObject(about.background);
  if (richEdit) FreeLibrary(richEdit);
  return 0;
}

}  // namespace tcv
