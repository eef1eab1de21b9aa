/*
 * Keeps one integer of data per item for GTK text combo boxes, in a vector attached to the widget,
 * and reports only the user's selection changes. ConnectComboNotifications must run on a widget
 * first: it attaches the vector and records the id of the "changed" handler. Find rejects any
 * widget without that vector, so every other call on an unprepared widget does nothing. Each
 * change made from code runs through Silently, which blocks the recorded handler around the GTK
 * call. The vector stays parallel to the combo's rows because items are only appended through
 * ComboAdd and removed together through ComboReset.
 */
#include "app/shell/combo_box.h"

#include <vector>

#include "app/shell/window.h"

namespace shell {

namespace {

// The vector is stored under this key with a destroy notify, so it is deleted together with the
// widget.
constexpr const char* kItemDataKey = "shell-combo-data";
// The handler id is stored as a pointer-sized integer; Silently treats 0 as no handler.
constexpr const char* kHandlerKey = "shell-combo-handler";

// Owned by the "changed" closure and deleted by its destroy notify when the handler goes away.
struct Notifier {
  std::function<void()> onUserChange;
};

std::vector<intptr_t>* ItemData(GtkWidget* combo) {
  return static_cast<std::vector<intptr_t>*>(g_object_get_data(G_OBJECT(combo), kItemDataKey));
}

// Null dialog, unknown id, a widget of another type, or a combo box that was never connected all
// give null.
GtkComboBoxText* Find(Window* dialog, int id) {
  GtkWidget* w = dialog ? dialog->Control(id) : nullptr;
  return w && GTK_IS_COMBO_BOX_TEXT(w) && ItemData(w) ? GTK_COMBO_BOX_TEXT(w) : nullptr;
}

// Runs change with the user-change handler blocked.
template <typename Change>
void Silently(GtkComboBoxText* combo, Change change) {
  const gulong handler = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(combo), kHandlerKey));
  if (handler) g_signal_handler_block(combo, handler);
  change();
  if (handler) g_signal_handler_unblock(combo, handler);
}

}  // namespace

void ConnectComboNotifications(GtkWidget* combo, std::function<void()> onUserChange) {
  // Each item's data lives here rather than in the tree model; index i of the vector belongs to
  // row i.
  g_object_set_data_full(G_OBJECT(combo), kItemDataKey, new std::vector<intptr_t>(),
                         [](gpointer p) { delete static_cast<std::vector<intptr_t>*>(p); });
  // The Notifier is heap-allocated because the closure keeps it for the handler's whole life.
  const gulong handler = g_signal_connect_data(
      combo, "changed", G_CALLBACK(+[](GtkComboBox*, gpointer n) { static_cast<Notifier*>(n)->onUserChange(); }),
      new Notifier{std::move(onUserChange)}, [](gpointer n, GClosure*) { delete static_cast<Notifier*>(n); },
      GConnectFlags(0));
  g_object_set_data(G_OBJECT(combo), kHandlerKey, GSIZE_TO_POINTER(handler));
}

void ComboReset(Window* dialog, int id) {
  if (GtkComboBoxText* c = Find(dialog, id)) {
    Silently(c, [c] { gtk_combo_box_text_remove_all(c); });
    // Cleared after the rows, so that the count from the vector again matches the model, both at
    // zero.
    ItemData(GTK_WIDGET(c))->clear();
  }
}

int ComboAdd(Window* dialog, int id, const std::string& text) {
  GtkComboBoxText* c = Find(dialog, id);
  if (!c) return -1;
  Silently(c, [c, &text] { gtk_combo_box_text_append_text(c, text.c_str()); });
  std::vector<intptr_t>* data = ItemData(GTK_WIDGET(c));
  // The new index is the old count: after two items, the third add returns 2.
  data->push_back(0);
  return static_cast<int>(data->size()) - 1;
}

void ComboSetData(Window* dialog, int id, int index, intptr_t value) {
  GtkComboBoxText* c = Find(dialog, id);
  if (!c) return;
  std::vector<intptr_t>* data = ItemData(GTK_WIDGET(c));
  // An index outside the vector is ignored, and nothing is stored.
  if (index >= 0 && index < static_cast<int>(data->size())) (*data)[static_cast<size_t>(index)] = value;
}

intptr_t ComboData(Window* dialog, int id, int index) {
  GtkComboBoxText* c = Find(dialog, id);
  if (!c) return 0;
  const std::vector<intptr_t>* data = ItemData(GTK_WIDGET(c));
  return index >= 0 && index < static_cast<int>(data->size()) ? (*data)[static_cast<size_t>(index)] : 0;
}

void ComboSelect(Window* dialog, int id, int index) {
  GtkComboBoxText* c = Find(dialog, id);
  if (!c) return;
  // The count comes from the vector: with 3 items, index 5 becomes -1 and clears the selection.
  if (index < 0 || index >= ComboCount(dialog, id)) index = -1;
  // Blocked, so selecting from code never reaches the dialog as a kCommand.
  Silently(c, [c, index] { gtk_combo_box_set_active(GTK_COMBO_BOX(c), index); });
}

int ComboSelection(Window* dialog, int id) {
  GtkComboBoxText* c = Find(dialog, id);
  return c ? gtk_combo_box_get_active(GTK_COMBO_BOX(c)) : -1;
}

int ComboCount(Window* dialog, int id) {
  GtkComboBoxText* c = Find(dialog, id);
  return c ? static_cast<int>(ItemData(GTK_WIDGET(c))->size()) : 0;
}

std::string ComboText(Window* dialog, int id, int index) {
  GtkComboBoxText* c = Find(dialog, id);
  if (!c || index < 0 || index >= ComboCount(dialog, id)) return {};
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(c));
  GtkTreeIter iter;
  // Returns empty when the model has fewer rows than the vector.
  if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, index)) return {};
  gchar* text = nullptr;
  // A string read this way is a new copy, so it is freed after being copied into result.
  gtk_tree_model_get(model, &iter, gtk_combo_box_get_entry_text_column(GTK_COMBO_BOX(c)), &text, -1);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

}  // namespace shell
