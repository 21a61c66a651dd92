#include "about/AboutLayout.h"

#include <algorithm>

namespace tcv {

AboutControls AboutCreationGeometry(int innerWidth) {
  AboutControls c;
  c.TitleLine = {10, 10, std::max(0, innerWidth - 20), 20};
  c.CloseButton = {520, 220, 100, 25};
  c.InfoBox = {20, 40, 600, 170};
  c.FooterLine = {20, 220, 400, 20};
  return c;
}

AboutControls LayOutAboutControls(const AboutControls& current, int W, int H) {
  AboutControls c = current;
  // The button's right edge lines up with InfoBox's; both share the bottom
  // row with the footer, 40 pixels above the bottom.
  c.CloseButton = {W - 120, H - 40, 100, 25};
  c.InfoBox = {20, 40, std::max(0, W - 40), std::max(0, H - 90)};
  c.FooterLine = {20, H - 40, 400, 25};
  return c;
}

int CentredStart(int screenSize, int windowSize) {
  return (screenSize - std::min(screenSize, windowSize)) / 2;
}

}  // namespace tcv
