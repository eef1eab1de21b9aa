#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/shell/resources.h"

namespace shell {

// A menu bar as plain data: pop-ups with their items. A command of 0 is a separator.
struct MenuItem {
  std::string text;
  int command = 0;
};
struct Menu {
  std::string title;
  std::vector<MenuItem> items;
};
using MenuBarModel = std::vector<Menu>;

// Reads a menu resource table; entries outside a pop-up and unclosed pop-ups are dropped.
MenuBarModel LoadMenu(std::span<const MenuResourceEntry> entries);

// Removes every item with this command from a pop-up.
void DeleteMenuCommand(Menu& menu, int command);
// Removes separators (command 0) from the end of a pop-up.
void TrimTrailingSeparators(Menu& menu);

// An item text without its accelerator, with '&' turned into GTK's mnemonic '_' ("&&" is a plain
// '&', '_' is doubled).
std::string MnemonicLabel(const std::string& text);
// The accelerator after the tab of an item text ("Ctrl+,", "Ctrl+Q", "Shift+Ctrl+E"); false when
// there is none or it cannot be read.
bool ParseAccelerator(const std::string& text, guint* key, GdkModifierType* modifiers);

// Builds a GtkMenuBar; choosing an item (or pressing its accelerator in a window that holds the
// group) calls onCommand with the item's command.
GtkWidget* BuildMenuBar(const MenuBarModel& model, GtkAccelGroup* accelGroup, std::function<void(int)> onCommand);

}  // namespace shell
