// The editor in a real GTK window under Xvfb, as the application shows it: the pixels of the
// window on screen.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "editor/theme.h"
#include "frame/gfx/gtk/gtk_view.h"
#include "frame/gfx/platform_view.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/editor_test_support.h"

namespace {

using frame::gfx::Color;
using tolvane::editor_test::MakePlugin;
using tolvane::editor_test::NearColor;
using tolvane::editor_test::TemporaryHome;

// Runs the main loop until the condition holds or five seconds have passed.
// Generous: the first frame of a sanitizer build on a loaded machine can take several seconds,
// and a condition that holds returns at once.
bool RunUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

class EditorWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void Open(int width, int height) {
    frame::gfx::gtk::InstallGtkPlatformViews();
    plugin = MakePlugin();
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    area = static_cast<GtkWidget*>(plugin->OpenWindow(box));
    ASSERT_NE(area, nullptr);
    gtk_widget_show_all(window);
    ASSERT_TRUE(RunUntil([&] {
      return gtk_widget_get_mapped(area) && gtk_widget_get_allocated_width(area) == width &&
             gtk_widget_get_allocated_height(area) == height;
    }));
  }
  void TearDown() override {
    if (plugin) plugin->CloseWindow();
    if (window) gtk_widget_destroy(window);
    frame::gfx::SetPlatformViewFactory(nullptr);
    RunUntil([] { return !g_main_context_pending(nullptr); });
  }

  // The area's pixel as the screen shows it, once the condition on it holds (or the last one).
  Color ScreenPixel(int x, int y) {
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gtk_widget_get_window(area), x, y, 1, 1);
    if (!pixbuf) return {0, 0, 0, 0};
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf);
    const Color c(255, p[0], p[1], p[2]);
    g_object_unref(pixbuf);
    return c;
  }
  ::testing::AssertionResult Shows(int x, int y, const Color& color) {
    Color last;
    const bool shown = RunUntil([&] {
      // A fresh frame for every probe: a newly mapped view is at times left unpainted under load
      // until something asks for a redraw; this test is about what the editor draws.
      gtk_widget_queue_draw(area);
      last = ScreenPixel(x, y);
      return NearColor(last, color, 3);
    });
    if (shown) return ::testing::AssertionSuccess();
    return NearColor(last, color, 3) << " at (" << x << ", " << y << ")";
  }

  TemporaryHome home;
  std::unique_ptr<TolvanePlugin> plugin;
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;
  GtkWidget* area = nullptr;
};

TEST_F(EditorWindowTest, ShowsTheMainPageAtTheDesignSize) {
  Open(900, 640);
  EXPECT_TRUE(Shows(500, 20, Theme::kHeaderBg));
  EXPECT_TRUE(Shows(654, 36, Theme::kAccentPrimary));  // MAIN tab underline
  EXPECT_TRUE(Shows(450, 55, Theme::kBackground));
  EXPECT_TRUE(Shows(150, 260, Theme::kFieldsetFill));
  EXPECT_TRUE(Shows(200, 96, Theme::kOLEDBg));  // inside the MODEL read-out
  EXPECT_TRUE(Shows(6, 630, Color(255, 230, 230, 228)));  // a white key of the keyboard strip
}

}  // namespace
