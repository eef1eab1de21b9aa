// The editor in a real GTK window under Xvfb, as the application shows it: the pixels of the
// window on screen.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gdk/gdktestutils.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor_tags.h"
#include "editor/theme.h"
#include "frame/gfx/gtk/gtk_view.h"
#include "frame/gfx/keyboard_control.h"
#include "frame/gfx/platform_view.h"
#include "frame/gfx/qwerty_key_handler.h"
#include "frame/instance_info.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/editor_test_support.h"

namespace {

using frame::gfx::Color;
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

// The plug-in with a record of the notes the editor sends towards the audio thread: "+52" for a
// note-on of 52, "-52" for a note-off.
class RecordingPlugin : public TolvanePlugin {
 public:
  RecordingPlugin() : TolvanePlugin(frame::InstanceInfo{}) { OnParamReset(frame::kReset); }
  void SendMidiMsgFromUI(const frame::MidiMsg& msg) override {
    std::string note(1, msg.mStatus == 0x90 ? '+' : '-');
    note += std::to_string(msg.mData1);
    notes.push_back(note);
    TolvanePlugin::SendMidiMsgFromUI(msg);
  }
  std::vector<std::string> notes;
};

class EditorWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The simulated key and button events below are core X events, which GDK reads only so.
    g_setenv("GDK_CORE_DEVICE_EVENTS", "1", TRUE);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  }

  void Open(int width, int height) {
    frame::gfx::gtk::InstallGtkPlatformViews();
    frame::gfx::QwertyNoteKeyHandler::SharedState() = {};
    auto recording = std::make_unique<RecordingPlugin>();
    recorder = recording.get();
    plugin = std::move(recording);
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
    frame::gfx::QwertyNoteKeyHandler::SharedState() = {};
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
  RecordingPlugin* recorder = nullptr;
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
  EXPECT_TRUE(Shows(200, 96, Theme::kOLEDBg));            // inside the MODEL read-out
  EXPECT_TRUE(Shows(6, 630, Color(255, 230, 230, 228)));  // a white key of the keyboard strip
}

// ---- Computer-keyboard notes while something else takes the keyboard ----

// Lets the X server deliver what was sent to it, and the main loop handle it.
void Settle() {
  gdk_display_sync(gdk_display_get_default());
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
}

// Real key and button events through the X server (XTest), as a user's, delivered by the main loop.
void SimulateKey(GtkWidget* widget, guint keyval, GdkEventType type) {
  ASSERT_TRUE(gdk_test_simulate_key(gtk_widget_get_window(widget), 5, 5, keyval, GdkModifierType(0), type));
  Settle();
}

void SimulateClick(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  int x = 0;
  int y = 0;
  gtk_widget_translate_coordinates(widget, top, gtk_widget_get_allocated_width(widget) / 2,
                                   gtk_widget_get_allocated_height(widget) / 2, &x, &y);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE})
    ASSERT_TRUE(gdk_test_simulate_button(gtk_widget_get_window(top), x, y, 1, GdkModifierType(0), type));
  Settle();
}

class EditorKeysTest : public EditorWindowTest {
 protected:
  // The editor under a menu bar with a File menu, and a text field beside it, as widgets that can
  // take the keyboard from the editor.
  void OpenWithMenuBar() {
    Open(900, 640);
    menuBar = gtk_menu_bar_new();
    fileItem = gtk_menu_item_new_with_label("File");
    fileMenu = gtk_menu_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(fileMenu), gtk_menu_item_new_with_label("Quit"));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(fileItem), fileMenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menuBar), fileItem);
    gtk_box_pack_start(GTK_BOX(box), menuBar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(box), menuBar, 0);
    entry = gtk_entry_new();
    gtk_box_pack_end(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_widget_show_all(window);
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(menuBar) && gtk_widget_get_mapped(entry); }));
    gtk_widget_grab_focus(area);
  }
  bool StripShows(int note) {
    auto* strip = dynamic_cast<frame::gfx::KeyboardControl*>(plugin->GetUI()->GetControlWithTag(kTagKeyboard));
    return strip && strip->IsNoteDown(note);
  }

  GtkWidget* menuBar = nullptr;
  GtkWidget* fileItem = nullptr;
  GtkWidget* fileMenu = nullptr;
  GtkWidget* entry = nullptr;
};

// Hold D (E3, note 52), let something take the keyboard, release D there, give the keyboard back:
// the note has ended and the strip is clear, and the next press of D plays again.
TEST_F(EditorKeysTest, AHeldKeyEndsWhenSomethingElseTakesTheKeyboard) {
  OpenWithMenuBar();
  struct Widgets {
    GtkWidget* window;
    GtkWidget* area;
    GtkWidget* fileItem;
    GtkWidget* fileMenu;
    GtkWidget* entry;
  } const widgets{window, area, fileItem, fileMenu, entry};
  struct Case {
    const char* name;
    void (*take)(const Widgets&);
    void (*giveBack)(const Widgets&);
  };
  const Case cases[] = {
      {"the window's menu",
       [](const Widgets& t) {
         SimulateClick(t.fileItem);
         ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(t.fileMenu); }));
       },
       [](const Widgets& t) {
         SimulateKey(t.window, GDK_KEY_Escape, GDK_KEY_PRESS);
         SimulateKey(t.window, GDK_KEY_Escape, GDK_KEY_RELEASE);
         ASSERT_TRUE(RunUntil([&] { return !gtk_widget_get_mapped(t.fileMenu); }));
       }},
      {"a pop-up's grab", [](const Widgets& t) { gtk_grab_add(t.entry); },
       [](const Widgets& t) { gtk_grab_remove(t.entry); }},
      {"the focus", [](const Widgets& t) { gtk_widget_grab_focus(t.entry); },
       [](const Widgets& t) { gtk_widget_grab_focus(t.area); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->notes.clear();
    SimulateKey(window, GDK_KEY_d, GDK_KEY_PRESS);
    ASSERT_EQ(recorder->notes, std::vector<std::string>{"+52"});
    EXPECT_TRUE(StripShows(52));

    c.take(widgets);
    SimulateKey(window, GDK_KEY_d, GDK_KEY_RELEASE);  // goes to whatever has the keyboard
    c.giveBack(widgets);
    EXPECT_EQ(recorder->notes, (std::vector<std::string>{"+52", "-52"}));
    EXPECT_FALSE(StripShows(52));

    SimulateKey(window, GDK_KEY_d, GDK_KEY_PRESS);
    SimulateKey(window, GDK_KEY_d, GDK_KEY_RELEASE);
    EXPECT_EQ(recorder->notes, (std::vector<std::string>{"+52", "-52", "+52", "-52"}));
  }
}

}  // namespace
