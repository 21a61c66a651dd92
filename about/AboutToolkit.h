// The About window's toolkit side. The caller owns every fact of the window
// (texts, colours, fonts, geometry and its arithmetic); a backend only makes
// the toolkit show them, so the Windows and the Linux window stand alike.
#pragma once

#include <memory>
#include <string>

namespace tcv {

struct Rgb {
  unsigned char red = 0, green = 0, blue = 0;
};

// A control's place in the window's inner area, in pixels.
struct ControlBox {
  int x = 0, y = 0, width = 0, height = 0;
};

struct AboutControls {
  ControlBox TitleLine, CloseButton, InfoBox, FooterLine;
};

// A font by face name, point size (at the window's resolution) and weight
// (400 regular, 700 bold).
struct FontSpec {
  const char16_t* face = u"";
  int points = 0;
  int weight = 400;
};

enum AboutFont { kTitleFont, kBodyFont, kFooterFont, kAboutFontCount };

// The three fonts of the About window in the toolkit's own form, made once
// at start-up and kept by their maker for every window that shows them. An
// empty set leaves each control in the toolkit's default font.
class AboutFonts {
 public:
  struct Loaded;  // each backend's own

  AboutFonts();
  explicit AboutFonts(std::unique_ptr<Loaded> loaded);
  AboutFonts(AboutFonts&&) noexcept;
  AboutFonts& operator=(AboutFonts&&) noexcept;
  ~AboutFonts();

  const Loaded* loaded() const { return loaded_.get(); }

 private:
  std::unique_ptr<Loaded> loaded_;
};

// Makes the three fonts of the About window. Needs no window and no display.
AboutFonts CreateAboutFonts(const FontSpec (&fonts)[kAboutFontCount]);

struct AboutWindowPlan {
  std::u16string caption;       // the window's title
  std::u16string closeCaption;  // the button's caption
  std::u16string titleText, bodyText, footerText;
  int innerWidth = 0, innerHeight = 0;  // at 96 pixels per inch
  Rgb windowBackground, titleForeground, infoForeground, infoBackground;
  // A length of the 96-DPI geometry (the inner size) at dpi pixels per inch.
  int (*scaled)(int length, int dpi) = nullptr;
  // Where the controls stand when they are created at dpi pixels per inch,
  // and again when the window's resolution changes.
  AboutControls (*created)(int innerWidth, int dpi) = nullptr;
  // Where the controls stand for the inner size W x H in pixels at dpi.
  AboutControls (*layOut)(const AboutControls& current, int W, int H, int dpi) =
      nullptr;
  // The first pixel of a window of windowSize centred on screenSize.
  int (*centredStart)(int screenSize, int windowSize) = nullptr;
};

// Opens the window, lays it out once and handles its events until the
// close button or the window's close box ends it; then closes it. Returns 0,
// at once when no window can be made (on Linux: no display).
int ShowAboutWindow(const AboutWindowPlan& plan, const AboutFonts& fonts);

}  // namespace tcv
