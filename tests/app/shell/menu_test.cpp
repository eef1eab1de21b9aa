/*
 * Checks how a flat menu resource table becomes a menu model, and how that model is edited,
 * labelled and turned into GTK widgets. The same table, kTable, feeds every test: LoadMenu builds
 * the pop-ups, DeleteMenuCommand and TrimTrailingSeparators edit one pop-up, MnemonicLabel and
 * ParseAccelerator read an item's text, and BuildMenuBar turns the model into a menu bar. The last
 * test runs the bar in a real GTK window and records the commands it sends.
 */
#include "app/shell/menu.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/app/shell/gtk_test_support.h"

namespace {

using shell::MenuResourceEntry;

// A kPopup entry opens a pop-up and kEnd closes it. The "stray" item lies between two pop-ups, and
// the expected counts below show it is dropped. The empty-text item with command 0 is the
// separator that TrimTrailingSeparators removes.
constexpr std::array<MenuResourceEntry, 9> kTable = {{
    {MenuResourceEntry::kPopup, "&File", 0},
    {MenuResourceEntry::kItem, "&Open\tCtrl+O", 11},
    {MenuResourceEntry::kItem, "", 0},
    {MenuResourceEntry::kItem, "&Quit\tCtrl+Q", 12},
    {MenuResourceEntry::kEnd, nullptr, 0},
    {MenuResourceEntry::kItem, "stray", 99},  // outside any pop-up
    {MenuResourceEntry::kPopup, "&Help", 0},
    {MenuResourceEntry::kItem, "&About", 13},
    {MenuResourceEntry::kEnd, nullptr, 0},
}};

// File keeps its separator as an item, so Quit sits at index 2 of 3 items. Only two pop-ups come
// out of the nine entries.
TEST(ShellMenu, LoadsPopupsAndItemsInTableOrder) {
  const shell::MenuBarModel model = shell::LoadMenu(kTable);
  ASSERT_EQ(model.size(), 2u);
  EXPECT_EQ(model[0].title, "&File");
  ASSERT_EQ(model[0].items.size(), 3u);
  EXPECT_EQ(model[0].items[2].command, 12);
  EXPECT_EQ(model[1].items.at(0).text, "&About");
}

// Deleting Quit leaves Open and then the separator, so the separator is now last and trimming
// removes it, leaving Open (11) alone.
TEST(ShellMenu, DeletesCommandsAndTrailingSeparators) {
  shell::MenuBarModel model = shell::LoadMenu(kTable);
  shell::DeleteMenuCommand(model[0], 12);
  EXPECT_EQ(model[0].items.size(), 2u);
  shell::TrimTrailingSeparators(model[0]);
  ASSERT_EQ(model[0].items.size(), 1u);
  EXPECT_EQ(model[0].items[0].command, 11);
}

// '&' becomes GTK's '_' mnemonic, "&&" becomes a literal '&', and a literal '_' is doubled. Text
// from the tab on, the accelerator, is dropped.
TEST(ShellMenu, MnemonicLabels) {
  const struct {
    const char* text;
    const char* label;
  } cases[] = {
      {"&Preferences...\tCtrl+,", "_Preferences..."},
      {"&Quit", "_Quit"},
      {"Salt && Pepper", "Salt & Pepper"},
      {"snake_case", "snake__case"},
      {"Plain", "Plain"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shell::MnemonicLabel(c.text), c.label);
  }
}

// Only the text after the tab is parsed. "Ctrl++" reads the last '+' as the plus key, and an
// unknown modifier, an F-key or text without a tab all fail.
TEST(ShellMenu, Accelerators) {
  const struct {
    const char* text;
    bool ok;
    guint key;
    unsigned mods;
  } cases[] = {
      {"&Preferences...\tCtrl+,", true, GDK_KEY_comma, GDK_CONTROL_MASK},
      {"&Quit\tCtrl+Q", true, GDK_KEY_q, GDK_CONTROL_MASK},
      {"X\tShift+Ctrl+E", true, GDK_KEY_e, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
      {"X\tCtrl++", true, GDK_KEY_plus, GDK_CONTROL_MASK},
      {"&About", false, 0, 0},
      {"X\tHyper+Q", false, 0, 0},
      {"X\tCtrl+F12", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    guint key = 0;
    GdkModifierType mods{};
    ASSERT_EQ(shell::ParseAccelerator(c.text, &key, &mods), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(static_cast<unsigned>(mods), c.mods);
  }
}

// Activating Help's first item must send About (13), and Ctrl+Q through the window's accel group
// must send Quit (12), in that order.
TEST(ShellMenu, ItemsAndAcceleratorsSendTheirCommands) {
  ASSERT_TRUE(shell_test::InitGtk());
  std::vector<int> commands;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), accel);
  GtkWidget* bar = shell::BuildMenuBar(shell::LoadMenu(kTable), accel, [&](int c) { commands.push_back(c); });
  gtk_container_add(GTK_CONTAINER(window), bar);
  gtk_widget_show_all(window);

  GList* tops = gtk_container_get_children(GTK_CONTAINER(bar));
  ASSERT_EQ(g_list_length(tops), 2u);
  GtkWidget* help = gtk_menu_item_get_submenu(GTK_MENU_ITEM(g_list_nth_data(tops, 1)));
  GList* items = gtk_container_get_children(GTK_CONTAINER(help));
  gtk_menu_item_activate(GTK_MENU_ITEM(items->data));
  g_list_free(items);
  g_list_free(tops);

  EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_q, GDK_CONTROL_MASK));
  EXPECT_EQ(commands, (std::vector<int>{13, 12}));
  gtk_widget_destroy(window);
  // The window's own reference to the accel group goes with the window, and this unref drops the
  // one gtk_accel_group_new returned.
  g_object_unref(accel);
}

}  // namespace
