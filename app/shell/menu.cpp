/*
 * Turns a flat menu resource table into a MenuBarModel, edits that model, and builds GTK menus
 * from it. LoadMenu walks the table as a small state machine that opens a pop-up on kPopup and
 * commits it on kEnd. MnemonicLabel and ParseAccelerator each read one half of an item text split
 * at the tab. BuildMenuBar combines both halves. Each command item gets a heap ItemAction that its
 * signal closure owns, so the model can be discarded after building.
 */
#include "app/shell/menu.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace shell {

MenuBarModel LoadMenu(std::span<const MenuResourceEntry> entries) {
  MenuBarModel model;
  // Tracks whether a pop-up is collecting items; a second kPopup before kEnd replaces the
  // unfinished one.
  bool open = false;
  Menu current;
  for (const MenuResourceEntry& e : entries) {
    switch (e.kind) {
      case MenuResourceEntry::kPopup:
        current = Menu{e.text ? e.text : "", {}};
        open = true;
        break;
      case MenuResourceEntry::kItem:
        // Items that come before any kPopup, or after its kEnd, are skipped.
        if (open) current.items.push_back({e.text ? e.text : "", e.command});
        break;
      case MenuResourceEntry::kEnd:
        // A kEnd without an open pop-up adds nothing.
        if (open) model.push_back(std::move(current));
        open = false;
        break;
    }
  }
  return model;
}

void DeleteMenuCommand(Menu& menu, int command) {
  std::erase_if(menu.items, [command](const MenuItem& item) { return item.command == command; });
}

// Only separators at the end are removed; leading ones and those between items stay.
void TrimTrailingSeparators(Menu& menu) {
  while (!menu.items.empty() && menu.items.back().command == 0) menu.items.pop_back();
}

std::string MnemonicLabel(const std::string& text) {
  // Without a tab the whole text is the label: "&Open\tCtrl+O" gives "&Open" and then "_Open".
  const std::string label = text.substr(0, text.find('\t'));
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    // "A&&B" becomes "A&B"; a lone '&' at the very end still becomes '_'.
    if (c == '&' && i + 1 < label.size() && label[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (c == '&') {
      out += '_';
    } else if (c == '_') {
      // Doubling tells GTK to show the underscore literally instead of taking it as a mnemonic.
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

bool ParseAccelerator(const std::string& text, guint* key, GdkModifierType* modifiers) {
  const size_t tab = text.find('\t');
  if (tab == std::string::npos) return false;
  std::string rest = text.substr(tab + 1);
  unsigned mods = 0;
  // Each pass strips one "Name+" prefix, with the name compared case-insensitively, until only the
  // key is left.
  for (;;) {
    const size_t plus = rest.find('+');
    if (plus == std::string::npos || plus + 1 >= rest.size()) break;  // "Ctrl++" keeps '+' as the key
    std::string mod = rest.substr(0, plus);
    std::transform(mod.begin(), mod.end(), mod.begin(), [](unsigned char c) { return std::tolower(c); });
    if (mod == "ctrl") {
      mods |= GDK_CONTROL_MASK;
    } else if (mod == "shift") {
      mods |= GDK_SHIFT_MASK;
    } else if (mod == "alt") {
      mods |= GDK_MOD1_MASK;
    } else {
      // An unknown modifier name rejects the whole accelerator, so the item gets no key binding.
      return false;
    }
    rest = rest.substr(plus + 1);
  }
  // Only single-character keys are read: "Ctrl+F1" leaves "F1" and returns false.
  if (rest.size() != 1) return false;
  // Lowercased, so "Ctrl+Q" binds the q key; Shift is only added when it is named.
  const guint keyval = gdk_unicode_to_keyval(static_cast<guint32>(std::tolower(static_cast<unsigned char>(rest[0]))));
  if (keyval == 0 || (keyval & 0x01000000)) return false;  // no key of its own for this character
  *key = keyval;
  *modifiers = static_cast<GdkModifierType>(mods);
  return true;
}

namespace {

// Each command item keeps its own copy of onCommand along with its command number.
struct ItemAction {
  std::function<void(int)> onCommand;
  int command;
};

void OnItemActivate(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<ItemAction*>(data);
  action->onCommand(action->command);
}

// Runs when the item's handler is disconnected or the item is destroyed.
void FreeItemAction(gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }

}  // namespace

GtkWidget* BuildMenuBar(const MenuBarModel& model, GtkAccelGroup* accelGroup, std::function<void(int)> onCommand) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const Menu& menu : model) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(MnemonicLabel(menu.title).c_str());
    GtkWidget* sub = gtk_menu_new();
    if (accelGroup) gtk_menu_set_accel_group(GTK_MENU(sub), accelGroup);
    for (const MenuItem& item : menu.items) {
      // A command of 0 becomes a separator, and its text is ignored.
      GtkWidget* entry = item.command == 0 ? gtk_separator_menu_item_new()
                                           : gtk_menu_item_new_with_mnemonic(MnemonicLabel(item.text).c_str());
      if (item.command != 0) {
        g_signal_connect_data(entry, "activate", G_CALLBACK(OnItemActivate), new ItemAction{onCommand, item.command},
                              FreeItemAction, GConnectFlags(0));
        guint key = 0;
        GdkModifierType mods{};
        // The accelerator is bound only when a group is given and the text after the tab parses;
        // GTK_ACCEL_VISIBLE shows it beside the label.
        if (accelGroup && ParseAccelerator(item.text, &key, &mods))
          gtk_widget_add_accelerator(entry, "activate", accelGroup, key, mods, GTK_ACCEL_VISIBLE);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(sub), entry);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), sub);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  return bar;
}

}  // namespace shell
