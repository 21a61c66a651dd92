// The executable's side of the GTK About window: fonts are only recorded at
// start-up, and the window is made by the desktop module, loaded when the
// window is first shown.
#include <memory>

#include "about/AboutToolkit.h"
#include "about/gtk/AboutWindowGtk.h"
#include "platform/platform.h"
#include "platform/posix/desktop/desktop_module.h"

namespace tcv {

AboutFonts::AboutFonts() = default;
AboutFonts::AboutFonts(std::unique_ptr<Loaded> loaded) : loaded_(std::move(loaded)) {}
AboutFonts::AboutFonts(AboutFonts&&) noexcept = default;
AboutFonts& AboutFonts::operator=(AboutFonts&&) noexcept = default;
AboutFonts::~AboutFonts() = default;

AboutFonts CreateAboutFonts(const FontSpec (&fonts)[kAboutFontCount]) {
  auto loaded = std::make_unique<AboutFonts::Loaded>();
  for (int i = 0; i < kAboutFontCount; ++i) {
    loaded->fonts[i] = AboutFonts::Loaded::Font{Utf16ToUtf8(fonts[i].face),
                                                fonts[i].points, fonts[i].weight};
  }
  return AboutFonts(std::move(loaded));
}

int ShowAboutWindow(const AboutWindowPlan& plan, const AboutFonts& fonts) {
  auto show = reinterpret_cast<decltype(&tessra_show_about_window)>(
      DesktopModuleEntry("tessra_show_about_window"));
  if (!show) return 0;
  AboutWindowGtkTexts texts;
  texts.caption = Utf16ToUtf8(plan.caption);
  texts.closeCaption = Utf16ToUtf8(plan.closeCaption);
  texts.titleText = Utf16ToUtf8(plan.titleText);
  texts.bodyText = Utf16ToUtf8(plan.bodyText);
  texts.footerText = Utf16ToUtf8(plan.footerText);
  return show(&plan, &texts, fonts.loaded());
}

}  // namespace tcv
