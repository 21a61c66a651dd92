// The message boxes of this process: their caption and task bar button carry
// the program's icon, and their body keeps the system's icon for the kind of
// message (the information icon or none).
#include <windows.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/desktop.h"
#include "tests/support/IconWidth.h"

namespace {

using tcv::test::IconWidth;

constexpr int kBodyIconControls[] = {0x14, 0x440};  // Windows', Wine's

HWND FindBox(const wchar_t* title) {
  for (int i = 0; i < 400; ++i) {
    HWND box = FindWindowW(L"#32770", title);
    DWORD pid = 0;
    if (box) GetWindowThreadProcessId(box, &pid);
    if (box && pid == GetCurrentProcessId() && IsWindowVisible(box)) return box;
    Sleep(50);
  }
  return nullptr;
}

HICON BodyIcon(HWND box) {
  for (int id : kBodyIconControls) {
    HWND icon = GetDlgItem(box, id);
    if (icon && IsWindowVisible(icon)) {
      if (HICON shown = reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0))) {
        return shown;
      }
    }
  }
  return nullptr;
}

HICON WindowIcon(HWND box, WPARAM which) {
  return reinterpret_cast<HICON>(SendMessageW(box, WM_GETICON, which, 0));
}

TEST(MessageBoxIcon, TheCaptionHasTheProgramsIconTheBodyItsOwn) {
  struct Case {
    const wchar_t* title;
    bool information;
  } cases[] = {{L"Сведения", true}, {L"Ошибка", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.information ? "information" : "plain");
    std::u16string title(reinterpret_cast<const char16_t*>(c.title));
    std::thread shown([&] { tcv::ShowMessageBox(title, u"Текст", c.information); });
    HWND box = FindBox(c.title);
    if (!box) shown.detach();
    ASSERT_NE(box, nullptr);

    // Sized for the box's resolution, 96 DPI here.
    HICON big = WindowIcon(box, ICON_BIG), small = WindowIcon(box, ICON_SMALL);
    EXPECT_EQ(IconWidth(big), 32);
    EXPECT_EQ(IconWidth(small), 16);
    HICON body = BodyIcon(box);
    EXPECT_EQ(body != nullptr, c.information);
    if (body) {
      EXPECT_NE(body, big);
      EXPECT_NE(body, small);
    }

    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    shown.join();
  }
}

}  // namespace
