#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>

namespace shell {

class Window;

// Drop-down list combo boxes of a dialog, addressed by control id. Every change made here (items
// added or removed, a selection set) is silent: only a selection made by the user notifies the
// dialog procedure. Each item may carry one integer of data. An id that names no combo box
// changes nothing and reads as empty (-1 for a selection, 0 for data). Main thread.

// Calls onUserChange whenever the user changes the selection of combo.
void ConnectComboNotifications(GtkWidget* combo, std::function<void()> onUserChange);

void ComboReset(Window* dialog, int id);
// Appends an item with data 0; returns its index.
int ComboAdd(Window* dialog, int id, const std::string& text);
void ComboSetData(Window* dialog, int id, int index, intptr_t data);
intptr_t ComboData(Window* dialog, int id, int index);
// Selects item index; -1 (or an index out of range) selects nothing.
void ComboSelect(Window* dialog, int id, int index);
int ComboSelection(Window* dialog, int id);
int ComboCount(Window* dialog, int id);
std::string ComboText(Window* dialog, int id, int index);

}  // namespace shell
