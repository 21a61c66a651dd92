// The About window in GTK 3. Controls stand at fixed pixel positions in a
// GtkLayout, which, unlike GtkFixed, asks nothing of the window's size, so the
// window can be made as small as on Windows. Colours and fonts come from one
// style sheet built from the plan. Built into the desktop module.
#include "about/gtk/AboutWindowGtk.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/posix/desktop/gtk/gtk_ready.h"

namespace tcv {
namespace {

// The window and its controls, owned by the tessra_show_about_window call that runs
// it; the signal handlers reach it through their user data.
struct AboutWindowState {
  const AboutWindowPlan* plan = nullptr;
  const AboutWindowGtkTexts* texts = nullptr;
  const AboutFonts::Loaded* fonts = nullptr;
  GtkCssProvider* styles = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  GtkWidget* titleLine = nullptr;
  GtkWidget* closeButton = nullptr;
  GtkWidget* infoBox = nullptr;
  GtkWidget* footerLine = nullptr;
  AboutControls created, placed;
  int laidOutWidth = -1, laidOutHeight = -1;
  bool running = false;
};

// GTK scales a window for the display by itself: the window is laid out in
// its 96-DPI units.
constexpr int kGtkDpi = 96;

enum class AboutEvent { kControlAction, kCloseRequest, kSizeChanged };

// The em height in pixels: points at the screen's resolution, rounded.
int FontPixels(int points) {
  double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
  if (dpi <= 0) dpi = 96;
  return static_cast<int>(std::lround(points * dpi / 72.0));
}

std::string CssColour(const Rgb& c) {
  char text[32];
  std::snprintf(text, sizeof text, "rgb(%d,%d,%d)", c.red, c.green, c.blue);
  return text;
}

std::string CssFont(const AboutFonts::Loaded* fonts, AboutFont which) {
  if (!fonts || fonts->fonts[which].face.empty()) return std::string();
  const AboutFonts::Loaded::Font& f = fonts->fonts[which];
  return "font-family: \"" + f.face + "\"; font-size: " +
         std::to_string(FontPixels(f.points)) +
         "px; font-weight: " + std::to_string(f.weight) + ";";
}

std::string AboutStyleSheet(const AboutWindowPlan& plan,
                            const AboutFonts::Loaded* fonts) {
  std::string window = CssColour(plan.windowBackground);
  return "#AboutWindow, #AboutArea, #TitleLine, #FooterLine { background-color: " +
         window + "; }\n"
         "#TitleLine label { color: " + CssColour(plan.titleForeground) + "; " +
         CssFont(fonts, kTitleFont) + " }\n"
         "#FooterLine label { " + CssFont(fonts, kFooterFont) + " }\n"
         // The text view lays its text out in its own node's font; the colours
         // belong to its text node.
         "#InfoBox textview { " + CssFont(fonts, kBodyFont) + " }\n"
         "#InfoBox text { color: " + CssColour(plan.infoForeground) +
         "; background-color: " + CssColour(plan.infoBackground) + "; }\n"
         // Theme buttons are taller than the 25 pixels the layout gives them.
         "#CloseButton { min-height: 0; padding-top: 0; padding-bottom: 0; }\n";
}

// The style sheet applies to the screen while its window is open.
void ApplyStyleSheet(AboutWindowState& about) {
  about.styles = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      about.styles, AboutStyleSheet(*about.plan, about.fonts).c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                            GTK_STYLE_PROVIDER(about.styles),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void RemoveStyleSheet(AboutWindowState& about) {
  gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(),
                                               GTK_STYLE_PROVIDER(about.styles));
  g_object_unref(about.styles);
  about.styles = nullptr;
}

void Place(AboutWindowState& about, GtkWidget* widget, const ControlBox& box) {
  gtk_layout_move(GTK_LAYOUT(about.area), widget, box.x, box.y);
  gtk_widget_set_size_request(widget, box.width, box.height);
}

// A static text line. Its font may be taller than the line's box; the inner
// layout cuts the text at the box, as a Windows static control does.
GtkWidget* MakeTextLine(AboutWindowState& about, const char* name,
                        const std::string& text, float xalign,
                        const ControlBox& box) {
  GtkWidget* clip = gtk_layout_new(nullptr, nullptr);
  gtk_widget_set_name(clip, name);
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), xalign);
  gtk_label_set_yalign(GTK_LABEL(label), 0);
  gtk_widget_set_size_request(label, box.width, -1);
  gtk_layout_put(GTK_LAYOUT(clip), label, 0, 0);
  gtk_layout_put(GTK_LAYOUT(about.area), clip, box.x, box.y);
  gtk_widget_set_size_request(clip, box.width, box.height);
  return clip;
}

GtkWidget* MakeInfoBox(AboutWindowState& about) {
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_widget_set_name(scroller, "InfoBox");
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller),
                                 GTK_POLICY_EXTERNAL, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller),
                                      GTK_SHADOW_IN);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  const std::string& body = about.texts->bodyText;
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_insert(buffer, &end, body.c_str(),
                         static_cast<gint>(body.size()));
  gtk_container_add(GTK_CONTAINER(scroller), view);
  const ControlBox& box = about.created.InfoBox;
  gtk_layout_put(GTK_LAYOUT(about.area), scroller, box.x, box.y);
  gtk_widget_set_size_request(scroller, box.width, box.height);
  return scroller;
}

void LayOutAboutWindow(AboutWindowState& about) {
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(about.window), &width, &height);
  about.placed = about.plan->layOut(about.placed, width, height, kGtkDpi);
  Place(about, about.closeButton, about.placed.CloseButton);
  Place(about, about.infoBox, about.placed.InfoBox);
  Place(about, about.footerLine, about.placed.FooterLine);
  about.laidOutWidth = width;
  about.laidOutHeight = height;
}

// 1 keeps the event loop going, 0 ends it.
int DispatchAboutEvent(AboutWindowState& about, AboutEvent event,
                       GtkWidget* control) {
  switch (event) {
    case AboutEvent::kControlAction:
      return control == about.closeButton ? 0 : 1;
    case AboutEvent::kCloseRequest:
      return 0;
    case AboutEvent::kSizeChanged:
      LayOutAboutWindow(about);
      return 1;
  }
  return 1;
}

void Handle(gpointer state, AboutEvent event, GtkWidget* control) {
  AboutWindowState& about = *static_cast<AboutWindowState*>(state);
  if (DispatchAboutEvent(about, event, control) == 0) about.running = false;
}

void OnClicked(GtkWidget* button, gpointer state) {
  Handle(state, AboutEvent::kControlAction, button);
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer state) {
  Handle(state, AboutEvent::kCloseRequest, nullptr);
  return TRUE;  // the window is destroyed after the loop, not by GTK
}

// A window destroyed from outside (its X connection's client killed) must not
// leave the loop waiting for ever.
void OnDestroy(GtkWidget*, gpointer state) {
  AboutWindowState& about = *static_cast<AboutWindowState*>(state);
  about.window = nullptr;
  about.running = false;
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer state) {
  const AboutWindowState& about = *static_cast<AboutWindowState*>(state);
  bool minimised = gdk_window_get_state(event->window) & GDK_WINDOW_STATE_ICONIFIED;
  bool resized = event->width != about.laidOutWidth ||
                 event->height != about.laidOutHeight;
  if (resized && !minimised) Handle(state, AboutEvent::kSizeChanged, nullptr);
  return FALSE;
}

void CentreOnScreen(const AboutWindowState& about) {
  const AboutWindowPlan& plan = *about.plan;
  GdkRectangle screen = {0, 0, plan.innerWidth, plan.innerHeight};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_geometry(monitor, &screen);
  // The frame belongs to the window manager and is unknown before the window
  // is shown; the inner size stands in for the outer one.
  gtk_window_move(GTK_WINDOW(about.window),
                  screen.x + plan.centredStart(screen.width, plan.innerWidth),
                  screen.y + plan.centredStart(screen.height, plan.innerHeight));
}

void BuildAboutWindow(AboutWindowState& about) {
  const AboutWindowPlan& plan = *about.plan;
  ApplyStyleSheet(about);
  about.created = plan.created(plan.innerWidth, kGtkDpi);
  about.placed = about.created;
  about.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(about.window, "AboutWindow");
  gtk_window_set_title(GTK_WINDOW(about.window),
                       about.texts->caption.c_str());
  gtk_window_set_default_size(GTK_WINDOW(about.window), plan.innerWidth,
                              plan.innerHeight);
  CentreOnScreen(about);

  about.area = gtk_layout_new(nullptr, nullptr);
  gtk_widget_set_name(about.area, "AboutArea");
  gtk_container_add(GTK_CONTAINER(about.window), about.area);

  about.titleLine = MakeTextLine(about, "TitleLine", about.texts->titleText, 0.5f,
                                 about.created.TitleLine);
  about.closeButton =
      gtk_button_new_with_label(about.texts->closeCaption.c_str());
  gtk_widget_set_name(about.closeButton, "CloseButton");
  gtk_layout_put(GTK_LAYOUT(about.area), about.closeButton,
                 about.created.CloseButton.x, about.created.CloseButton.y);
  gtk_widget_set_size_request(about.closeButton, about.created.CloseButton.width,
                              about.created.CloseButton.height);
  about.infoBox = MakeInfoBox(about);
  about.footerLine = MakeTextLine(about, "FooterLine", about.texts->footerText, 0.0f,
                                  about.created.FooterLine);

  g_signal_connect(about.closeButton, "clicked", G_CALLBACK(OnClicked), &about);
  g_signal_connect(about.window, "delete-event", G_CALLBACK(OnDelete), &about);
  g_signal_connect(about.window, "destroy", G_CALLBACK(OnDestroy), &about);
  g_signal_connect(about.window, "configure-event", G_CALLBACK(OnConfigure),
                   &about);
  gtk_widget_show_all(about.window);
}

}  // namespace
}  // namespace tcv

extern "C" int tessra_show_about_window(const tcv::AboutWindowPlan* plan,
                                        const tcv::AboutWindowGtkTexts* texts,
                                        const tcv::AboutFonts::Loaded* fonts) {
  using namespace tcv;
  if (!GtkReady()) return 0;
  AboutWindowState about;
  about.plan = plan;
  about.texts = texts;
  about.fonts = fonts;
  BuildAboutWindow(about);
  LayOutAboutWindow(about);
  about.running = true;
  while (about.running) gtk_main_iteration();
  if (about.window) {
    // The handlers must not reach the state once this call has returned.
    g_signal_handlers_disconnect_by_data(about.window, &about);
    g_signal_handlers_disconnect_by_data(about.closeButton, &about);
    gtk_widget_destroy(about.window);
  }
  while (gtk_events_pending()) gtk_main_iteration();
  RemoveStyleSheet(about);
  return 0;
}
