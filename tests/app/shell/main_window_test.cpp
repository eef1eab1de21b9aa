/*
 * Creates a main window with a one-item menu and a procedure that records messages, size notices
 * and menu commands in the global gSeen, then tests client sizing, size limits, closing, menu
 * accelerators, timers and window capture. SetUp waits until the client area reaches the 900 x 640
 * set at init; a destroy handler clears window_ so TearDown destroys only a window still alive.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/shell/application.h"
#include "app/shell/modal.h"
#include "app/shell/window.h"
#include "app/shell/window_capture.h"
#include "tests/app/shell/gtk_test_support.h"

namespace {

using shell::Message;

// A File popup holding Quit, with command 40007 and the Ctrl+Q accelerator the accelerator test
// sends.
constexpr std::array<shell::MenuResourceEntry, 4> kMenu = {{
    {shell::MenuResourceEntry::kPopup, "&File", 0},
    {shell::MenuResourceEntry::kItem, "&Quit\tCtrl+Q", 40007},
    {shell::MenuResourceEntry::kEnd, nullptr, 0},
}};
constexpr shell::DialogResource kMain{1, "Main", 22, 300, 300, 1.0, {}};

struct Seen {
  std::vector<Message> messages;
  std::vector<std::pair<int, int>> sizes;
  std::vector<int> menuCommands;
  bool limitsBeforeInit = false;
} gSeen;

// Limits the client to between 600 x 500 and 4096 x 4096 and notes whether the limits were asked
// before any other message.
intptr_t MainProc(shell::Window* w, Message m, uintptr_t wParam, intptr_t lParam) {
  gSeen.messages.push_back(m);
  switch (m) {
    case Message::kGetMinMaxInfo: {
      auto* info = reinterpret_cast<shell::MinMaxInfo*>(lParam);
      *info = {600, 500, 4096, 4096};
      gSeen.limitsBeforeInit = gSeen.messages.size() == 1;
      return 0;
    }
    case Message::kInitDialog:
      w->SetClientSize(900, 640);
      // 30, 30 and 42 are the 0x1E, 0x1E and 0x2A in the 0xFF1E1E2A pixel the capture test
      // expects.
      w->SetClientBackground(30 / 255.0, 30 / 255.0, 42 / 255.0);
      w->Show();
      return 1;
    case Message::kSize:
      // Only restored-size notices are recorded, with the width and height unpacked from lParam.
      if (wParam == shell::kSizeRestored) gSeen.sizes.emplace_back(shell::SizeWidth(lParam), shell::SizeHeight(lParam));
      return 1;
    case Message::kClose:
      // The procedure destroys on close; without this, the close button would not end the window.
      w->Destroy();
      return 0;
    default:
      return 0;
  }
}

class ShellMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shell_test::InitGtk());
    gSeen = {};
    window_ = shell::Window::CreateMain(
        kMain, shell::LoadMenu(kMenu), [](int c) { gSeen.menuCommands.push_back(c); }, MainProc);
    ASSERT_NE(window_, nullptr);
    g_signal_connect(window_->Widget(), "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer p) { *static_cast<shell::Window**>(p) = nullptr; }), &window_);
    ASSERT_TRUE(shell_test::PumpUntil([this] { return ClientIs(900, 640); }));
  }
  void TearDown() override {
    if (window_) window_->Destroy();
  }
  bool ClientIs(int w, int h) const {
    int cw = 0;
    int ch = 0;
    window_->GetClientSize(&cw, &ch);
    return cw == w && ch == h;
  }
  shell::Window* window_ = nullptr;
};

TEST_F(ShellMainWindow, ClientAreaHasTheAskedSizeBelowTheMenuBar) {
  EXPECT_TRUE(gSeen.limitsBeforeInit);
  const int menu = gtk_widget_get_allocated_height(window_->MenuBar());
  EXPECT_GT(menu, 0);
  EXPECT_EQ(gtk_widget_get_allocated_width(window_->Widget()), 900);
  // The window's height is the client height plus the menu bar's, so the client area keeps the
  // asked size.
  EXPECT_EQ(gtk_widget_get_allocated_height(window_->Widget()), 640 + menu);
  ASSERT_FALSE(gSeen.sizes.empty());
  EXPECT_EQ(gSeen.sizes.back(), std::make_pair(900, 640));
}

TEST_F(ShellMainWindow, ResizesStayWithinTheLimitsAndReachTheProcedure) {
  window_->SetClientSize(1350, 960);
  EXPECT_TRUE(shell_test::PumpUntil([this] { return ClientIs(1350, 960); }));
  EXPECT_EQ(gSeen.sizes.back(), std::make_pair(1350, 960));
  // A size below the procedure's limits is raised to the 600 x 500 minimum.
  window_->SetClientSize(100, 100);
  EXPECT_TRUE(shell_test::PumpUntil([this] { return ClientIs(600, 500); }));
  EXPECT_EQ(gSeen.sizes.back(), std::make_pair(600, 500));
}

TEST_F(ShellMainWindow, CloseButtonAsksTheProcedureAndDestroyEndsIt) {
  gtk_window_close(GTK_WINDOW(window_->Widget()));
  ASSERT_TRUE(shell_test::PumpUntil([this] { return window_ == nullptr; }));
  ASSERT_GE(gSeen.messages.size(), 2u);
  // Closing sends kClose, the procedure destroys the window, and kDestroy is the last message.
  EXPECT_EQ(gSeen.messages[gSeen.messages.size() - 2], Message::kClose);
  EXPECT_EQ(gSeen.messages.back(), Message::kDestroy);
}

TEST_F(ShellMainWindow, CloseRequestReachesTheProcedureDuringAModalDialog) {
  shell::InstallEventHandler();
  shell_test::WhenReady([this] {
    GtkWidget* box = shell::TopModalDialog();
    if (!box || !gtk_widget_get_mapped(box)) return false;
    // A delete event for the main window is queued while the message box's modal loop runs.
    GdkEvent* close = gdk_event_new(GDK_DELETE);
    close->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_->Widget())));
    gdk_event_put(close);
    gdk_event_free(close);
    // Ends the box only after the procedure has seen kClose, so the test proves the close arrived
    // during the loop.
    shell_test::WhenReady([box] {
      if (std::find(gSeen.messages.begin(), gSeen.messages.end(), Message::kClose) == gSeen.messages.end())
        return false;
      shell::EndModalLoop(box, 0);
      return true;
    });
    return true;
  });
  // Ends any modal loop still running after 3 s with -1, so a lost close cannot hang the test.
  const guint guard = g_timeout_add(
      3000,
      +[](gpointer) -> gboolean {
        if (GtkWidget* top = shell::TopModalDialog()) shell::EndModalLoop(top, -1);
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  shell::MessageBox(window_, "blocking", "t");
  g_source_remove(guard);
  EXPECT_NE(std::find(gSeen.messages.begin(), gSeen.messages.end(), Message::kClose), gSeen.messages.end());
}

TEST_F(ShellMainWindow, MenuAcceleratorsReachTheMenuCommand) {
  EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window_->Widget()), GDK_KEY_q, GDK_CONTROL_MASK));
  EXPECT_EQ(gSeen.menuCommands, std::vector<int>{40007});
}

TEST_F(ShellMainWindow, TimersTickUntilKilled) {
  int ticks = 0;
  // Timer 1001 ticks every 20 ms; after it is killed, 80 ms of pumping must add no further ticks.
  window_->SetTimer(1001, 20);
  ASSERT_TRUE(shell_test::PumpUntil([&] {
    ticks = static_cast<int>(std::count(gSeen.messages.begin(), gSeen.messages.end(), Message::kTimer));
    return ticks >= 2;
  }));
  window_->KillTimer(1001);
  shell_test::PumpFor(80);
  EXPECT_EQ(std::count(gSeen.messages.begin(), gSeen.messages.end(), Message::kTimer), ticks);
}

uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
  // Cairo needs a flush before its pixel data is read directly; each pixel is read as one 32-bit
  // word.
  cairo_surface_flush(s);
  const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const uint32_t*>(row)[x];
}

TEST_F(ShellMainWindow, CaptureShowsMenuBarAndClientBackground) {
  cairo_surface_t* shot = shell::CaptureWindow(window_);
  ASSERT_NE(shot, nullptr);
  const int menu = gtk_widget_get_allocated_height(window_->MenuBar());
  EXPECT_EQ(cairo_image_surface_get_width(shot), 900);
  EXPECT_EQ(cairo_image_surface_get_height(shot), 640 + menu);
  // The middle and the bottom-right pixel of the client area carry the background set at init; the
  // middle of the menu bar does not.
  EXPECT_EQ(PixelAt(shot, 450, menu + 320), 0xFF1E1E2Au);
  EXPECT_EQ(PixelAt(shot, 899, 640 + menu - 1), 0xFF1E1E2Au);
  EXPECT_NE(PixelAt(shot, 450, menu / 2), 0xFF1E1E2Au);

  char folder[] = "/tmp/shell-capture-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/shot.png";
  ASSERT_TRUE(shell::WritePngAtomically(shot, path.c_str()));
  cairo_surface_t* back = cairo_image_surface_create_from_png(path.c_str());
  EXPECT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_height(back), 640 + menu);
  EXPECT_EQ(PixelAt(back, 450, menu + 320), 0xFF1E1E2Au);
  cairo_surface_destroy(back);

  // A missing folder and a path ending in a slash must both fail.
  EXPECT_FALSE(shell::WritePngAtomically(shot, (std::string(folder) + "/missing/shot.png").c_str()));
  EXPECT_FALSE(shell::WritePngAtomically(shot, (std::string(folder) + "/").c_str()));
  cairo_surface_destroy(shot);
  GDir* dir = g_dir_open(folder, 0, nullptr);
  std::vector<std::string> left;
  while (const char* name = g_dir_read_name(dir)) left.emplace_back(name);
  g_dir_close(dir);
  // Only the one written file is left, so the failed writes left no files behind.
  EXPECT_EQ(left, std::vector<std::string>{"shot.png"});
  unlink(path.c_str());
  rmdir(folder);
}

}  // namespace
