/*
 * Connects a graphics context to a GTK window. An overlay holds a drawing area whose draw handler
 * paints the design scaled and centred. Every pointer, wheel and key event is converted from
 * widget pixels to design pixels through the same fit transform before it is passed to the
 * context. A periodic timeout asks the context for its dirty rectangles and invalidates only
 * those, so the later draw signal repaints exactly them. Pop-up menus and text entries are built
 * from the context's pending requests and answered back to it, the menu answer from an idle
 * callback. The destructor removes both sources and disconnects the handlers carrying this view
 * before destroying widgets.
 */
#include "frame/gfx/gtk/gtk_view.h"

#include <gtk/gtk.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/gfx/graphics.h"
#include "frame/gfx/popup_menu.h"

namespace frame::gfx::gtk {

namespace {

// Builds the modifier set from the event's state mask plus the button that caused the event.
// Motion and scroll pass button 0, so only held buttons count there. A right press with Shift held
// has button 3 and gives R and S.
MouseMod ModFromState(guint state, guint button) {
  MouseMod mod;
  mod.L = button == 1 || (state & GDK_BUTTON1_MASK);
  mod.R = button == 3 || (state & GDK_BUTTON3_MASK);
  mod.S = (state & GDK_SHIFT_MASK) != 0;
  mod.C = (state & GDK_CONTROL_MASK) != 0;
  mod.A = (state & GDK_MOD1_MASK) != 0;
  return mod;
}

// GDK key values as virtual key codes: letters as upper-case ASCII, digits as ASCII, the named
// keys by their codes; 0 for keys without one.
int VirtualKeyFromKeyval(guint keyval) {
  // Named keys map to the codes listed in EVirtualKey (kVK_ESCAPE is 27, kVK_LEFT is 37). Keypad
  // and main Enter both give kVK_RETURN, and left and right Shift, Control and Alt each collapse
  // to one code.
  switch (keyval) {
    case GDK_KEY_Escape:
      return 27;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return 13;
    case GDK_KEY_Tab:
      return 9;
    case GDK_KEY_BackSpace:
      return 8;
    case GDK_KEY_Delete:
      return 46;
    case GDK_KEY_Insert:
      return 45;
    case GDK_KEY_space:
      return 32;
    case GDK_KEY_Left:
      return 37;
    case GDK_KEY_Up:
      return 38;
    case GDK_KEY_Right:
      return 39;
    case GDK_KEY_Down:
      return 40;
    case GDK_KEY_Home:
      return 36;
    case GDK_KEY_End:
      return 35;
    case GDK_KEY_Page_Up:
      return 33;
    case GDK_KEY_Page_Down:
      return 34;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return 16;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return 17;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
      return 18;
    default:
      break;
  }
  // F1 to F12 are a contiguous keyval range, so F5 becomes 112 + 4 = 116.
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return 112 + static_cast<int>(keyval - GDK_KEY_F1);
  // Upper-casing first makes 'a' and 'A' share code 65, as EVirtualKey expects for letters.
  const guint32 ch = gdk_keyval_to_unicode(gdk_keyval_to_upper(keyval));
  if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) return static_cast<int>(ch);
  // Other printable ASCII, such as punctuation, keeps its character code. Control characters and
  // anything beyond ASCII give 0.
  return ch > 0x20 && ch < 0x7F ? static_cast<int>(ch) : 0;
}

// The UTF-8 text comes from the keyval unchanged, so it keeps its case, while the virtual key is
// upper-cased.
KeyPress KeyFromEvent(const GdkEventKey* event) {
  KeyPress key;
  key.mVirtualKey = VirtualKeyFromKeyval(event->keyval);
  // Keys with no character (the lookup gives 0) and control characters below space leave mUtf8
  // empty.
  if (const guint32 ch = gdk_keyval_to_unicode(event->keyval); ch >= 0x20) {
    // Zeroed so the string is terminated, since g_unichar_to_utf8 writes at most six bytes and
    // adds no terminator.
    char utf8[8] = {};
    g_unichar_to_utf8(ch, utf8);
    key.mUtf8 = utf8;
  }
  key.mShift = (event->state & GDK_SHIFT_MASK) != 0;
  key.mControl = (event->state & GDK_CONTROL_MASK) != 0;
  key.mAlt = (event->state & GDK_MOD1_MASK) != 0;
  return key;
}

// Each GTK signal handler is a static function that receives this object as user data. Every
// handler connected with this pointer must therefore be disconnected before the object goes away,
// which the destructor and the menu and entry code do.
class GtkView : public PlatformView {
 public:
  GtkView(Graphics& graphics, GtkContainer* parent);
  ~GtkView() override;

  void* GetNativeView() const override { return mArea; }
  void ShowPopupMenu() override;
  void ShowTextEntry() override;
  bool OpenURL(const std::string& url) override;
  // Only a full redraw is queued; the fit transform is recomputed from the new allocation when
  // drawing.
  void OnResize() override { gtk_widget_queue_draw(mArea); }

 private:
  // Computed from the current allocation on every use rather than cached, so events and draws
  // after a resize use the new fit.
  ViewTransform Transform() const {
    return ViewTransform::Fit(mGraphics.Width(), mGraphics.Height(), gtk_widget_get_allocated_width(mArea),
                              gtk_widget_get_allocated_height(mArea));
  }
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnTick(gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer self);
  static void OnGrabNotify(GtkWidget*, gboolean wasGrabbed, gpointer self);
  static gboolean OnGrabBroken(GtkWidget*, GdkEvent*, gpointer self);
  static void OnMenuItemActivate(GtkMenuItem* item, gpointer self);
  static void OnMenuDeactivate(GtkMenuShell*, gpointer self);
  static gboolean DeliverMenuChoice(gpointer self);
  static void OnEntryActivate(GtkEntry* entry, gpointer self);
  static gboolean OnEntryKey(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnEntryFocusOut(GtkWidget*, GdkEvent*, gpointer self);
  GtkWidget* BuildMenu(PopupMenu& menu);
  void CloseEntry(const char* text);

  Graphics& mGraphics;
  // Top widget placed in the parent; destroying it also destroys its children, the area and any
  // open entry.
  GtkWidget* mOverlay = nullptr;
  GtkWidget* mArea = nullptr;
  // Open text entry, or null; set by ShowTextEntry and cleared by CloseEntry.
  GtkWidget* mEntry = nullptr;
  // Last pop-up built; kept after it closes and replaced by the next request.
  GtkWidget* mMenu = nullptr;
  guint mTickSource = 0;
  // Id of the pending DeliverMenuChoice idle, 0 when none; it also keeps a second deactivate from
  // scheduling a second delivery.
  guint mMenuIdleSource = 0;
  // Last pointer position in design pixels; drag deltas are measured from it and key events are
  // reported at it.
  float mLastX = 0.0f;
  float mLastY = 0.0f;
  // True between a press and a release on the area; it chooses drag over hover and suppresses
  // mouse-out while dragging.
  bool mButtonDown = false;
  // Turns fractional smooth-scroll deltas into whole notch counts.
  WheelAccumulator mWheel;
  // Set by the activated menu item and read by DeliverMenuChoice; null means the menu closed
  // without a choice.
  PopupMenu* mChosenMenu = nullptr;
  int mChosenIndex = -1;
};

GtkView::GtkView(Graphics& graphics, GtkContainer* parent) : mGraphics(graphics) {
  mOverlay = gtk_overlay_new();
  mArea = gtk_drawing_area_new();
  gtk_widget_set_hexpand(mOverlay, TRUE);
  gtk_widget_set_vexpand(mOverlay, TRUE);
  // A 1×1 minimum lets the parent shrink the area freely, because the design is fitted to whatever
  // size is allocated.
  gtk_widget_set_size_request(mArea, 1, 1);
  // The area must accept focus to receive key events; it takes focus at the end of construction
  // and on each press.
  gtk_widget_set_can_focus(mArea, TRUE);
  // The smooth-scroll mask makes GTK deliver GDK_SCROLL_SMOOTH deltas, which OnScroll feeds to
  // mWheel.
  gtk_widget_add_events(mArea, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                   GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK |
                                   GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  gtk_container_add(GTK_CONTAINER(mOverlay), mArea);
  g_signal_connect(mArea, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(mArea, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(mArea, "button-release-event", G_CALLBACK(OnButtonRelease), this);
  g_signal_connect(mArea, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(mArea, "leave-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(mArea, "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(mArea, "key-press-event", G_CALLBACK(OnKey), this);
  // One handler serves both key signals; OnKey tells press from release by the event type.
  g_signal_connect(mArea, "key-release-event", G_CALLBACK(OnKey), this);
  // Whenever key events stop reaching the area, the keys held so far will not be released here:
  // the focus moves (also when the window stops being the active one), a menu or pop-up takes the
  // keyboard with a GTK grab while the area keeps the focus (the menu bar's menus, our own
  // pop-up menus, a modal dialog), or a grab of the area's window is broken.
  g_signal_connect(mArea, "focus-out-event", G_CALLBACK(OnFocusOut), this);
  g_signal_connect(mArea, "grab-notify", G_CALLBACK(OnGrabNotify), this);
  g_signal_connect(mArea, "grab-broken-event", G_CALLBACK(OnGrabBroken), this);
  gtk_container_add(parent, mOverlay);
  gtk_widget_show_all(mOverlay);
  gtk_widget_grab_focus(mArea);
  // Period in whole milliseconds: 60 FPS gives 1000 / 60 = 16 ms. An FPS of 0 or less is treated
  // as 1, giving 1000 ms and avoiding a division by zero.
  const guint interval = static_cast<guint>(1000 / std::max(mGraphics.FPS(), 1));
  mTickSource = g_timeout_add(interval, OnTick, this);
}

// Both sources are removed first, so neither callback can run on the destroyed view. Handlers are
// disconnected before the widgets are destroyed, so signals emitted during destruction do not
// reach it.
GtkView::~GtkView() {
  if (mTickSource) g_source_remove(mTickSource);
  if (mMenuIdleSource) g_source_remove(mMenuIdleSource);
  if (mMenu) {
    g_signal_handlers_disconnect_by_data(mMenu, this);
    gtk_widget_destroy(mMenu);
  }
  // The entry is only disconnected here; as a child of the overlay it is destroyed with it.
  if (mEntry) g_signal_handlers_disconnect_by_data(mEntry, this);
  g_signal_handlers_disconnect_by_data(mArea, this);
  gtk_widget_destroy(mOverlay);
}

gboolean GtkView::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* view = static_cast<GtkView*>(self);
  const ViewTransform t = view->Transform();
  // The area outside the scaled design.
  const Color bg = view->mGraphics.GetBackgroundColor();
  // Colour channels from 0 to 255 are scaled to Cairo's 0 to 1 range. The whole area is painted
  // first, so the margins around the fitted design get this colour.
  cairo_set_source_rgb(cr, bg.R / 255.0, bg.G / 255.0, bg.B / 255.0);
  cairo_paint(cr);
  // Translate, then scale: a design point p lands at offset + p × scale. A 400×300 design in an
  // 800×700 area gets scale min(2, 2.33) = 2 and fills 800×600, leaving 50 pixels above and below.
  cairo_translate(cr, t.mOffsetX, t.mOffsetY);
  cairo_scale(cr, t.mScale, t.mScale);
  // Repaint what GTK asks for: the rectangles the tick invalidated, or everything.
  std::vector<Rect> region;
  // Called after the transform, so the clip comes back in design pixels. When the clip cannot be
  // expressed as rectangles in that space the status is not success, nothing is added, and the
  // whole design is painted.
  if (cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr); list) {
    if (list->status == CAIRO_STATUS_SUCCESS) {
      for (int i = 0; i < list->num_rectangles; ++i) {
        const cairo_rectangle_t& r = list->rectangles[i];
        // Each clip rectangle is cut to the design bounds, so parts over the background margin are
        // not passed on.
        region.push_back(Rect(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.x + r.width),
                              static_cast<float>(r.y + r.height))
                             .Intersect(view->mGraphics.GetBounds()));
      }
    }
    cairo_rectangle_list_destroy(list);
  }
  if (region.empty()) region.push_back(view->mGraphics.GetBounds());
  view->mGraphics.Paint(cr, region);
  // TRUE stops further draw handlers after this one.
  return TRUE;
}

gboolean GtkView::OnTick(gpointer self) {
  auto* view = static_cast<GtkView*>(self);
  std::vector<Rect> region;
  // Skipping while unmapped leaves the dirty region with the context, so the first tick after the
  // area is shown takes it. The timeout keeps running in both cases.
  if (!gtk_widget_get_mapped(view->mArea) || !view->mGraphics.IsDirty(region)) return G_SOURCE_CONTINUE;
  const ViewTransform t = view->Transform();
  for (const Rect& r : region) {
    // Each design rectangle is mapped to widget pixels and pixel-aligned before the integer casts.
    const Rect v = t.ToView(r).GetPixelAligned();
    gtk_widget_queue_draw_area(view->mArea, static_cast<int>(v.L), static_cast<int>(v.T), static_cast<int>(v.W()),
                               static_cast<int>(v.H()));
  }
  // The region was taken by IsDirty; the draw handler repaints every control in it.
  return G_SOURCE_CONTINUE;
}

gboolean GtkView::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* view = static_cast<GtkView*>(self);
  // The second plain press of a double-click is decided by the graphics context; GTK's own
  // double- and triple-press events are ignored.
  if (event->type != GDK_BUTTON_PRESS) return TRUE;
  // A press gives the area the keyboard focus back, for example after another widget had it.
  gtk_widget_grab_focus(view->mArea);
  const ViewTransform t = view->Transform();
  // The press position is stored, so the first drag delta starts from it.
  view->mLastX = t.ToDesignX(static_cast<float>(event->x));
  view->mLastY = t.ToDesignY(static_cast<float>(event->y));
  view->mButtonDown = true;
  view->mGraphics.OnMouseDown(view->mLastX, view->mLastY, ModFromState(event->state, event->button));
  return TRUE;
}

gboolean GtkView::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* view = static_cast<GtkView*>(self);
  const ViewTransform t = view->Transform();
  // Any button's release ends the drag state, even while another button is still held.
  view->mButtonDown = false;
  view->mGraphics.OnMouseUp(t.ToDesignX(static_cast<float>(event->x)), t.ToDesignY(static_cast<float>(event->y)),
                            ModFromState(event->state, event->button));
  return TRUE;
}

gboolean GtkView::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  auto* view = static_cast<GtkView*>(self);
  const ViewTransform t = view->Transform();
  const float x = t.ToDesignX(static_cast<float>(event->x));
  const float y = t.ToDesignY(static_cast<float>(event->y));
  const MouseMod mod = ModFromState(event->state, 0);
  if (view->mButtonDown) {
    // Delta from the previous motion or press, in design pixels: a move from (10, 10) to (13, 8)
    // gives (3, -2).
    view->mGraphics.OnMouseDrag(x, y, x - view->mLastX, y - view->mLastY, mod);
  } else {
    view->mGraphics.OnMouseOver(x, y, mod);
  }
  view->mLastX = x;
  view->mLastY = y;
  return TRUE;
}

gboolean GtkView::OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  auto* view = static_cast<GtkView*>(self);
  // Crossings caused by grabs are ignored, and so is leaving during a drag, so a control keeps its
  // drag state while the pointer is outside. FALSE lets other handlers see the event.
  if (event->mode == GDK_CROSSING_NORMAL && !view->mButtonDown) view->mGraphics.OnMouseOut();
  return FALSE;
}

gboolean GtkView::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
  auto* view = static_cast<GtkView*>(self);
  int notches = 0;
  // Discrete up is +1 notch and down is -1. Smooth deltas go through mWheel, which can give 0.
  // Left and right scrolls give 0.
  switch (event->direction) {
    case GDK_SCROLL_UP:
      notches = 1;
      break;
    case GDK_SCROLL_DOWN:
      notches = -1;
      break;
    case GDK_SCROLL_SMOOTH:
      notches = view->mWheel.Add(event->delta_y);
      break;
    default:
      break;
  }
  // Zero notches is consumed without sending any wheel event.
  if (notches == 0) return TRUE;
  const ViewTransform t = view->Transform();
  const float x = t.ToDesignX(static_cast<float>(event->x));
  const float y = t.ToDesignY(static_cast<float>(event->y));
  const MouseMod mod = ModFromState(event->state, 0);
  // One wheel event per notch.
  for (int i = 0; i < std::abs(notches); ++i) view->mGraphics.OnMouseWheel(x, y, mod, notches > 0 ? 1.0f : -1.0f);
  return TRUE;
}

gboolean GtkView::OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer self) {
  static_cast<GtkView*>(self)->mGraphics.OnFocusLost();
  // FALSE so GTK's own focus-out handling still runs.
  return FALSE;
}

void GtkView::OnGrabNotify(GtkWidget*, gboolean wasGrabbed, gpointer self) {
  if (!wasGrabbed) static_cast<GtkView*>(self)->mGraphics.OnFocusLost();  // shadowed by another widget's grab
}

gboolean GtkView::OnGrabBroken(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkView*>(self)->mGraphics.OnFocusLost();
  return FALSE;
}

gboolean GtkView::OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* view = static_cast<GtkView*>(self);
  const KeyPress key = KeyFromEvent(event);
  const bool isUp = event->type == GDK_KEY_RELEASE;
  // The key is reported at the last pointer position. The context's answer becomes the return
  // value, so a key it does not use returns FALSE and GTK passes it on.
  return (isUp ? view->mGraphics.OnKeyUp(view->mLastX, view->mLastY, key)
               : view->mGraphics.OnKeyDown(view->mLastX, view->mLastY, key))
             ? TRUE
             : FALSE;
}

// ---- Pop-up menus ----

GtkWidget* GtkView::BuildMenu(PopupMenu& menu) {
  GtkWidget* shell = gtk_menu_new();
  // Items map one to one by index. Each choosable leaf records its own PopupMenu and index, so a
  // choice inside a submenu reports the submenu, not the root.
  for (int i = 0; i < menu.NItems(); ++i) {
    PopupMenu::Item* item = menu.GetItem(i);
    GtkWidget* widget = nullptr;
    const std::string text = menu.GetDisplayText(i);
    if (item->GetIsSeparator()) {
      widget = gtk_separator_menu_item_new();
    } else if (item->GetChecked()) {
      widget = gtk_check_menu_item_new_with_label(text.c_str());
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
    } else {
      widget = gtk_menu_item_new_with_label(text.c_str());
    }
    // An item with a submenu gets no activate handler, so opening it never counts as a choice.
    if (PopupMenu* sub = item->GetSubmenu()) {
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), BuildMenu(*sub));
    } else if (item->IsChoosable()) {
      g_object_set_data(G_OBJECT(widget), "tolvane-menu", &menu);
      g_object_set_data(G_OBJECT(widget), "tolvane-index", GINT_TO_POINTER(i));
      g_signal_connect(widget, "activate", G_CALLBACK(OnMenuItemActivate), this);
    }
    // Titles are shown greyed out, like disabled items.
    gtk_widget_set_sensitive(widget, item->GetEnabled() && !item->GetIsTitle());
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
  }
  return shell;
}

void GtkView::ShowPopupMenu() {
  const Graphics::PopupMenuRequest* request = mGraphics.GetPendingPopupMenu();
  if (!request) return;
  // The previous menu is disconnected before it is destroyed, so its deactivate cannot schedule a
  // delivery for the new request.
  if (mMenu) {
    g_signal_handlers_disconnect_by_data(mMenu, this);
    gtk_widget_destroy(mMenu);
  }
  // Cleared so a dismissal of this menu is not taken as the previous menu's choice.
  mChosenMenu = nullptr;
  mChosenIndex = -1;
  mMenu = BuildMenu(*request->mMenu);
  gtk_menu_attach_to_widget(GTK_MENU(mMenu), mArea, nullptr);
  g_signal_connect(mMenu, "deactivate", G_CALLBACK(OnMenuDeactivate), this);
  gtk_widget_show_all(mMenu);
  const Rect v = Transform().ToView(request->mBounds);
  // The anchor is the control's rectangle in widget pixels, at least 1×1. With these gravities the
  // menu's top-left corner meets the anchor's bottom-left corner, so it opens below the control.
  const GdkRectangle anchor{static_cast<int>(v.L), static_cast<int>(v.T), std::max(static_cast<int>(v.W()), 1),
                            std::max(static_cast<int>(v.H()), 1)};
  gtk_menu_popup_at_rect(GTK_MENU(mMenu), gtk_widget_get_window(mArea), &anchor, GDK_GRAVITY_SOUTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
}

void GtkView::OnMenuItemActivate(GtkMenuItem* item, gpointer self) {
  auto* view = static_cast<GtkView*>(self);
  // Only records the choice; OnMenuDeactivate's idle callback delivers it.
  view->mChosenMenu = static_cast<PopupMenu*>(g_object_get_data(G_OBJECT(item), "tolvane-menu"));
  view->mChosenIndex = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "tolvane-index"));
}

// "deactivate" comes before the chosen item's "activate": the answer is given from an idle
// callback, after both.
void GtkView::OnMenuDeactivate(GtkMenuShell*, gpointer self) {
  auto* view = static_cast<GtkView*>(self);
  // The guard keeps a repeated deactivate from scheduling a second delivery.
  if (!view->mMenuIdleSource) view->mMenuIdleSource = g_idle_add(DeliverMenuChoice, view);
}

gboolean GtkView::DeliverMenuChoice(gpointer self) {
  auto* view = static_cast<GtkView*>(self);
  // Cleared first so a later menu can schedule its own delivery.
  view->mMenuIdleSource = 0;
  PopupMenu* chosen = view->mChosenMenu;
  if (chosen) chosen->SetChosenItemIdx(view->mChosenIndex);
  view->mChosenMenu = nullptr;
  // The chosen menu gets the index first. If there was no choice, or the context does not accept
  // it, null is delivered, which reports a dismissal.
  if (!chosen || !view->mGraphics.DeliverPopupMenuChoice(chosen)) view->mGraphics.DeliverPopupMenuChoice(nullptr);
  return G_SOURCE_REMOVE;
}

// ---- Text entry ----

void GtkView::ShowTextEntry() {
  const Graphics::TextEntryRequest* request = mGraphics.GetPendingTextEntry();
  if (!request) return;
  // An entry that is still open is closed with null text, as a cancel, before the new one is made.
  if (mEntry) CloseEntry(nullptr);
  // Control bounds in widget pixels; start alignment plus margins place the entry at their
  // top-left inside the overlay.
  const Rect v = Transform().ToView(request->mBounds);
  mEntry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(mEntry), request->mStr.c_str());
  gtk_entry_set_alignment(GTK_ENTRY(mEntry), 0.5f);
  gtk_widget_set_halign(mEntry, GTK_ALIGN_START);
  gtk_widget_set_valign(mEntry, GTK_ALIGN_START);
  gtk_widget_set_margin_start(mEntry, static_cast<int>(v.L));
  gtk_widget_set_margin_top(mEntry, static_cast<int>(v.T));
  // At least 40 pixels wide, with height left to GTK; one width-char keeps the entry's natural
  // width from overriding the request.
  gtk_widget_set_size_request(mEntry, std::max(static_cast<int>(v.W()), 40), -1);
  gtk_entry_set_width_chars(GTK_ENTRY(mEntry), 1);
  g_signal_connect(mEntry, "activate", G_CALLBACK(OnEntryActivate), this);
  g_signal_connect(mEntry, "key-press-event", G_CALLBACK(OnEntryKey), this);
  g_signal_connect(mEntry, "focus-out-event", G_CALLBACK(OnEntryFocusOut), this);
  gtk_overlay_add_overlay(GTK_OVERLAY(mOverlay), mEntry);
  gtk_widget_show(mEntry);
  // Taking focus arms OnEntryFocusOut: focus moving anywhere else cancels the entry.
  gtk_widget_grab_focus(mEntry);
}

void GtkView::CloseEntry(const char* text) {
  // mEntry is cleared before anything else, so a nested call returns at once and nothing is
  // delivered twice.
  GtkWidget* entry = mEntry;
  mEntry = nullptr;
  if (!entry) return;
  // Disconnected first so the focus-out caused by destroying the entry or refocusing the area does
  // not call back as a cancel.
  g_signal_handlers_disconnect_by_data(entry, this);
  gtk_widget_destroy(entry);
  gtk_widget_grab_focus(mArea);
  // Delivered last, after the area has the focus back; null means cancelled.
  mGraphics.DeliverTextEntry(text);
}

void GtkView::OnEntryActivate(GtkEntry* entry, gpointer self) {
  // Copied because the entry's own buffer goes away with the widget in CloseEntry.
  const std::string text = gtk_entry_get_text(entry);
  static_cast<GtkView*>(self)->CloseEntry(text.c_str());
}

gboolean GtkView::OnEntryKey(GtkWidget*, GdkEventKey* event, gpointer self) {
  // Only Escape is taken; other keys reach the entry's normal editing.
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  static_cast<GtkView*>(self)->CloseEntry(nullptr);
  return TRUE;
}

gboolean GtkView::OnEntryFocusOut(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkView*>(self)->CloseEntry(nullptr);
  return FALSE;
}

// ---- Links ----

bool GtkView::OpenURL(const std::string& url) {
  // Only web and mail addresses are handed to the desktop.
  const bool allowed = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 || url.rfind("mailto:", 0) == 0;
  if (!allowed) return false;
  // The toplevel is used as the dialog parent only when it really is a window, as when the area is
  // unparented it is not.
  GtkWidget* toplevel = gtk_widget_get_toplevel(mArea);
  GError* error = nullptr;
  const gboolean shown = gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, url.c_str(),
                                                GDK_CURRENT_TIME, &error);
  // The error is only printed; the returned flag alone decides the result.
  if (error) {
    g_printerr("tolvane: cannot open %s: %s\n", url.c_str(), error->message);
    g_error_free(error);
  }
  return shown == TRUE;
}

}  // namespace

std::unique_ptr<PlatformView> MakeGtkView(Graphics& graphics, void* parent) {
  // A null parent, or one that is not a container, yields no view instead of reaching the GTK
  // casts.
  if (!parent || !GTK_IS_CONTAINER(parent)) return nullptr;
  return std::make_unique<GtkView>(graphics, GTK_CONTAINER(parent));
}

// Registers MakeGtkView as the factory used for new platform views.
void InstallGtkPlatformViews() { SetPlatformViewFactory(MakeGtkView); }

}  // namespace frame::gfx::gtk
