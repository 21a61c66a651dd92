/*
 * Turns the window's 96-DPI design measures into pixel boxes: creation scales a fixed set, and
 * each later layout recomputes three boxes from the window's pixel size and carries the title's
 * box through.
 */
#include "about/AboutLayout.h"

#include <algorithm>
#include <cstdlib>

namespace tcv {
namespace {

ControlBox Scaled(const ControlBox& box, int dpi) {
  return {ScaledToDpi(box.x, dpi), ScaledToDpi(box.y, dpi), ScaledToDpi(box.width, dpi),
          ScaledToDpi(box.height, dpi)};
}

}  // namespace

int ScaledToDpi(int length, int dpi) {
  // Rounding the magnitude treats both signs alike, and the 64-bit product cannot overflow. At 144
  // DPI, 25 gives (3600 + 48) / 96 = 38 and -25 gives -38.
  long long magnitude = std::llabs(static_cast<long long>(length)) * dpi;
  int scaled = static_cast<int>((magnitude + 48) / 96);
  return length < 0 ? -scaled : scaled;
}

AboutControls AboutCreationGeometry(int innerWidth, int dpi) {
  AboutControls c;
  c.TitleLine = Scaled({10, 10, std::max(0, innerWidth - 20), 20}, dpi);
  c.CloseButton = Scaled({520, 220, 100, 25}, dpi);
  c.InfoBox = Scaled({20, 40, 600, 170}, dpi);
  c.FooterLine = Scaled({20, 220, 400, 20}, dpi);
  return c;
}

AboutControls LayOutAboutControls(const AboutControls& current, int W, int H, int dpi) {
  auto px = [dpi](int length) { return ScaledToDpi(length, dpi); };
  AboutControls c = current;
  // The button's right edge lines up with InfoBox's; both share the bottom
  // row with the footer, 40 (96-DPI) pixels above the bottom.
  c.CloseButton = {W - px(120), H - px(40), px(100), px(25)};
  c.InfoBox = {px(20), px(40), std::max(0, W - px(40)), std::max(0, H - px(90))};
  c.FooterLine = {px(20), H - px(40), px(400), px(25)};
  return c;
}

int CentredStart(int screenSize, int windowSize) {
  // The min turns a would-be negative start into 0; 1080 and 570 give 255.
  return (screenSize - std::min(screenSize, windowSize)) / 2;
}

}  // namespace tcv
