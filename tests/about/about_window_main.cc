// Shows the About window as the program's information mode does, for the
// window tests: fonts first, then the window until it is closed.
#include "about/AboutWindow.h"

int main() {
  tcv::AboutFonts fonts = tcv::LoadAboutFonts();
  return tcv::RunAboutWindow(fonts);
}
