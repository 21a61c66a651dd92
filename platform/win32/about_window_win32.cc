// The About window in Win32: a top-level window with two static lines, a
// push button and a RichEdit box, placed at pixel positions that the plan's
// layout arithmetic gives.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include "platform/about_window.h"
#include "platform/win32/wide.h"

namespace tcv {
namespace {

constexpr wchar_t kWindowClass[] = L"TessraCacheViewAbout";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;  // caption, menu, sizing, min, max

enum ControlId { kTitleLineId = 101, kCloseButtonId, kInfoBoxId, kFooterLineId };

// Filled by CreateAboutFonts and kept from one window to the next; resetting g_about does not
// touch them.
HFONT g_fonts[kAboutFontCount] = {};

// The window and its controls, alive only while ShowAboutWindow runs.
struct AboutWindowState {
  // Borrowed from ShowAboutWindow's caller. Null outside that call, which the window procedure
  // tests before it paints.
  const AboutWindowPlan* plan = nullptr;
  HWND window = nullptr;
  HWND titleLine = nullptr;
  HWND closeButton = nullptr;
  HWND infoBox = nullptr;
  HWND footerLine = nullptr;
  HBRUSH background = nullptr;
  // The current boxes. layOut receives them along with the new inner size and returns their
  // successors.
  AboutControls placed;
};
// The window procedure finds its state here, so only one About window can be open at a time.
AboutWindowState g_about;

COLORREF ColourOf(const Rgb& c) { return RGB(c.red, c.green, c.blue); }

// Points are 1/72 inch: 12 points at 96 pixels per inch give a height of -16.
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

// Needs g_about.window, the parent, to be set already. For a child window the menu parameter
// carries the control's id.
HWND MakeControl(const wchar_t* windowClass, const std::u16string& text,
                 DWORD style, const ControlBox& box, ControlId id) {
  return CreateWindowExW(0, windowClass, Wide(text), WS_CHILD | WS_VISIBLE | style,
                         box.x, box.y, box.width, box.height, g_about.window,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

// Without a font of its own the control keeps the one it was created with.
void SetFont(HWND control, AboutFont font) {
  if (g_fonts[font]) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(g_fonts[font]), TRUE);
  }
}

void LayOutAboutWindow() {
  RECT inner = {};
  GetClientRect(g_about.window, &inner);
  // A client rectangle starts at 0,0, so right and bottom are its width and height. The title line
  // is not moved afterwards and stays where it was created.
  g_about.placed = g_about.plan->layOut(g_about.placed, inner.right, inner.bottom);
  Place(g_about.closeButton, g_about.placed.CloseButton);
  Place(g_about.infoBox, g_about.placed.InfoBox);
  Place(g_about.footerLine, g_about.placed.FooterLine);
}

// 1 keeps the event loop going, 0 ends it.
int DispatchAboutEvent(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // lParam names the control that reports an action; menu and
      // accelerator commands come without one and are ignored.
      if (lParam != 0) {
        return reinterpret_cast<HWND>(lParam) == g_about.closeButton ? 0 : 1;
      }
      return 1;
    case WM_CLOSE:
      return 0;
    case WM_SIZE:
      // A minimized window has no useful inner size; the boxes stay as they were until it is
      // restored.
      if (wParam != SIZE_MINIMIZED) LayOutAboutWindow();
      return 1;
    default:
      return 1;
  }
}

// The system fills the control's background with the returned brush, and SetBkColor gives the text
// cells the same colour. The brush stays g_about's and must outlive the window.
LRESULT PaintStatic(HDC dc, HWND control) {
  const AboutWindowPlan& plan = *g_about.plan;
  if (control == g_about.titleLine) SetTextColor(dc, ColourOf(plan.titleForeground));
  SetBkColor(dc, ColourOf(plan.windowBackground));
  return reinterpret_cast<LRESULT>(g_about.background);
}

LRESULT CALLBACK AboutWindowProc(HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC && g_about.plan) {
    return PaintStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
  }
  // While CreateWindowExW is still running, g_about.window is null. Messages sent during creation
  // therefore go to the default handling and cannot lay out controls that do not exist yet.
  if (g_about.window == window &&
      (message == WM_COMMAND || message == WM_CLOSE || message == WM_SIZE)) {
    // Ends the message loop in ShowAboutWindow, which then destroys the window itself.
    if (DispatchAboutEvent(message, wParam, lParam) == 0) PostQuitMessage(0);
    // The window is destroyed after the loop, not by the default handling.
    if (message == WM_CLOSE) return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The class takes g_about.background, so the brush must exist before this runs. A class that is
// already registered counts as success.
bool RegisterAboutClass() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = AboutWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.hbrBackground = g_about.background;
  wc.lpszClassName = kWindowClass;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Returns false when the window cannot be made.
bool OpenAboutWindow(const AboutWindowPlan& plan) {
  // Grows the wanted inner size by the frame. Left and top turn negative, hence the differences:
  // an inner width of 400 with 8 pixels of frame on each side runs from -8 to 408, which makes
  // 416.
  RECT outer = {0, 0, plan.innerWidth, plan.innerHeight};
  AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0);
  int width = outer.right - outer.left;
  int height = outer.bottom - outer.top;
  int x = plan.centredStart(GetSystemMetrics(SM_CXSCREEN), width);
  int y = plan.centredStart(GetSystemMetrics(SM_CYSCREEN), height);
  g_about.window = CreateWindowExW(0, kWindowClass, Wide(plan.caption), kWindowStyle,
                                   x, y, width, height, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
  return g_about.window != nullptr;
}

// The RichEdit class exists only while msftedit.dll is loaded, which ShowAboutWindow sees to
// before building.
void MakeInfoBox(const AboutWindowPlan& plan) {
  g_about.infoBox = MakeControl(
      MSFTEDIT_CLASS, u"",
      WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
      plan.created.InfoBox, kInfoBoxId);
  HWND box = g_about.infoBox;
  SendMessageW(box, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
  SendMessageW(box, EM_SETBKGNDCOLOR, 0, ColourOf(plan.infoBackground));
  SetFont(box, kBodyFont);
  // The colour goes into the default format, so text added later has it too.
  CHARFORMAT2W format = {};
  format.cbSize = sizeof format;
  // Only the colour is applied; the zeroed rest of the format is ignored, so the font set above
  // survives.
  format.dwMask = CFM_COLOR;
  format.crTextColor = ColourOf(plan.infoForeground);
  SendMessageW(box, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
  SendMessageW(box, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  // The box is empty, so the text becomes its whole content.
  SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(-1), -1);
  SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide(plan.bodyText)));
  // Puts the caret back at the start, so the box shows the text from its beginning.
  SendMessageW(box, EM_SETSEL, 0, 0);
}

// The order matters: the class before the window, the window before its controls. placed starts
// from the created boxes, so that the first layout has something to work from. Showing comes last,
// because it can bring a WM_SIZE that lays out the controls.
bool BuildAboutWindow(const AboutWindowPlan& plan) {
  if (!RegisterAboutClass() || !OpenAboutWindow(plan)) return false;
  g_about.placed = plan.created;
  g_about.titleLine = MakeControl(L"STATIC", plan.titleText, SS_CENTER | SS_NOPREFIX,
                                  plan.created.TitleLine, kTitleLineId);
  SetFont(g_about.titleLine, kTitleFont);
  g_about.closeButton = MakeControl(L"BUTTON", plan.closeCaption,
                                    WS_TABSTOP | BS_PUSHBUTTON,
                                    plan.created.CloseButton, kCloseButtonId);
  // A stock font belongs to the system and is not in g_fonts, so SetFont cannot be used here.
  SendMessageW(g_about.closeButton, WM_SETFONT,
               reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  MakeInfoBox(plan);
  g_about.footerLine = MakeControl(L"STATIC", plan.footerText, SS_LEFT | SS_NOPREFIX,
                                   plan.created.FooterLine, kFooterLineId);
  SetFont(g_about.footerLine, kFooterFont);
  ShowWindow(g_about.window, SW_SHOWNORMAL);
  UpdateWindow(g_about.window);
  return true;
}

}  // namespace

// Must run before ShowAboutWindow for the window to use these fonts. A later call makes only those
// still missing, and 96 stands in when there is no screen to ask.
void CreateAboutFonts(const FontSpec (&fonts)[kAboutFontCount]) {
  HDC screen = GetDC(nullptr);
  int pixelsPerInch = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  for (int i = 0; i < kAboutFontCount; ++i) {
    if (!g_fonts[i]) g_fonts[i] = MakeFont(fonts[i], pixelsPerInch);
  }
}

// Returns only once the window is closed, and returns 0 even when it could not be made. The brush
// and the RichEdit library are obtained before building and released after the window is gone.
int ShowAboutWindow(const AboutWindowPlan& plan) {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  HMODULE richEdit = LoadLibraryW(L"msftedit.dll");
  g_about = AboutWindowState();
  g_about.plan = &plan;
  g_about.background = CreateSolidBrush(ColourOf(plan.windowBackground));
  if (BuildAboutWindow(plan)) {
    LayOutAboutWindow();
    MSG message;
    // Both WM_QUIT, which gives 0, and an error, which gives -1, end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Has to come before the class is unregistered, which fails while a window of that class
    // exists.
    DestroyWindow(g_about.window);
  }
  UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
  DeleteObject(g_about.background);
  // Drops the pointer to the caller's plan, which need not live beyond this call.
  g_about = AboutWindowState();
  if (richEdit) FreeLibrary(richEdit);
  return 0;
}

}  // namespace tcv
