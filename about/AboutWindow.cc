/*
 * Gathers texts, colours, sizes and layout functions into one plan and hands it to the toolkit
 * backend. The plan is rebuilt for each run, while the fonts are made separately and passed in.
 */
#include "about/AboutWindow.h"

#include "about/AboutLayout.h"
#include "about/AboutTexts.h"
#include "about/AboutToolkit.h"

namespace tcv {
namespace {

constexpr int kInnerWidth = 920;
constexpr int kInnerHeight = 570;

AboutWindowPlan MakeAboutPlan() {
  AboutWindowPlan plan;
  plan.caption = u"О программе";
  plan.closeCaption = u"Закрыть";
  plan.titleText = RestoreText(AboutText::AboutTitleText);
  plan.bodyText = RestoreText(AboutText::AboutBodyText);
  plan.footerText = RestoreText(AboutText::AboutFooterText);
  plan.innerWidth = kInnerWidth;
  plan.innerHeight = kInnerHeight;
  plan.windowBackground = {228, 228, 228};
  plan.titleForeground = {0, 0, 255};
  plan.infoForeground = {0, 0, 0};
  plan.infoBackground = {255, 255, 255};
  plan.scaled = &ScaledToDpi;
  plan.created = &AboutCreationGeometry;
  plan.layOut = &LayOutAboutControls;
  plan.centredStart = &CentredStart;
  return plan;
}

}  // namespace

AboutFonts LoadAboutFonts() {
  // The order must follow AboutFont, whose values index this array.
  const FontSpec fonts[kAboutFontCount] = {
      {u"Times New Roman", 14, 700},  // TitleFont
      {u"Courier New", 13, 400},      // BodyFont
      {u"Times New Roman", 9, 400},   // FooterFont
  };
  return CreateAboutFonts(fonts);
}

int RunAboutWindow(const AboutFonts& fonts) {
  // The temporary plan lives until ShowAboutWindow returns, so a backend may keep pointers into it
  // while the window is open.
  return ShowAboutWindow(MakeAboutPlan(), fonts);
}

}  // namespace tcv
