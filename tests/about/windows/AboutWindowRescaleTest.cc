// The About window in this process, told that it has come to a monitor of
// another resolution, as Windows tells it when the window is dragged there:
// it takes the size given, makes its fonts and icons for the resolution, and
// places every control again, the title line at its creation width scaled.
#include <windows.h>
#include <richedit.h>
#include <gtest/gtest.h>

#include <thread>

#include "about/AboutWindow.h"
#include "tests/about/ExpectedPlacement.h"
#include "tests/about/windows/WindowPlacement.h"
#include "tests/support/IconWidth.h"

namespace {

using tcv::test::Expected;
using tcv::test::ExpectPlacementSoon;
using tcv::test::Placement;
using tcv::test::PlacementOf;

constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED

HWND FindAboutWindow() {
  for (int i = 0; i < 400; ++i) {
    HWND window = FindWindowW(nullptr, L"О программе");
    if (window && IsWindowVisible(window) && GetWindow(window, GW_CHILD)) return window;
    Sleep(50);
  }
  return nullptr;
}

HWND Control(HWND window, int index) {
  HWND c = GetWindow(window, GW_CHILD);
  for (int i = 0; c && i < index; ++i) c = GetWindow(c, GW_HWNDNEXT);
  return c;
}

// RichEdit keeps its font as a character format, in twips, converted from
// pixels at the screen's 96 DPI.
LONG RichEditFontHeight(HWND box) {
  CHARFORMAT2W format = {};
  format.cbSize = sizeof format;
  SendMessageW(box, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  return -MulDiv(format.yHeight, 96, 1440);
}

LONG FontHeight(HWND control) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW logFont = {};
  if (!font || !GetObjectW(font, sizeof logFont, &logFont)) return 0;
  return logFont.lfHeight;
}

int IconWidth(HWND window, WPARAM which) {
  auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
  return tcv::test::IconWidth(icon);
}

// The outer rectangle that Windows suggests for the inner size W x H.
RECT SuggestedFor(HWND window, int W, int H) {
  RECT outer = {0, 0, W, H};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
  OffsetRect(&outer, 40 - outer.left, 30 - outer.top);
  return outer;
}

SIZE InnerSize(HWND window) {
  RECT r = {};
  GetClientRect(window, &r);
  return {r.right, r.bottom};
}

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

TEST(AboutWindowRescale, FollowsTheResolutionOfItsMonitor) {
  ASSERT_EQ(SystemDpi(), 96) << "the test starts from a 96-DPI system";
  tcv::AboutFonts fonts = tcv::LoadAboutFonts();
  std::thread shown([&fonts] { tcv::RunAboutWindow(fonts); });
  HWND window = FindAboutWindow();
  if (!window) shown.detach();
  ASSERT_NE(window, nullptr);
  HWND title = Control(window, 0), button = Control(window, 1), info = Control(window, 2),
       footer = Control(window, 3);

  // Points at 96 DPI: 14, 13 and 9 points are 19, 17 and 12 pixels.
  ExpectPlacementSoon(window, Expected(920, 570));
  EXPECT_EQ(FontHeight(title), -19);
  EXPECT_EQ(RichEditFontHeight(info), -17);
  EXPECT_EQ(FontHeight(footer), -12);
  const LONG buttonFontAt96 = FontHeight(button);
  EXPECT_EQ(IconWidth(window, ICON_SMALL), 16);
  EXPECT_EQ(IconWidth(window, ICON_BIG), 32);

  // The suggested sizes fit the test's 1280 x 1024 desktop, which bounds a
  // window's size; the layout follows whatever size the window is given.
  struct Step {
    int dpi, W, H;
    LONG titleFont, bodyFont, footerFont;
    int smallIcon, bigIcon;
  } steps[] = {
      {144, 1200, 800, -28, -26, -18, 24, 48},
      {192, 1240, 960, -37, -35, -24, 32, 64},
      {96, 920, 570, -19, -17, -12, 16, 32},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.dpi << " DPI");
    RECT suggested = SuggestedFor(window, step.W, step.H);
    SendMessageW(window, kDpiChanged, MAKEWPARAM(step.dpi, step.dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    SIZE inner = InnerSize(window);
    EXPECT_EQ(inner.cx, step.W);
    EXPECT_EQ(inner.cy, step.H);
    EXPECT_EQ(PlacementOf(window), Expected(step.W, step.H, step.dpi));
    EXPECT_EQ(FontHeight(title), step.titleFont);
    EXPECT_EQ(RichEditFontHeight(info), step.bodyFont);
    EXPECT_EQ(FontHeight(footer), step.footerFont);
    EXPECT_EQ(FontHeight(button), MulDiv(buttonFontAt96, step.dpi, 96));
    EXPECT_EQ(IconWidth(window, ICON_SMALL), step.smallIcon);
    EXPECT_EQ(IconWidth(window, ICON_BIG), step.bigIcon);
  }

  PostMessageW(window, WM_CLOSE, 0, 0);
  shown.join();
}

}  // namespace
