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

// For an inner size W x H reached after the window opened at 920 x 570: the
// title keeps its creation width, the rest follow the bottom-right corner.
inline Placement Expected(int W, int H) {
  return {{10, 10, 900, 20},
          {W - 120, H - 40, 100, 25},
          {20, 40, W - 40, H - 90},
          {20, H - 40, 400, 25}};
}

}  // namespace tcv::test
