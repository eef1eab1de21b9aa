/*
 * Tests the key filter, which turns only an unmodified Return, keypad Enter or Escape press into a
 * code and routes it to a target widget that is not a text field, and tests the program launcher,
 * which runs only programs found on PATH, without a shell and never from the current folder. The
 * launcher tests change the working folder and PATH and restore both at the end.
 */
#include <gtest/gtest.h>

#include "app/shell/application.h"
#include "tests/app/shell/gtk_test_support.h"

namespace {

// Only type, key value and modifier state are set; every other field stays zero.
GdkEventKey Key(guint keyval, unsigned state = 0, GdkEventType type = GDK_KEY_PRESS) {
  GdkEventKey e{};
  e.type = type;
  e.keyval = keyval;
  e.state = state;
  return e;
}

TEST(ShellKeyFilter, TranslatesReturnAndEscapeWithoutModifiers) {
  ASSERT_TRUE(shell_test::InitGtk());
  const struct {
    const char* name;
    GdkEventKey key;
    int code;
  } cases[] = {
      {"Return", Key(GDK_KEY_Return), 13},
      {"keypad Enter", Key(GDK_KEY_KP_Enter), 13},
      {"Escape", Key(GDK_KEY_Escape), 27},
      {"Escape with Num Lock", Key(GDK_KEY_Escape, GDK_MOD2_MASK), 27},
      {"Ctrl+Return", Key(GDK_KEY_Return, GDK_CONTROL_MASK), 0},
      {"Shift+Escape", Key(GDK_KEY_Escape, GDK_SHIFT_MASK), 0},
      {"a", Key(GDK_KEY_a), 0},
      {"Return released", Key(GDK_KEY_Return, 0, GDK_KEY_RELEASE), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell::TranslateReturnOrEscape(&c.key), c.code);
  }
}

TEST(ShellKeyFilter, HandsKeysToTheTargetButNotToTextFields) {
  ASSERT_TRUE(shell_test::InitGtk());
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* area = gtk_drawing_area_new();
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_can_focus(area, TRUE);
  gtk_widget_add_events(area, GDK_KEY_PRESS_MASK);
  gtk_container_add(GTK_CONTAINER(box), area);
  gtk_container_add(GTK_CONTAINER(box), entry);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(window);
  int areaKeys = 0;
  // Counts every key the drawing area receives and claims it by returning TRUE.
  g_signal_connect(area, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey*, gpointer n) {
                     ++*static_cast<int*>(n);
                     return TRUE;
                   }),
                   &areaKeys);

  GdkEventKey escape = Key(GDK_KEY_Escape);
  // The event is given the toplevel's GDK window, so it has a window to be delivered from.
  escape.window = gtk_widget_get_window(window);
  const shell::PreDispatchRecord toArea{area};
  const shell::PreDispatchRecord toEntry{entry};
  const shell::PreDispatchRecord toWindow{window};
  const shell::PreDispatchRecord toNothing{nullptr};
  // Only the focusable drawing area takes Escape; an entry, the window itself and no target are
  // refused, and a letter is refused even for the area, so the count stays 1.
  EXPECT_TRUE(shell::RouteReturnOrEscape(&toArea, &escape));
  EXPECT_EQ(areaKeys, 1);
  EXPECT_FALSE(shell::RouteReturnOrEscape(&toEntry, &escape));
  EXPECT_FALSE(shell::RouteReturnOrEscape(&toWindow, &escape));
  EXPECT_FALSE(shell::RouteReturnOrEscape(&toNothing, &escape));
  GdkEventKey letter = Key(GDK_KEY_a);
  EXPECT_FALSE(shell::RouteReturnOrEscape(&toArea, &letter));
  EXPECT_EQ(areaKeys, 1);
  gtk_widget_destroy(window);
}

}  // namespace

#include <glib/gstdio.h>
#include <unistd.h>

#include <string>

#include "app/shell/launch.h"

namespace {

TEST(ShellLaunch, StartsOnlyInstalledProgramsWithoutAShell) {
  EXPECT_TRUE(shell::ProgramInstalled("true"));
  EXPECT_TRUE(shell::LaunchProgram("true"));
  // The second name carries a shell command; if anything ran it through a shell, the marker file
  // checked below would exist.
  const char* missing[] = {"tolvane-no-such-tool", "true; touch /tmp/tolvane-launch-injected", "", nullptr};
  for (const char* name : missing) {
    SCOPED_TRACE(name ? name : "null");
    EXPECT_FALSE(shell::ProgramInstalled(name));
    EXPECT_FALSE(shell::LaunchProgram(name));
  }
  EXPECT_FALSE(g_file_test("/tmp/tolvane-launch-injected", G_FILE_TEST_EXISTS));
}

// A program planted in the current folder is never run, whatever PATH says.
TEST(ShellLaunch, NeverLooksInTheCurrentFolder) {
  // mkdtemp replaces the X's in place, so pattern then holds the created folder's path.
  char pattern[] = "/tmp/tolvane-launch-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string marker = folder + "/ran";
  const std::string planted = folder + "/tolvane-planted-tool";
  // The planted script touches the marker, so any run of it is visible afterwards.
  g_file_set_contents(planted.c_str(), ("#!/bin/sh\ntouch " + marker + "\n").c_str(), -1, nullptr);
  g_chmod(planted.c_str(), 0755);
  char* oldCwd = g_get_current_dir();
  const char* oldPath = g_getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  // Working inside the folder makes every entry that resolves relatively point at the planted
  // program.
  ASSERT_EQ(chdir(folder.c_str()), 0);
  const struct {
    const char* name;
    const char* path;  // null: unset
    // The empty, trailing empty and "." entries all name the current folder; "true" stays findable
    // through /usr/bin or with PATH unset, but not when "." is the only entry.
    bool trueFound;
  } cases[] = {{"an empty entry", ":/usr/bin", true},
               {"a trailing empty entry", "/usr/bin:", true},
               {"a relative entry", ".:/usr/bin", true},
               {"PATH unset", nullptr, true},
               {"only the current folder", ".", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.path)
      g_setenv("PATH", c.path, TRUE);
    else
      g_unsetenv("PATH");
    EXPECT_FALSE(shell::ProgramInstalled("tolvane-planted-tool"));
    EXPECT_FALSE(shell::LaunchProgram("tolvane-planted-tool"));
    EXPECT_EQ(shell::ProgramInstalled("true"), c.trueFound);
  }
  // A path naming the current folder explicitly is refused too.
  EXPECT_FALSE(shell::LaunchProgram("./tolvane-planted-tool"));
  // Gives any started child time to touch the marker before its absence is checked.
  g_usleep(200000);
  EXPECT_FALSE(g_file_test(marker.c_str(), G_FILE_TEST_EXISTS));
  ASSERT_EQ(chdir(oldCwd), 0);
  g_free(oldCwd);
  if (oldPath)
    g_setenv("PATH", savedPath.c_str(), TRUE);
  else
    g_unsetenv("PATH");
  g_remove(planted.c_str());
  g_rmdir(folder.c_str());
}

}  // namespace
