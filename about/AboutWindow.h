// The information window shown when the program is started without exactly
// one argument.
#pragma once

namespace tcv {

// Creates TitleFont, BodyFont and FooterFont; called once at start-up,
// before the run mode is chosen.
void LoadAboutFonts();

// Shows the About window until it is closed. Returns 0, at once when no
// window can be made.
int RunAboutWindow();

}  // namespace tcv
