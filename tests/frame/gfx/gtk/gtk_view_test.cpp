// The GTK back end in a real window under Xvfb: events through GDK, drawing, a menu.

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "frame/gfx/gtk/gtk_view.h"
#include "frame/gfx/headless_driver.h"
#include "frame/gfx/popup_menu.h"
#include "frame/gfx/text_control.h"
#include "tests/frame/gfx/gfx_fixture.h"

namespace frame::gfx {
namespace {

using test::ProbeControl;
using test::RecordingDelegate;

// Runs the main loop until the condition holds or two seconds have passed.
bool RunUntil(const std::function<bool()>& condition) {
  // The condition is checked before each pass, so one that already holds returns at once. Each
  // pass runs the default main context without blocking, and the two-second limit makes a stuck
  // wait fail rather than hang.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Spins the main loop for the full time, whatever is pending.
void RunFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
}

struct GtkBackEnd : testing::Test {
  // Without a display gtk_init_check fails, and the suite stops there.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    // The GTK views must be installed before OpenWindow so that the context creates a GTK widget.
    // TearDown removes the factory again.
    gtk::InstallGtkPlatformViews();
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    // A size of 450 x 320 is half of the 900 x 640 design.
    gtk_window_set_default_size(GTK_WINDOW(window), 450, 320);
    // OpenWindow places the drawing widget in the box and returns it.
    area = static_cast<GtkWidget*>(g->OpenWindow(box));
    ASSERT_NE(area, nullptr);
    g->AttachPanelBackground(Color(255, 10, 20, 30));
    probe =
        static_cast<ProbeControl*>(g->AttachControl(new ProbeControl({100, 100, 300, 300}, COLOR_RED, log, "probe")));
    gtk_widget_show_all(window);
    // Tests start only once the widget is mapped and the probe has been drawn at least once.
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(area) && probe->mDraws > 0; }));
  }
  void TearDown() override {
    // The view is closed before its parent window is destroyed, and pending events are drained so
    // none spill into the next test.
    g->CloseWindow();
    gtk_widget_destroy(window);
    SetPlatformViewFactory(nullptr);
    RunUntil([] { return !g_main_context_pending(nullptr); });
  }

  void Press(GdkEventType type, double x, double y) {
    GdkEvent* event = gdk_event_new(type);
    // The extra reference is needed because gdk_event_free releases the event's window.
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
    event->button.x = x;
    event->button.y = y;
    event->button.button = 1;
    event->button.time = GDK_CURRENT_TIME;
    // The event needs a pointer device, which is taken here from the default seat.
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    // gtk_main_do_event dispatches immediately, so the press is handled before Press returns.
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  RecordingDelegate delegate;
  std::unique_ptr<Graphics> g = test::MakeContext(delegate);
  std::vector<std::string> log;
  ProbeControl* probe = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;
  GtkWidget* area = nullptr;
};

TEST_F(GtkBackEnd, ClicksArriveInDesignPixelsAtTheWindowsScale) {
  // 450 x 320 shows the design at scale 0.5.
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_allocated_width(area) == 450; }));
  Press(GDK_BUTTON_PRESS, 100, 100);
  Press(GDK_BUTTON_RELEASE, 100, 100);
  // GTK's own double-press event is ignored: the context decides double-clicks.
  Press(GDK_BUTTON_PRESS, 100, 100);
  Press(GDK_2BUTTON_PRESS, 100, 100);
  Press(GDK_BUTTON_RELEASE, 100, 100);
  // At scale 0.5, widget point 100,100 is design point 200,200, and the second plain press becomes
  // the double-click.
  EXPECT_EQ(log,
            (std::vector<std::string>{"probe down 200,200", "probe up 200,200", "probe dblclick", "probe up 200,200"}));
}

TEST_F(GtkBackEnd, AMenuChoiceArrivesAfterTheMenuClosed) {
  PopupMenu menu;
  menu.AddItem("one");
  menu.AddItem("two");
  // As in the editor, the menu opens from a click: GTK takes the press as the menu's trigger.
  struct Opener {
    Graphics* g;
    ProbeControl* probe;
    PopupMenu* menu;
  } opener{g.get(), probe, &menu};
  const gulong handler = g_signal_connect(area, "event", G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer data) {
                                            auto* o = static_cast<Opener*>(data);
                                            if (event->type == GDK_BUTTON_PRESS)
                                              o->g->CreatePopupMenu(*o->probe, *o->menu, o->probe->GetRECT());
                                            // Returning FALSE lets the press continue on to the
                                            // widget's own handling.
                                            return FALSE;
                                          }),
                                          &opener);
  Press(GDK_BUTTON_PRESS, 100, 100);
  // Disconnecting keeps later presses from opening more menus.
  g_signal_handler_disconnect(area, handler);
  log.clear();
  // The menu is attached to the drawing widget, so it is found through that widget.
  GList* menus = gtk_menu_get_for_attach_widget(area);
  ASSERT_NE(menus, nullptr);
  GtkMenuShell* shell = GTK_MENU_SHELL(menus->data);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(shell)); }));
  GList* items = gtk_container_get_children(GTK_CONTAINER(shell));
  // Activates the second item, at index 1.
  gtk_menu_shell_activate_item(shell, GTK_WIDGET(g_list_nth_data(items, 1)), TRUE);
  g_list_free(items);
  EXPECT_TRUE(log.empty());  // delivered from an idle callback
  ASSERT_TRUE(RunUntil([&] { return !log.empty(); }));
  EXPECT_EQ(log, (std::vector<std::string>{"probe menu 1 val0"}));
}

TEST_F(GtkBackEnd, OnlyDirtyControlsAreRedrawn) {
  auto* other =
      static_cast<ProbeControl*>(g->AttachControl(new ProbeControl({400, 100, 500, 200}, COLOR_BLUE, log, "other")));
  ASSERT_TRUE(RunUntil([&] { return other->mDraws > 0; }));
  // Waiting lets every draw queued by the new control finish, so the count below is stable.
  RunFor(200);  // let every pending draw happen
  const int probeDraws = probe->mDraws;
  // Only other is marked dirty, so probe's draw count must not change.
  other->SetDirty(false);
  ASSERT_TRUE(RunUntil([&] { return other->mDraws > 1; }));
  EXPECT_EQ(probe->mDraws, probeDraws);
}

TEST_F(GtkBackEnd, TheWindowShowsTheSamePixelsAsTheHeadlessSurface) {
  // Draws text over the background so that font rendering is compared as well.
  g->AttachControl(
      new TextControl({100, 320, 500, 360}, "Resonance \xE2\x86\x92 0.42 s", Text(16, COLOR_WHITE, "Roboto-Regular")));
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_allocated_width(area) == 450; }));
  const int w = gtk_widget_get_allocated_width(area), h = gtk_widget_get_allocated_height(area);
  ASSERT_EQ(h, 320);
  cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(screen);
  // Renders the widget into an offscreen ARGB32 surface of its allocated size.
  gtk_widget_draw(area, cr);
  cairo_destroy(cr);
  // Flushing makes the drawn pixels visible before the data is read.
  cairo_surface_flush(screen);

  // The headless surface is rendered at the same 0.5 scale.
  HeadlessDriver headless(*g, 0.5f);
  headless.RenderAll();
  const unsigned char* data = cairo_image_surface_get_data(screen);
  const int stride = cairo_image_surface_get_stride(screen);
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
      const Color q = headless.GetSurfacePixel(x, y);
      // An ARGB32 pixel is a native-endian 32-bit word with red in bits 16..23, green in 8..15 and
      // blue in 0..7. Alpha is not compared.
      if (int((p >> 16) & 0xFF) != q.R || int((p >> 8) & 0xFF) != q.G || int(p & 0xFF) != q.B) ++differing;
    }
  cairo_surface_destroy(screen);
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace frame::gfx
