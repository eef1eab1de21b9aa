/*
 * Wraps a GTK toplevel window or dialog and turns its signals into Message calls to a WindowProc.
 * CreateMain builds a resizable window with an optional menu bar above an event-box client area.
 * RunDialog builds a GtkDialog whose GtkFixed client holds controls from a resource table: they
 * are first placed at scaled positions, then, after kInitDialog, measured and moved apart through
 * DialogUnitMap. The Window is stored on its widget and deleted in OnDestroy after kDestroy, so
 * destroying the widget ends the object. Timers hand the addresses of their mTimers entries to
 * GLib sources, which are removed before the entry goes away.
 */
#include "app/shell/window.h"

#include <cmath>

#include "app/shell/application.h"
#include "app/shell/combo_box.h"
#include "app/shell/dialog_units.h"
#include "app/shell/modal.h"

namespace shell {

namespace {

// Maps a GTK widget back to its Window; cleared in OnDestroy, so FromWidget gives null from then
// on.
constexpr const char* kWindowKey = "shell-window";

// std::lround rounds halves away from zero: 7 units at scale 1.5 is 10.5, giving 11.
int Scaled(int units, double scale) { return static_cast<int>(std::lround(units * scale)); }

// The heights in dialog units of what the table does not size: a closed combo box (the table
// gives its list's height) and a group box's title.
constexpr int kClosedComboUnits = 12;
// The height of a group box's title strip in dialog units, used by FitControls.
constexpr int kTitleUnits = 8;

// The smallest size GTK draws a widget at, whatever was requested. A hidden widget measures as
// nothing: one not shown yet is shown now, as the dialog would show it; one that the procedure
// keeps out of the dialog's showing is measured and hidden again.
void MinimumSize(GtkWidget* w, int* width, int* height) {
  // A widget hidden with no_show_all set would stay hidden during show_all, so the flag is lifted
  // while it is measured.
  const bool keptHidden = !gtk_widget_get_visible(w) && gtk_widget_get_no_show_all(w);
  if (keptHidden) gtk_widget_set_no_show_all(w, FALSE);
  gtk_widget_show_all(w);
  int natural = 0;
  // Only the minimum is kept; the natural sizes are discarded.
  gtk_widget_get_preferred_width(w, width, &natural);
  gtk_widget_get_preferred_height(w, height, &natural);
  // Both the hidden state and the flag are restored, so the dialog's later show_all still skips
  // the widget.
  if (keptHidden) {
    gtk_widget_hide(w);
    gtk_widget_set_no_show_all(w, TRUE);
  }
}

void EllipsizeComboText(GtkWidget* combo) {
  // A long item (a device name) is cut short in the closed box instead of widening it; the open
  // list shows it whole.
  GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(combo));
  // Every text cell of the combo box is set to ellipsize, not just the first.
  for (GList* c = cells; c; c = c->next)
    if (GTK_IS_CELL_RENDERER_TEXT(c->data)) g_object_set(c->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
  // Only the list is freed; the cells belong to the combo box.
  g_list_free(cells);
}

}  // namespace

Window::~Window() = default;

Window* Window::CreateMain(const DialogResource& resource, const MenuBarModel& menu,
                           std::function<void(int)> onMenuCommand, WindowProc proc) {
  // Not owned by the caller: OnDestroy deletes it when the widget is destroyed.
  auto* self = new Window(proc);
  self->mWidget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(self->mWidget), resource.title ? resource.title : "");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  if (!menu.empty()) {
    GtkAccelGroup* accel = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(self->mWidget), accel);
    // The window keeps its own reference after add_accel_group, so the local one is dropped.
    g_object_unref(accel);
    self->mMenuBar = BuildMenuBar(menu, accel, std::move(onMenuCommand));
    gtk_box_pack_start(GTK_BOX(box), self->mMenuBar, FALSE, FALSE, 0);
  }
  self->mClient = gtk_event_box_new();
  // Without its own GdkWindow the event box draws into the toplevel, where OnDrawClient paints the
  // background.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(self->mClient), FALSE);
  gtk_widget_set_hexpand(self->mClient, TRUE);
  gtk_widget_set_vexpand(self->mClient, TRUE);
  gtk_box_pack_start(GTK_BOX(box), self->mClient, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(self->mWidget), box);
  // Only the contents are shown; the window itself appears when Show is called.
  gtk_widget_show_all(box);

  // Set before any message is sent, so the procedure can already use FromWidget during
  // kGetMinMaxInfo and kInitDialog.
  g_object_set_data(G_OBJECT(self->mWidget), kWindowKey, self);
  g_signal_connect(self->mWidget, "destroy", G_CALLBACK(OnDestroy), self);
  g_signal_connect(self->mWidget, "delete-event", G_CALLBACK(OnDeleteEvent), self);
  g_signal_connect(self->mWidget, "window-state-event", G_CALLBACK(OnWindowState), self);
  g_signal_connect(self->mWidget, "key-press-event", G_CALLBACK(OnKeyPress), self);
  g_signal_connect(self->mClient, "size-allocate", G_CALLBACK(OnClientAllocate), self);
  g_signal_connect(self->mClient, "draw", G_CALLBACK(OnDrawClient), self);

  self->SetClientSize(resource.width, resource.height);
  // The procedure therefore receives kGetMinMaxInfo before kInitDialog.
  self->ApplySizeLimits();
  self->Send(Message::kInitDialog);
  return self;
}

intptr_t Window::RunDialog(const DialogResource& resource, Window* parent, WindowProc proc) {
  // Checked before anything is allocated, so a refused dialog creates no Window.
  if (ModalLoopsRefused()) return RefusedModalResult();
  auto* self = new Window(proc);
  self->mWidget = gtk_dialog_new();
  GtkWindow* window = GTK_WINDOW(self->mWidget);
  gtk_window_set_title(window, resource.title ? resource.title : "");
  gtk_window_set_resizable(window, FALSE);
  if (parent) gtk_window_set_transient_for(window, GTK_WINDOW(parent->Widget()));
  // A GtkFixed places each child at absolute pixel coordinates, as the table's scaled positions
  // need.
  self->mClient = gtk_fixed_new();
  // A first size from the table; FitControls replaces it with the fitted size.
  gtk_widget_set_size_request(self->mClient, resource.width, resource.height);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(self->mWidget))), self->mClient);
  self->BuildControls(resource);

  g_object_set_data(G_OBJECT(self->mWidget), kWindowKey, self);
  g_signal_connect(self->mWidget, "destroy", G_CALLBACK(OnDestroy), self);
  g_signal_connect(self->mWidget, "response", G_CALLBACK(OnDialogResponse), self);
  g_signal_connect(self->mWidget, "key-press-event", G_CALLBACK(OnDialogKeyPress), nullptr);

  // The procedure fills combo boxes and hides controls before fitting, so the measurements see its
  // final texts and visibility.
  self->Send(Message::kInitDialog);
  self->FitControls(resource);
  // Connected only after fitting, because the handler compares against mFittedWidth.
  g_signal_connect(self->mClient, "size-allocate", G_CALLBACK(OnDialogClientAllocate), self);
  return RunModalLoopThenDestroy(self->mWidget);  // the destruction deletes self
}

void Window::BuildControls(const DialogResource& resource) {
  const double s = resource.scale;
  for (const ControlSpec& spec : resource.controls) {
    const char* text = spec.text ? spec.text : "";
    GtkWidget* w = nullptr;
    int height = Scaled(spec.height, s);
    switch (spec.kind) {
      case ControlKind::kDefaultButton:
      case ControlKind::kButton:
        w = gtk_button_new_with_label(text);
        g_signal_connect(w, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer self) {
                           // The control id stored on the button when it was built.
                           const int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "shell-control-id"));
                           static_cast<Window*>(self)->Send(Message::kCommand, MakeCommand(id, kNotifyClicked),
                                                            reinterpret_cast<intptr_t>(b));
                         }),
                         this);
        break;
      case ControlKind::kComboBox:
        w = gtk_combo_box_text_new();
        height = -1;  // the closed box takes its natural height; the table's height is the list's
        EllipsizeComboText(w);
        ConnectComboNotifications(w, [this, id = spec.id, w] {
          Send(Message::kCommand, MakeCommand(id, kNotifySelectionChanged), reinterpret_cast<intptr_t>(w));
        });
        break;
      case ControlKind::kLabel:
        w = gtk_label_new(text);
        gtk_label_set_xalign(GTK_LABEL(w), 0.0f);
        break;
      case ControlKind::kGroupBox:
        w = gtk_frame_new(text);
        break;
    }
    // Every control carries its id here; the button click handler reads it back.
    g_object_set_data(G_OBJECT(w), "shell-control-id", GINT_TO_POINTER(spec.id));
    gtk_widget_set_size_request(w, Scaled(spec.width, s), height);
    gtk_fixed_put(GTK_FIXED(mClient), w, Scaled(spec.x, s), Scaled(spec.y, s));
    if (spec.kind == ControlKind::kDefaultButton) {
      gtk_widget_set_can_default(w, TRUE);
      // The default widget is the one OnDialogKeyPress activates on Return.
      gtk_window_set_default(GTK_WINDOW(mWidget), w);
    }
    // Kept in table order, because FitControls pairs mControls with resource.controls by index.
    mControls.emplace_back(spec.id, w);
  }
}

// Fits in two passes. The first measures each control with its table size request cleared and
// records its extent along both axes with the pixels it needs. The second places each control at
// the mapped pixels of its table corners.
void Window::FitControls(const DialogResource& resource) {
  std::vector<DialogUnitMap::Span> across;
  std::vector<DialogUnitMap::Span> down;
  for (size_t i = 0; i < resource.controls.size() && i < mControls.size(); ++i) {
    const ControlSpec& spec = resource.controls[i];
    GtkWidget* w = mControls[i].second;
    // Clears the scaled request so that the measured minimum is the widget's own minimum and not
    // the table's size.
    gtk_widget_set_size_request(w, -1, -1);
    int width = 0;
    int height = 0;
    MinimumSize(w, &width, &height);
    // A combo box's extent down is 12 units, not its list height: at y 20 it spans 20 to 32.
    const int units = spec.kind == ControlKind::kComboBox ? kClosedComboUnits : spec.height;
    across.push_back({double(spec.x), double(spec.x + spec.width), width});
    down.push_back({double(spec.y), double(spec.y + units), height});
    // A group box adds a second span for its title, so controls below a title taller than 8 scaled
    // units move down.
    if (GtkWidget* title = GTK_IS_FRAME(w) ? gtk_frame_get_label_widget(GTK_FRAME(w)) : nullptr) {
      MinimumSize(title, &width, &height);
      down.push_back({double(spec.y), double(spec.y + kTitleUnits), height});
    }
  }
  const DialogUnitMap x(resource.scale, across);
  const DialogUnitMap y(resource.scale, down);
  auto pixel = [](const DialogUnitMap& map, double units) { return static_cast<int>(std::lround(map(units))); };
  for (size_t i = 0; i < resource.controls.size() && i < mControls.size(); ++i) {
    const ControlSpec& spec = resource.controls[i];
    GtkWidget* w = mControls[i].second;
    const int left = pixel(x, spec.x);
    const int top = pixel(y, spec.y);
    // Combo boxes keep their natural height, as they did when they were built.
    const int height = spec.kind == ControlKind::kComboBox ? -1 : pixel(y, spec.y + spec.height) - top;
    gtk_widget_set_size_request(w, pixel(x, spec.x + spec.width) - left, height);
    gtk_fixed_move(GTK_FIXED(mClient), w, left, top);
    // The fitted width is remembered for widening in OnDialogClientAllocate.
    if (spec.kind == ControlKind::kGroupBox) mGroups.push_back({w, pixel(x, spec.x + spec.width) - left});
  }
  // The resource size is in pixels and is turned back into units before mapping: 300 pixels at
  // scale 1.5 is 200 units, so the right margin grows with the controls.
  mFittedWidth = pixel(x, resource.width / resource.scale);
  gtk_widget_set_size_request(mClient, mFittedWidth, pixel(y, resource.height / resource.scale));
}

Window* Window::FromWidget(GtkWidget* widget) {
  return widget ? static_cast<Window*>(g_object_get_data(G_OBJECT(widget), kWindowKey)) : nullptr;
}

// A linear search that returns the first control with this id; all id-0 labels share id 0.
GtkWidget* Window::Control(int id) const {
  for (const auto& [controlId, widget] : mControls)
    if (controlId == id) return widget;
  return nullptr;
}

// With no procedure every message is answered 0.
intptr_t Window::Send(Message message, uintptr_t wParam, intptr_t lParam) {
  return mProc ? mProc(this, message, wParam, lParam) : 0;
}

void Window::Destroy() { gtk_widget_destroy(mWidget); }

// Ends only the modal loop; RunModalLoopThenDestroy destroys the dialog after the loop returns.
void Window::EndDialog(intptr_t result) { EndModalLoop(mWidget, result); }

void Window::SetTitle(const char* title) { gtk_window_set_title(GTK_WINDOW(mWidget), title ? title : ""); }

int Window::MenuBarHeight() const {
  if (!mMenuBar) return 0;
  int minimum = 0;
  int natural = 0;
  gtk_widget_get_preferred_height(mMenuBar, &minimum, &natural);
  // The natural height is used; without a menu bar the answer is 0.
  return natural;
}

// The menu bar sits inside the same window, so the client height plus the menu height gives the
// window height: 400×300 with a 25-pixel menu becomes 400×325.
void Window::SetClientSize(int width, int height) {
  if (mMenuBar) {
    gtk_window_resize(GTK_WINDOW(mWidget), width, height + MenuBarHeight());
  } else {
    gtk_window_resize(GTK_WINDOW(mWidget), width, height);
  }
}

void Window::GetClientSize(int* width, int* height) const {
  *width = gtk_widget_get_allocated_width(mClient);
  *height = gtk_widget_get_allocated_height(mClient);
}

void Window::ApplySizeLimits() {
  MinMaxInfo info;
  // Hints are set only when the procedure answers 0; a nonzero answer leaves the window with no
  // hints from here.
  if (Send(Message::kGetMinMaxInfo, 0, reinterpret_cast<intptr_t>(&info)) != 0) return;
  const int menu = MenuBarHeight();
  GdkGeometry geometry{};
  geometry.min_width = info.minWidth;
  // Limits are given for the client area, so the menu bar's height is added to both heights.
  geometry.min_height = info.minHeight + menu;
  geometry.max_width = info.maxWidth;
  geometry.max_height = info.maxHeight + menu;
  gtk_window_set_geometry_hints(GTK_WINDOW(mWidget), nullptr, &geometry,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void Window::Move(int x, int y) { gtk_window_move(GTK_WINDOW(mWidget), x, y); }

void Window::Show() { gtk_widget_show(mWidget); }

void Window::SetClientBackground(double red, double green, double blue) {
  mBackground[0] = red;
  mBackground[1] = green;
  mBackground[2] = blue;
  mHasBackground = true;
  gtk_widget_queue_draw(mClient);
}

void Window::SetTimer(unsigned id, unsigned periodMs) {
  // An earlier timer with the same id is removed first, so at most one source per id exists.
  KillTimer(id);
  Timer& timer = mTimers[id];
  timer = Timer{this, id, 0};
  // The source receives the address of the map entry, and KillTimer removes it before erasing that
  // entry.
  timer.source = g_timeout_add(periodMs, OnTimer, &timer);
}

void Window::KillTimer(unsigned id) {
  auto it = mTimers.find(id);
  if (it == mTimers.end()) return;
  // The source is removed before the entry that it points at is erased.
  g_source_remove(it->second.source);
  mTimers.erase(it);
}

gboolean Window::OnTimer(gpointer data) {
  auto* timer = static_cast<Timer*>(data);
  timer->window->Send(Message::kTimer, timer->id);
  return G_SOURCE_CONTINUE;  // KillTimer removes it
}

// Order matters: the widget is unlinked first, timers are stopped so that none fires into a
// deleted object, the procedure gets kDestroy last, then the object is deleted.
void Window::OnDestroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<Window*>(data);
  g_object_set_data(G_OBJECT(self->mWidget), kWindowKey, nullptr);
  for (auto& [id, timer] : self->mTimers) g_source_remove(timer.source);
  self->mTimers.clear();
  self->Send(Message::kDestroy);
  delete self;
}

gboolean Window::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<Window*>(self)->Send(Message::kClose);
  return TRUE;  // the procedure destroys the window when it wants to
}

void Window::OnClientAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* self = static_cast<Window*>(data);
  // A repeated allocation of the same size sends no kSize.
  if (allocation->width == self->mLastWidth && allocation->height == self->mLastHeight) return;
  self->mLastWidth = allocation->width;
  self->mLastHeight = allocation->height;
  GdkWindow* gdk = gtk_widget_get_window(self->mWidget);
  // Before the window is realized there is no GdkWindow, and the size is reported as restored.
  const bool maximized = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_MAXIMIZED);
  self->Send(Message::kSize, maximized ? kSizeMaximized : kSizeRestored,
             MakeSize(allocation->width, allocation->height));
}

gboolean Window::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<Window*>(data);
  // Only the change into the minimized state sends kSize, carrying the last client size; leaving
  // it is reported through the next allocation.
  const bool minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  if (minimized && !self->mMinimized)
    self->Send(Message::kSize, kSizeMinimized, MakeSize(self->mLastWidth, self->mLastHeight));
  self->mMinimized = minimized;
  return FALSE;
}

gboolean Window::OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer) {
  // The application sees the focused widget and the raw event; a nonzero answer stops GTK's own
  // handling of the key.
  PreDispatchRecord record{gtk_window_get_focus(GTK_WINDOW(widget))};
  return NotifyApplication(kAppPreDispatch, reinterpret_cast<intptr_t>(&record), reinterpret_cast<intptr_t>(event)) !=
         0;
}

gboolean Window::OnDrawClient(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<Window*>(data);
  if (!self->mHasBackground) return FALSE;
  cairo_set_source_rgb(cr, self->mBackground[0], self->mBackground[1], self->mBackground[2]);
  cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
  cairo_fill(cr);
  return FALSE;  // the child draws on top
}

void Window::OnDialogResponse(GtkDialog*, gint response, gpointer self) {
  // Only the close button's response becomes a Cancel command; other responses do nothing here.
  if (response == GTK_RESPONSE_DELETE_EVENT)
    static_cast<Window*>(self)->Send(Message::kCommand, MakeCommand(kIdCancel, kNotifyClicked));
}

void Window::OnDialogClientAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  // A combo box's long item (a device name) can make the dialog wider than the table: the group
  // boxes take the extra width, keeping their margin to the dialog's edge. The GtkFixed has just
  // placed them at their requested sizes; they are placed again, wider.
  auto* self = static_cast<Window*>(data);
  // With a fitted width of 300 and an allocation of 340, each group box grows by 40.
  const int extra = allocation->width - self->mFittedWidth;
  if (extra <= 0) return;
  for (const FittedGroup& group : self->mGroups) {
    GtkAllocation place;
    gtk_widget_get_allocation(group.widget, &place);
    place.width = group.width + extra;
    // Same position, new width; this overrides what the GtkFixed allocated a moment before.
    gtk_widget_size_allocate(group.widget, &place);
  }
}

gboolean Window::OnDialogKeyPress(GtkWidget* dialog, GdkEventKey* event, gpointer) {
  // Return presses the default button wherever the focus is, unless it is on a push button of
  // its own (that one is pressed) or in a text field; a closed combo box does not open on it.
  const guint key = event->keyval;
  // Only the three Return/Enter keys are handled; any other key goes on to GTK.
  if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter) return FALSE;
  // Ctrl or Alt with Return is left alone, for accelerators and for the focused widget.
  if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return FALSE;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
  const bool inCombo = focus && gtk_widget_get_ancestor(focus, GTK_TYPE_COMBO_BOX);
  // Focus inside a combo box counts as neither a button nor an editable, even if the inner widget
  // is one.
  if (focus && !inCombo && (GTK_IS_BUTTON(focus) || GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus))) return FALSE;
  // Not gtk_window_activate_default: that would press a combo box's own button, which takes the
  // default action when it has the focus.
  GtkWidget* button = gtk_window_get_default_widget(GTK_WINDOW(dialog));
  // An insensitive or missing default button leaves the key to GTK.
  return button && gtk_widget_is_sensitive(button) && gtk_widget_activate(button);
}

}  // namespace shell
