// The About window's geometry, apart from any toolkit: both window backends
// place their controls with these functions.
#pragma once

#include "about/AboutToolkit.h"

namespace tcv {

// Where the four controls are created; TitleLine takes its width from the
// inner width given at creation and keeps it for the life of the window.
AboutControls AboutCreationGeometry(int innerWidth);

// Places CloseButton, InfoBox and FooterLine for the inner size W x H;
// TitleLine stays where current has it. Sizes never go below zero.
AboutControls LayOutAboutControls(const AboutControls& current, int W, int H);

// A window larger than the screen starts at the screen's edge.
int CentredStart(int screenSize, int windowSize);

}  // namespace tcv
