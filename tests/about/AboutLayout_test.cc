/*
 * Checks the About window's arithmetic against tables of sizes and boxes, without opening a
 * window. AboutCreationGeometry gives the boxes a new window starts with; LayOutAboutControls
 * takes them with the present inner size and places them for it. Both calls get the same DPI,
 * because the boxes passed between them are already in scaled pixels.
 */
#include "about/AboutLayout.h"

#include <gtest/gtest.h>

namespace tcv {

// Found by argument-dependent lookup, so outside the anonymous namespace.
bool operator==(const ControlBox& a, const ControlBox& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Lets a failed EXPECT_EQ show a box as 10,10 900x20, where gtest would otherwise dump its bytes.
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

// Button and footer stand 40 above the bottom edge, the button's left side 120 from the right
// edge; the info box measures W - 40 by H - 90. So 920 x 570 gives a button at 800,530 and a box
// of 880 x 480. The box's size stops at zero: 30 x 60 would make it -10 x -30. Positions may go
// negative.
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

// The window at each display scaling: the 96-DPI geometry with every length
// scaled by dpi / 96 and rounded as the system's MulDiv does.
TEST(AboutLayout, ScalesWithTheDisplayResolution) {
  // Lengths are rounded before they are subtracted. At 120 DPI the height 570 becomes 712.5, so
  // 713, and the 90 kept free around the info box 112.5, so 113, which leaves 713 - 113 = 600.
  struct Case {
    int dpi;
    int W, H;  // the window's inner size at that resolution
    AboutControls created, placed;
  } cases[] = {
      {96, 920, 570,
       {{10, 10, 900, 20}, {520, 220, 100, 25}, {20, 40, 600, 170}, {20, 220, 400, 20}},
       {{10, 10, 900, 20}, {800, 530, 100, 25}, {20, 40, 880, 480}, {20, 530, 400, 25}}},
      {120, 1150, 713,
       {{13, 13, 1125, 25}, {650, 275, 125, 31}, {25, 50, 750, 213}, {25, 275, 500, 25}},
       {{13, 13, 1125, 25}, {1000, 663, 125, 31}, {25, 50, 1100, 600}, {25, 663, 500, 31}}},
      {144, 1380, 855,
       {{15, 15, 1350, 30}, {780, 330, 150, 38}, {30, 60, 900, 255}, {30, 330, 600, 30}},
       {{15, 15, 1350, 30}, {1200, 795, 150, 38}, {30, 60, 1320, 720}, {30, 795, 600, 38}}},
      {192, 1840, 1140,
       {{20, 20, 1800, 40}, {1040, 440, 200, 50}, {40, 80, 1200, 340}, {40, 440, 800, 40}},
       {{20, 20, 1800, 40}, {1600, 1060, 200, 50}, {40, 80, 1760, 960}, {40, 1060, 800, 50}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " DPI");
    EXPECT_EQ(ScaledToDpi(920, c.dpi), c.W);
    EXPECT_EQ(ScaledToDpi(570, c.dpi), c.H);
    AboutControls created = AboutCreationGeometry(920, c.dpi);
    EXPECT_EQ(created.TitleLine, c.created.TitleLine);
    EXPECT_EQ(created.CloseButton, c.created.CloseButton);
    EXPECT_EQ(created.InfoBox, c.created.InfoBox);
    EXPECT_EQ(created.FooterLine, c.created.FooterLine);
    AboutControls placed = LayOutAboutControls(created, c.W, c.H, c.dpi);
    EXPECT_EQ(placed.TitleLine, c.placed.TitleLine);
    EXPECT_EQ(placed.CloseButton, c.placed.CloseButton);
    EXPECT_EQ(placed.InfoBox, c.placed.InfoBox);
    EXPECT_EQ(placed.FooterLine, c.placed.FooterLine);
  }
}

// A window moved to a screen of another resolution starts again from the
// creation geometry at the new resolution: the title keeps its creation width
// in 96-DPI units, not the pixels it had.
TEST(AboutLayout, ARescaledWindowKeepsItsTitleIn96DpiUnits) {
  // Both windows are 1000 x 600 in 96-DPI units. A title that kept its pixels would stay 900 wide
  // at 144 DPI instead of 1350.
  AboutControls at96 = LayOutAboutControls(AboutCreationGeometry(920), 1000, 600);
  AboutControls at144 =
      LayOutAboutControls(AboutCreationGeometry(920, 144), 1500, 900, 144);
  EXPECT_EQ(at96.TitleLine, (ControlBox{10, 10, 900, 20}));
  EXPECT_EQ(at144.TitleLine, (ControlBox{15, 15, 1350, 30}));
  EXPECT_EQ(at144.CloseButton, (ControlBox{1320, 840, 150, 38}));
  EXPECT_EQ(at144.InfoBox, (ControlBox{30, 60, 1440, 765}));
}

// Halves round away from zero: 12.5 gives 13 and -12.5 gives -13. Length 1 at 48 DPI is exactly a
// half and becomes 1; at 47 it falls just short and becomes 0.
TEST(AboutLayout, RoundsScaledLengthsAsMulDiv) {
  struct Case {
    int length, dpi, scaled;
  } cases[] = {
      {10, 120, 13}, {25, 120, 31}, {90, 120, 113}, {25, 144, 38}, {-10, 120, -13},
      {0, 144, 0},   {7, 96, 7},    {1, 48, 1},     {1, 47, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaledToDpi(c.length, c.dpi), c.scaled) << c.length << " at " << c.dpi;
  }
}

// Half the spare space, rounded down: (1024 - 609) / 2 = 207.5 gives 207. A window of 936 on a
// screen of 800 starts at 0, not at -68.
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
