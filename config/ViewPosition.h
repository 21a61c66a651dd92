// Where the viewer's view opens. -1 in any number marks it unset.
#pragma once

#include <cstdint>

namespace tcv {

struct ViewPosition {
  int32_t Level = -1;  // counted from 0; files hold it counted from 1
  int32_t Mode = -1;   // the view mode, equal to a tile layer
  int64_t X = -1;      // the view's centre in pixels of the level
  int64_t Y = -1;

  // Only a position with all four numbers 0 or more is used or stored.
  bool Usable() const { return Level >= 0 && Mode >= 0 && X >= 0 && Y >= 0; }
};

}  // namespace tcv
