// The About window in GTK 3. Controls stand at fixed pixel positions in a
// GtkLayout, which, unlike GtkFixed, asks nothing of the window's size, so the
// window can be made as small as on Windows. Colours and fonts come from one
// style sheet built from the plan.
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/about_window.h"
#include "platform/platform.h"
#include "platform/posix/gtk_ready.h"

namespace tcv {
namespace {

struct LoadedFont {
  std::string face;
  int points = 0;
  int weight = 400;
};
LoadedFont g_fonts[kAboutFontCount];

// The window and its controls, alive only while ShowAboutWindow runs.
struct AboutWindowState {
  const AboutWindowPlan* plan = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  GtkWidget* titleLine = nullptr;
  GtkWidget* closeButton = nullptr;
  GtkWidget* infoBox = nullptr;
  GtkWidget* footerLine = nullptr;
  AboutControls placed;
  int laidOutWidth = -1, laidOutHeight = -1;
  bool running = false;
};
AboutWindowState g_about;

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

std::string CssFont(AboutFont which) {
  const LoadedFont& f = g_fonts[which];
  if (f.face.empty()) return std::string();
  return "font-family: \"" + f.face + "\"; font-size: " +
         std::to_string(FontPixels(f.points)) +
         "px; font-weight: " + std::to_string(f.weight) + ";";
}

std::string AboutStyleSheet(const AboutWindowPlan& plan) {
  std::string window = CssColour(plan.windowBackground);
  return "#AboutWindow, #AboutArea, #TitleLine, #FooterLine { background-color: " +
         window + "; }\n"
         "#TitleLine label { color: " + CssColour(plan.titleForeground) + "; " +
         CssFont(kTitleFont) + " }\n"
         "#FooterLine label { " + CssFont(kFooterFont) + " }\n"
         // The text view lays its text out in its own node's font; the colours
         // belong to its text node.
         "#InfoBox textview { " + CssFont(kBodyFont) + " }\n"
         "#InfoBox text { color: " + CssColour(plan.infoForeground) +
         "; background-color: " + CssColour(plan.infoBackground) + "; }\n"
         // Theme buttons are taller than the 25 pixels the layout gives them.
         "#CloseButton { min-height: 0; padding-top: 0; padding-bottom: 0; }\n";
}

// One style sheet for the screen, reloaded for each window.
void ApplyStyleSheet(const AboutWindowPlan& plan) {
  static GtkCssProvider* provider = nullptr;
  if (!provider) {
    provider = gtk_css_provider_new();
    gtk_style_context_add_provider_for_screen(
        gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_css_provider_load_from_data(provider, AboutStyleSheet(plan).c_str(), -1,
                                  nullptr);
}

void Place(GtkWidget* widget, const ControlBox& box) {
  gtk_layout_move(GTK_LAYOUT(g_about.area), widget, box.x, box.y);
  gtk_widget_set_size_request(widget, box.width, box.height);
}

// A static text line. Its font may be taller than the line's box; the inner
// layout cuts the text at the box, as a Windows static control does.
GtkWidget* MakeTextLine(const char* name, const std::u16string& text,
                        float xalign, const ControlBox& box) {
  GtkWidget* clip = gtk_layout_new(nullptr, nullptr);
  gtk_widget_set_name(clip, name);
  GtkWidget* label = gtk_label_new(Utf16ToUtf8(text).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), xalign);
  gtk_label_set_yalign(GTK_LABEL(label), 0);
  gtk_widget_set_size_request(label, box.width, -1);
  gtk_layout_put(GTK_LAYOUT(clip), label, 0, 0);
  gtk_layout_put(GTK_LAYOUT(g_about.area), clip, box.x, box.y);
  gtk_widget_set_size_request(clip, box.width, box.height);
  return clip;
}

GtkWidget* MakeInfoBox(const AboutWindowPlan& plan) {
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
  std::string body = Utf16ToUtf8(plan.bodyText);
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_insert(buffer, &end, body.c_str(),
                         static_cast<gint>(body.size()));
  gtk_container_add(GTK_CONTAINER(scroller), view);
  const ControlBox& box = plan.created.InfoBox;
  gtk_layout_put(GTK_LAYOUT(g_about.area), scroller, box.x, box.y);
  gtk_widget_set_size_request(scroller, box.width, box.height);
  return scroller;
}

void LayOutAboutWindow() {
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(g_about.window), &width, &height);
  g_about.placed = g_about.plan->layOut(g_about.placed, width, height);
  Place(g_about.closeButton, g_about.placed.CloseButton);
  Place(g_about.infoBox, g_about.placed.InfoBox);
  Place(g_about.footerLine, g_about.placed.FooterLine);
  g_about.laidOutWidth = width;
  g_about.laidOutHeight = height;
}

// 1 keeps the event loop going, 0 ends it.
int DispatchAboutEvent(AboutEvent event, GtkWidget* control) {
  switch (event) {
    case AboutEvent::kControlAction:
      return control == g_about.closeButton ? 0 : 1;
    case AboutEvent::kCloseRequest:
      return 0;
    case AboutEvent::kSizeChanged:
      LayOutAboutWindow();
      return 1;
  }
  return 1;
}

void Handle(AboutEvent event, GtkWidget* control) {
  if (DispatchAboutEvent(event, control) == 0) g_about.running = false;
}

void OnClicked(GtkWidget* button, gpointer) {
  Handle(AboutEvent::kControlAction, button);
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) {
  Handle(AboutEvent::kCloseRequest, nullptr);
  return TRUE;  // the window is destroyed after the loop, not by GTK
}

// A window destroyed from outside (its X connection's client killed) must not
// leave the loop waiting for ever.
void OnDestroy(GtkWidget*, gpointer) {
  g_about.window = nullptr;
  g_about.running = false;
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer) {
  bool minimised = gdk_window_get_state(event->window) & GDK_WINDOW_STATE_ICONIFIED;
  bool resized = event->width != g_about.laidOutWidth ||
                 event->height != g_about.laidOutHeight;
  if (resized && !minimised) Handle(AboutEvent::kSizeChanged, nullptr);
  return FALSE;
}

void CentreOnScreen(const AboutWindowPlan& plan) {
  GdkRectangle screen = {0, 0, plan.innerWidth, plan.innerHeight};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_geometry(monitor, &screen);
  // The frame belongs to the window manager and is unknown before the window
  // is shown; the inner size stands in for the outer one.
  gtk_window_move(GTK_WINDOW(g_about.window),
                  screen.x + plan.centredStart(screen.width, plan.innerWidth),
                  screen.y + plan.centredStart(screen.height, plan.innerHeight));
}

void BuildAboutWindow(const AboutWindowPlan& plan) {
  ApplyStyleSheet(plan);
  g_about.placed = plan.created;
  g_about.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(g_about.window, "AboutWindow");
  gtk_window_set_title(GTK_WINDOW(g_about.window),
                       Utf16ToUtf8(plan.caption).c_str());
  gtk_window_set_default_size(GTK_WINDOW(g_about.window), plan.innerWidth,
                              plan.innerHeight);
  CentreOnScreen(plan);

  g_about.area = gtk_layout_new(nullptr, nullptr);
  gtk_widget_set_name(g_about.area, "AboutArea");
  gtk_container_add(GTK_CONTAINER(g_about.window), g_about.area);

  g_about.titleLine = MakeTextLine("TitleLine", plan.titleText, 0.5f,
                                   plan.created.TitleLine);
  g_about.closeButton =
      gtk_button_new_with_label(Utf16ToUtf8(plan.closeCaption).c_str());
  gtk_widget_set_name(g_about.closeButton, "CloseButton");
  gtk_layout_put(GTK_LAYOUT(g_about.area), g_about.closeButton,
                 plan.created.CloseButton.x, plan.created.CloseButton.y);
  gtk_widget_set_size_request(g_about.closeButton,
                              plan.created.CloseButton.width,
                              plan.created.CloseButton.height);
  g_about.infoBox = MakeInfoBox(plan);
  g_about.footerLine = MakeTextLine("FooterLine", plan.footerText, 0.0f,
                                    plan.created.FooterLine);

  g_signal_connect(g_about.closeButton, "clicked", G_CALLBACK(OnClicked), nullptr);
  g_signal_connect(g_about.window, "delete-event", G_CALLBACK(OnDelete), nullptr);
  g_signal_connect(g_about.window, "destroy", G_CALLBACK(OnDestroy), nullptr);
  g_signal_connect(g_about.window, "configure-event", G_CALLBACK(OnConfigure),
                   nullptr);
  gtk_widget_show_all(g_about.window);
}

}  // namespace

void CreateAboutFonts(const FontSpec (&fonts)[kAboutFontCount]) {
  for (int i = 0; i < kAboutFontCount; ++i) {
    g_fonts[i] = LoadedFont{Utf16ToUtf8(fonts[i].face), fonts[i].points,
                            fonts[i].weight};
  }
}

int ShowAboutWindow(const AboutWindowPlan& plan) {
  if (!GtkReady()) return 0;
  g_about = AboutWindowState();
  g_about.plan = &plan;
  BuildAboutWindow(plan);
  LayOutAboutWindow();
  g_about.running = true;
  while (g_about.running) gtk_main_iteration();
  if (g_about.window) gtk_widget_destroy(g_about.window);
  while (gtk_events_pending()) gtk_main_iteration();
  g_about = AboutWindowState();
  return 0;
}

}  // namespace tcv
