// The information window shown when the program is started without exactly
// one argument.
#pragma once

#include "about/AboutToolkit.h"

namespace tcv {

// Makes TitleFont, BodyFont and FooterFont; called once at start-up, before
// the run mode is chosen. The caller keeps them while windows may show them.
AboutFonts LoadAboutFonts();

// Shows the About window in the given fonts until it is closed. Returns 0,
// at once when no window can be made.
int RunAboutWindow(const AboutFonts& fonts);

}  // namespace tcv
