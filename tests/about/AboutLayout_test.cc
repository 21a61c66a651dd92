#include "about/AboutLayout.h"

#include <gtest/gtest.h>

namespace tcv {

// Found by argument-dependent lookup, so outside the anonymous namespace.
bool operator==(const ControlBox& a, const ControlBox& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::ostream& operator<<(std::ostream& out, const ControlBox& b) {
  return out << b.x << "," << b.y << " " << b.width << "x" << b.height;
}

namespace {

TEST(AboutLayout, CreationGeometry) {
  AboutControls c = AboutCreationGeometry(920);
  EXPECT_EQ(c.TitleLine, (ControlBox{10, 10, 900, 20}));
  EXPECT_EQ(c.CloseButton, (ControlBox{520, 220, 100, 25}));
  EXPECT_EQ(c.InfoBox, (ControlBox{20, 40, 600, 170}));
  EXPECT_EQ(c.FooterLine, (ControlBox{20, 220, 400, 20}));
}

TEST(AboutLayout, PlacesControlsForTheInnerSize) {
  struct Case {
    int W, H;
    ControlBox closeButton, infoBox, footerLine;
  } cases[] = {
      {920, 570, {800, 530, 100, 25}, {20, 40, 880, 480}, {20, 530, 400, 25}},
      {1200, 800, {1080, 760, 100, 25}, {20, 40, 1160, 710}, {20, 760, 400, 25}},
      {600, 300, {480, 260, 100, 25}, {20, 40, 560, 210}, {20, 260, 400, 25}},
      {40, 90, {-80, 50, 100, 25}, {20, 40, 0, 0}, {20, 50, 400, 25}},
      {30, 60, {-90, 20, 100, 25}, {20, 40, 0, 0}, {20, 20, 400, 25}},
      {0, 0, {-120, -40, 100, 25}, {20, 40, 0, 0}, {20, -40, 400, 25}},
  };
  const AboutControls created = AboutCreationGeometry(920);
  for (const Case& c : cases) {
    AboutControls placed = LayOutAboutControls(created, c.W, c.H);
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
    EXPECT_EQ(placed.CloseButton, c.closeButton);
    EXPECT_EQ(placed.InfoBox, c.infoBox);
    EXPECT_EQ(placed.FooterLine, c.footerLine);
    // The title line keeps its creation width, even when it no longer fits.
    EXPECT_EQ(placed.TitleLine, (ControlBox{10, 10, 900, 20}));
  }
}

TEST(AboutLayout, CentresAndKeepsOversizedWindowsOnScreen) {
  struct Case {
    int screen, window, start;
  } cases[] = {
      {1280, 936, 172}, {1024, 609, 207}, {800, 936, 0}, {936, 936, 0}, {937, 936, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CentredStart(c.screen, c.window), c.start) << c.screen << " " << c.window;
  }
}

}  // namespace
}  // namespace tcv
