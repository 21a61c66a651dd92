// The About window's GTK backend lives in the desktop module
// (platform/posix/desktop/desktop_module.h), so that a run without a window
// loads no GTK. What both sides of the module share: the executable records
// the fonts and turns the plan's texts into GTK's UTF-8; the module makes
// the window from them. Both sides are built together by one compiler.
#pragma once

#include <string>

#include "about/AboutToolkit.h"

namespace tcv {

// GTK takes fonts as style sheet text, so a loaded font is its description,
// realised when a window shows it.
struct AboutFonts::Loaded {
  struct Font {
    std::string face;
    int points = 0;
    int weight = 400;
  };
  Font fonts[kAboutFontCount];
};

// The plan's texts in UTF-8.
struct AboutWindowGtkTexts {
  std::string caption, closeCaption, titleText, bodyText, footerText;
};

}  // namespace tcv

// The window of ShowAboutWindow, in the module. fonts may be null (the
// toolkit's default fonts). Returns 0, at once when GTK cannot start.
extern "C" int tessra_show_about_window(const tcv::AboutWindowPlan* plan,
                                        const tcv::AboutWindowGtkTexts* texts,
                                        const tcv::AboutFonts::Loaded* fonts);
