// The About window in Win32: a top-level window with two static lines, a
// push button and a RichEdit box, placed at pixel positions that the plan's
// layout arithmetic gives for the window's resolution. The program is aware
// of each monitor's resolution: the window scales itself, and again when it
// moves to a monitor of another resolution.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <memory>
#include <string>

#include "about/AboutToolkit.h"
#include "platform/win32/dpi_win32.h"
#include "platform/win32/program_icon.h"
#include "platform/win32/wide.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace tcv {

// GDI fonts for one resolution, deleted with their owner, and what they
// were made from, to make them again for another resolution.
struct AboutFonts::Loaded {
  struct Spec {
    std::u16string face;
    int points = 0;
    int weight = 400;
  };
  Spec specs[kAboutFontCount];
  UINT dpi = 96;
  HFONT fonts[kAboutFontCount] = {};
  HFONT button = nullptr;  // null: the stock GUI font, which suits dpi
  Loaded() = default;
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  ~Loaded() {
    for (HFONT font : fonts) {
      if (font) DeleteObject(font);
    }
    if (button) DeleteObject(button);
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
  const AboutFonts::Loaded* startUpFonts = nullptr;  // may be null
  const AboutFonts::Loaded* fonts = nullptr;         // those the controls show
  HWND window = nullptr;
  HWND titleLine = nullptr;
  HWND closeButton = nullptr;
  HWND infoBox = nullptr;
  HWND footerLine = nullptr;
  HBRUSH background = nullptr;
  UINT dpi = 96;  // the window's resolution, as last announced to it
  // The fonts made for the window's resolution when it is not the one of
  // the fonts made at start-up.
  std::unique_ptr<AboutFonts::Loaded> ownFonts;
  std::unique_ptr<ProgramIcons> classIcons, windowIcons;
  AboutControls placed;
};

COLORREF ColourOf(const Rgb& c) { return RGB(c.red, c.green, c.blue); }

HFONT MakeFont(const AboutFonts::Loaded::Spec& spec, UINT pixelsPerInch) {
  // A negative height asks for the em height rather than the cell height.
  int height = -MulDiv(spec.points, static_cast<int>(pixelsPerInch), 72);
  return CreateFontW(height, 0, 0, 0, spec.weight, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(spec.face));
}

// The stock GUI font is made for the system's resolution; a window at
// another one gets it scaled.
HFONT MakeButtonFont(UINT pixelsPerInch) {
  UINT systemDpi = SystemDpi();
  if (pixelsPerInch == systemDpi) return nullptr;
  LOGFONTW font = {};
  if (!GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font)) return nullptr;
  font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(pixelsPerInch),
                         static_cast<int>(systemDpi));
  font.lfWidth = 0;
  return CreateFontIndirectW(&font);
}

std::unique_ptr<AboutFonts::Loaded> MakeFonts(
    const AboutFonts::Loaded::Spec (&specs)[kAboutFontCount], UINT pixelsPerInch) {
  auto loaded = std::make_unique<AboutFonts::Loaded>();
  loaded->dpi = pixelsPerInch;
  for (int i = 0; i < kAboutFontCount; ++i) {
    loaded->specs[i] = specs[i];
    loaded->fonts[i] = MakeFont(specs[i], pixelsPerInch);
  }
  loaded->button = MakeButtonFont(pixelsPerInch);
  return loaded;
}

// The fonts for the window's resolution: those of start-up where they fit.
// The fonts they replace stay until the controls have the new ones.
void ChooseFonts(AboutWindowState& about, std::unique_ptr<AboutFonts::Loaded>* replaced) {
  *replaced = std::move(about.ownFonts);
  const AboutFonts::Loaded* startUp = about.startUpFonts;
  if (!startUp || startUp->dpi == about.dpi) {
    about.fonts = startUp;
    return;
  }
  about.ownFonts = MakeFonts(startUp->specs, about.dpi);
  about.fonts = about.ownFonts.get();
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

void SetButtonFont(const AboutWindowState& about) {
  HFONT font = about.fonts && about.fonts->button
                   ? about.fonts->button
                   : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  SendMessageW(about.closeButton, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void LayOutAboutWindow(AboutWindowState& about) {
  RECT inner = {};
  GetClientRect(about.window, &inner);
  about.placed = about.plan->layOut(about.placed, inner.right, inner.bottom,
                                    static_cast<int>(about.dpi));
  Place(about.closeButton, about.placed.CloseButton);
  Place(about.infoBox, about.placed.InfoBox);
  Place(about.footerLine, about.placed.FooterLine);
}

void GiveWindowIcons(AboutWindowState& about) {
  auto icons = std::make_unique<ProgramIcons>(about.dpi);
  icons->GiveTo(about.window);
  about.windowIcons = std::move(icons);
}

// The window has come to a monitor of another resolution (or was made on
// one other than the primary monitor): it takes the outer rectangle given,
// fonts and icons for the new resolution, and places every control again
// from the creation geometry, the title line included.
void Rescale(AboutWindowState& about, UINT dpi, const RECT& outer) {
  about.dpi = dpi;
  std::unique_ptr<AboutFonts::Loaded> replaced;
  ChooseFonts(about, &replaced);
  SetFont(about, about.titleLine, kTitleFont);
  SetFont(about, about.infoBox, kBodyFont);
  SetFont(about, about.footerLine, kFooterFont);
  SetButtonFont(about);
  GiveWindowIcons(about);
  about.placed = about.plan->created(about.plan->innerWidth, static_cast<int>(dpi));
  Place(about.titleLine, about.placed.TitleLine);
  SetWindowPos(about.window, nullptr, outer.left, outer.top, outer.right - outer.left,
               outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
  LayOutAboutWindow(about);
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
    case WM_DPICHANGED:
      // The new resolution, the same both ways, and the rectangle that the
      // system suggests for it.
      Rescale(about, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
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

bool IsAboutEvent(UINT message) {
  return message == WM_COMMAND || message == WM_CLOSE || message == WM_SIZE ||
         message == WM_DPICHANGED;
}

LRESULT CALLBACK AboutWindowProc(HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam) {
  AboutWindowState* about = StateOf(window, message, lParam);
  if (message == WM_CTLCOLORSTATIC && about) {
    return PaintStatic(*about, reinterpret_cast<HDC>(wParam),
                       reinterpret_cast<HWND>(lParam));
  }
  // Events wait until the window is whole: ShowAboutWindow has its handle.
  if (about && about->window == window && IsAboutEvent(message)) {
    if (DispatchAboutEvent(*about, message, wParam, lParam) == 0) PostQuitMessage(0);
    // The window is destroyed after the loop, not by the default handling.
    if (message == WM_CLOSE || message == WM_DPICHANGED) return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterAboutClass(AboutWindowState& about) {
  // The class's icons are for the primary monitor, where the window opens;
  // the window gets its own for the resolution it has.
  about.classIcons = std::make_unique<ProgramIcons>(SystemDpi());
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = AboutWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = about.classIcons->bigIcon();
  wc.hIconSm = about.classIcons->smallIcon();
  wc.hbrBackground = about.background;
  wc.lpszClassName = kWindowClass;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The outer rectangle of the window at dpi, centred on the primary monitor.
RECT CentredOuter(const AboutWindowPlan& plan, UINT dpi) {
  int scale = static_cast<int>(dpi);
  RECT outer = {0, 0, plan.scaled(plan.innerWidth, scale),
                plan.scaled(plan.innerHeight, scale)};
  AdjustWindowRectForDpi(&outer, kWindowStyle, 0, dpi);
  int width = outer.right - outer.left;
  int height = outer.bottom - outer.top;
  int x = plan.centredStart(GetSystemMetrics(SM_CXSCREEN), width);
  int y = plan.centredStart(GetSystemMetrics(SM_CYSCREEN), height);
  return {x, y, x + width, y + height};
}

// Returns false when the window cannot be made.
bool OpenAboutWindow(AboutWindowState& about) {
  const AboutWindowPlan& plan = *about.plan;
  // The window opens on the primary monitor, whose resolution is the
  // system's.
  about.dpi = SystemDpi();
  RECT outer = CentredOuter(plan, about.dpi);
  about.window = CreateWindowExW(0, kWindowClass, Wide(plan.caption), kWindowStyle,
                                 outer.left, outer.top, outer.right - outer.left,
                                 outer.bottom - outer.top, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), &about);
  return about.window != nullptr;
}

void MakeInfoBox(AboutWindowState& about, const ControlBox& box) {
  const AboutWindowPlan& plan = *about.plan;
  about.infoBox = MakeControl(
      about, MSFTEDIT_CLASS, u"",
      WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, box,
      kInfoBoxId);
  HWND info = about.infoBox;
  SendMessageW(info, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
  SendMessageW(info, EM_SETBKGNDCOLOR, 0, ColourOf(plan.infoBackground));
  SetFont(about, info, kBodyFont);
  // The colour goes into the default format, so text added later has it too.
  CHARFORMAT2W format = {};
  format.cbSize = sizeof format;
  format.dwMask = CFM_COLOR;
  format.crTextColor = ColourOf(plan.infoForeground);
  SendMessageW(info, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
  SendMessageW(info, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  // The box is empty, so the text becomes its whole content.
  SendMessageW(info, EM_SETSEL, static_cast<WPARAM>(-1), -1);
  SendMessageW(info, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide(plan.bodyText)));
  SendMessageW(info, EM_SETSEL, 0, 0);
}

bool BuildAboutWindow(AboutWindowState& about) {
  const AboutWindowPlan& plan = *about.plan;
  if (!RegisterAboutClass(about) || !OpenAboutWindow(about)) return false;
  std::unique_ptr<AboutFonts::Loaded> none;
  ChooseFonts(about, &none);
  GiveWindowIcons(about);
  AboutControls created = plan.created(plan.innerWidth, static_cast<int>(about.dpi));
  about.placed = created;
  about.titleLine = MakeControl(about, L"STATIC", plan.titleText,
                                SS_CENTER | SS_NOPREFIX, created.TitleLine,
                                kTitleLineId);
  SetFont(about, about.titleLine, kTitleFont);
  about.closeButton = MakeControl(about, L"BUTTON", plan.closeCaption,
                                  WS_TABSTOP | BS_PUSHBUTTON, created.CloseButton,
                                  kCloseButtonId);
  SetButtonFont(about);
  MakeInfoBox(about, created.InfoBox);
  about.footerLine = MakeControl(about, L"STATIC", plan.footerText,
                                 SS_LEFT | SS_NOPREFIX, created.FooterLine,
                                 kFooterLineId);
  SetFont(about, about.footerLine, kFooterFont);
  // A window that the system placed on a monitor of another resolution
  // than the primary one's takes that one's size.
  UINT dpi = WindowDpi(about.window);
  if (dpi != about.dpi) Rescale(about, dpi, CentredOuter(plan, dpi));
  ShowWindow(about.window, SW_SHOWNORMAL);
  UpdateWindow(about.window);
  return true;
}

}  // namespace

AboutFonts CreateAboutFonts(const FontSpec (&fonts)[kAboutFontCount]) {
  AboutFonts::Loaded::Spec specs[kAboutFontCount];
  for (int i = 0; i < kAboutFontCount; ++i) {
    specs[i] = {fonts[i].face, fonts[i].points, fonts[i].weight};
  }
  // Made for the primary monitor, where the window opens.
  return AboutFonts(MakeFonts(specs, SystemDpi()));
}

int ShowAboutWindow(const AboutWindowPlan& plan, const AboutFonts& fonts) {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  HMODULE richEdit = LoadLibraryExW(L"msftedit.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  AboutWindowState about;
  about.plan = &plan;
  about.startUpFonts = fonts.loaded();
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
