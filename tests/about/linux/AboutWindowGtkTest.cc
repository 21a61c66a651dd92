// The GTK About window in this process, under a real X display: it is driven
// from a timer inside its own event loop, the way a user would drive it.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "about/AboutTexts.h"
#include "about/AboutWindow.h"
#include "platform/platform.h"
#include "tests/about/ExpectedPlacement.h"

namespace tcv {
namespace {

using tcv::test::Box;
using tcv::test::Expected;
using tcv::test::Placement;

GtkWidget* FindAboutWindow() {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
    if (title && std::string(title) == "О программе") found = GTK_WIDGET(l->data);
  }
  g_list_free(all);
  return found;
}

GtkWidget* FindByName(GtkWidget* root, const std::string& name) {
  if (name == gtk_widget_get_name(root)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  for (GList* l = children; l && !found; l = l->next) {
    found = FindByName(GTK_WIDGET(l->data), name);
  }
  g_list_free(children);
  return found;
}

GtkWidget* FirstOfType(GtkWidget* root, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  for (GList* l = children; l && !found; l = l->next) {
    found = FirstOfType(GTK_WIDGET(l->data), type);
  }
  g_list_free(children);
  return found;
}

// A control's place in the window's inner area, as drawn.
Box BoxOf(GtkWidget* window, const char* name) {
  GtkWidget* widget = FindByName(window, name);
  if (!widget) return Box{-1, -1, -1, -1};
  int x = -1, y = -1;
  gtk_widget_translate_coordinates(widget, window, 0, 0, &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  return Box{x, y, a.width, a.height};
}

Placement PlacementOf(GtkWidget* window) {
  return {BoxOf(window, "TitleLine"), BoxOf(window, "CloseButton"),
          BoxOf(window, "InfoBox"), BoxOf(window, "FooterLine")};
}

// Steps run one after another from a timer inside the window's loop; a step
// returns true when it is done. A step that never finishes fails the test
// and closes the window so that the loop ends.
class WindowScript {
 public:
  using Step = std::function<bool(GtkWidget* window)>;
  void Then(Step step) { steps_.push_back(std::move(step)); }

  // Runs the window with the script; returns RunAboutWindow's result.
  int Run(const AboutFonts& fonts) {
    g_timeout_add(20, &WindowScript::Tick, this);
    return RunAboutWindow(fonts);
  }

 private:
  static gboolean Tick(gpointer self) {
    return static_cast<WindowScript*>(self)->Advance() ? G_SOURCE_CONTINUE
                                                       : G_SOURCE_REMOVE;
  }

  bool Advance() {
    GtkWidget* window = FindAboutWindow();
    if (next_ >= steps_.size()) return false;
    if (window && gtk_widget_get_mapped(window) && steps_[next_](window)) {
      ++next_;
      tries_ = 0;
      return next_ < steps_.size();
    }
    if (++tries_ > 500) {  // ten seconds at 20 ms
      int width = 0, height = 0;
      if (window) gtk_window_get_size(GTK_WINDOW(window), &width, &height);
      ADD_FAILURE() << "window script stuck at step " << next_ << "; window "
                    << width << "x" << height << ", "
                    << (window ? PlacementOf(window) : Placement{});
      if (window) gtk_window_close(GTK_WINDOW(window));
      return false;
    }
    return true;
  }

  std::vector<Step> steps_;
  size_t next_ = 0;
  int tries_ = 0;
};

// Waits until the controls stand where they should for W x H, then checks it
// (so a failure shows what was seen).
WindowScript::Step ExpectPlacementFor(int W, int H) {
  return [W, H](GtkWidget* window) {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    if (width != W || height != H || !(PlacementOf(window) == Expected(W, H))) {
      return false;
    }
    EXPECT_EQ(PlacementOf(window), Expected(W, H));
    return true;
  };
}

WindowScript::Step ResizeTo(int W, int H) {
  return [W, H](GtkWidget* window) {
    gtk_window_resize(GTK_WINDOW(window), W, H);
    return true;
  };
}

class AboutWindowGtk : public testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fonts_ = LoadAboutFonts();
  }

  AboutFonts fonts_;
};

TEST_F(AboutWindowGtk, OpensCentredWithItsLayoutAndFollowsResizing) {
  WindowScript script;
  script.Then(ExpectPlacementFor(920, 570));
  script.Then([](GtkWidget* window) {
    GdkRectangle screen;
    gdk_monitor_get_geometry(
        gdk_display_get_monitor_at_window(gtk_widget_get_display(window),
                                          gtk_widget_get_window(window)),
        &screen);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
    EXPECT_EQ(x, (screen.width - 920) / 2);
    EXPECT_EQ(y, (screen.height - 570) / 2);
    return true;
  });
  script.Then(ResizeTo(1200, 800));
  script.Then(ExpectPlacementFor(1200, 800));
  script.Then(ResizeTo(600, 300));  // narrower than the title line
  script.Then(ExpectPlacementFor(600, 300));
  script.Then([](GtkWidget* window) {
    gtk_button_clicked(GTK_BUTTON(FindByName(window, "CloseButton")));
    return true;
  });
  EXPECT_EQ(script.Run(fonts_), 0);
  EXPECT_EQ(FindAboutWindow(), nullptr);
}

TEST_F(AboutWindowGtk, ShowsTheRestoredTexts) {
  WindowScript script;
  script.Then([](GtkWidget* window) {
    GtkWidget* title = FirstOfType(FindByName(window, "TitleLine"), GTK_TYPE_LABEL);
    GtkWidget* footer = FirstOfType(FindByName(window, "FooterLine"), GTK_TYPE_LABEL);
    GtkWidget* info = FirstOfType(FindByName(window, "InfoBox"), GTK_TYPE_TEXT_VIEW);
    GtkWidget* button = FindByName(window, "CloseButton");
    EXPECT_EQ(Utf8ToUtf16(gtk_label_get_text(GTK_LABEL(title))),
              RestoreText(AboutText::AboutTitleText));
    EXPECT_EQ(Utf8ToUtf16(gtk_label_get_text(GTK_LABEL(footer))),
              RestoreText(AboutText::AboutFooterText));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(info));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* body = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    EXPECT_EQ(Utf8ToUtf16(body), RestoreText(AboutText::AboutBodyText));
    g_free(body);
    EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(info)));
    EXPECT_EQ(gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(info)), GTK_WRAP_WORD_CHAR);
    EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(button))), "Закрыть");
    gtk_window_close(GTK_WINDOW(window));
    return true;
  });
  EXPECT_EQ(script.Run(fonts_), 0);
}

TEST_F(AboutWindowGtk, TheCloseBoxEndsItToo) {
  WindowScript script;
  script.Then(ExpectPlacementFor(920, 570));
  script.Then([](GtkWidget* window) {
    gtk_window_close(GTK_WINDOW(window));  // as the window manager's close box
    return true;
  });
  EXPECT_EQ(script.Run(fonts_), 0);
  EXPECT_EQ(FindAboutWindow(), nullptr);
}

// Run with DISPLAY empty: no window can be made, so it returns at once.
TEST(AboutWindowWithoutDisplay, ReturnsAtOnce) {
  if (getenv("DISPLAY") && *getenv("DISPLAY")) GTEST_SKIP() << "a display is present";
  AboutFonts fonts = LoadAboutFonts();
  EXPECT_EQ(RunAboutWindow(fonts), 0);
}

}  // namespace
}  // namespace tcv
