// Where the About window's four controls must stand, as both window tests
// read them back from the running window.
#pragma once

#include <ostream>

namespace tcv::test {

struct Box {
  int x, y, width, height;
  bool operator==(const Box& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << b.x << "," << b.y << " " << b.width << "x" << b.height;
}

struct Placement {
  Box title, button, info, footer;
  bool operator==(const Placement& o) const {
    return title == o.title && button == o.button && info == o.info && footer == o.footer;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Placement& p) {
  return out << "title " << p.title << ", button " << p.button << ", info " << p.info
             << ", footer " << p.footer;
}

// A length of the window's 96-DPI drawing at dpi, rounded as MulDiv rounds.
inline int AtDpi(int length, int dpi) { return (length * dpi + 48) / 96; }

// For an inner size W x H reached after the window opened at 920 x 570 (at
// 96 DPI; at other resolutions every length scaled): the title keeps its
// creation width, the rest follow the bottom-right corner.
inline Placement Expected(int W, int H, int dpi = 96) {
  auto px = [dpi](int length) { return AtDpi(length, dpi); };
  return {{px(10), px(10), px(900), px(20)},
          {W - px(120), H - px(40), px(100), px(25)},
          {px(20), px(40), W - px(40), H - px(90)},
          {px(20), H - px(40), px(400), px(25)}};
}

}  // namespace tcv::test
