// The About window's geometry, apart from any toolkit: both window backends
// place their controls with these functions. The geometry is drawn for 96
// pixels per inch; at any other resolution every length is scaled by
// dpi / 96, so the window looks the same at every display scaling.
#pragma once

#include "about/AboutToolkit.h"

namespace tcv {

// A length of the 96-DPI geometry at dpi pixels per inch, rounded to the
// nearest pixel (halves away from zero, as the system's MulDiv).
int ScaledToDpi(int length, int dpi);

// Where the four controls are created for an inner width given in 96-DPI
// units; TitleLine takes its width from it and keeps it for the life of the
// window (or until the window's resolution changes).
AboutControls AboutCreationGeometry(int innerWidth, int dpi = 96);

// Places CloseButton, InfoBox and FooterLine for the inner size W x H in
// pixels at dpi; TitleLine stays where current has it. Sizes never go below
// zero.
AboutControls LayOutAboutControls(const AboutControls& current, int W, int H,
                                  int dpi = 96);

// A window larger than the screen starts at the screen's edge.
int CentredStart(int screenSize, int windowSize);

}  // namespace tcv
