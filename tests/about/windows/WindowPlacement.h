// Where the About window's controls stand, read from a real Win32 window;
// shared by the test that drives the program and the one that rescales the
// window in its own process.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <vector>

#include "tests/about/ExpectedPlacement.h"

namespace tcv::test {

// The controls in the order in which they were created.
inline std::vector<HWND> ControlsOf(HWND window) {
  std::vector<HWND> controls;
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    controls.push_back(c);
  }
  return controls;
}

inline Box BoxOf(HWND window, HWND control) {
  RECT r = {};
  GetWindowRect(control, &r);
  MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

inline Placement PlacementOf(HWND window) {
  std::vector<HWND> c = ControlsOf(window);
  if (c.size() != 4) return {};
  return {BoxOf(window, c[0]), BoxOf(window, c[1]), BoxOf(window, c[2]),
          BoxOf(window, c[3])};
}

// Waits until the controls stand as expected, then checks it, so that a
// failure shows what was seen.
inline void ExpectPlacementSoon(HWND window, const Placement& expected) {
  for (int i = 0; i < 200 && !(PlacementOf(window) == expected); ++i) Sleep(50);
  EXPECT_EQ(PlacementOf(window), expected);
}

}  // namespace tcv::test
