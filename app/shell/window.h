#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "app/shell/menu.h"
#include "app/shell/messages.h"
#include "app/shell/resources.h"

namespace shell {

// A window of the shell, run by a window procedure: either the application's main window (a
// GtkWindow with a menu bar over its client area, a plain GTK container that the caller fills) or
// a modal dialog (a GtkDialog whose controls sit in a GtkFixed at the places of its resource
// table, moved apart where GTK's text and widgets need more room than the table gives; when a
// control's content makes the dialog wider still, its group boxes widen with it). The
// object belongs to its GTK widget and is deleted right after the procedure has handled kDestroy.
// Main thread only.
class Window {
 public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Builds the main window: asks the procedure for kGetMinMaxInfo (a 0 answer means it filled the
  // limits of the client area), sends kInitDialog, and leaves showing the window to the procedure
  // (Show). Menu commands go to onMenuCommand. Null when GTK cannot make the window.
  static Window* CreateMain(const DialogResource& resource, const MenuBarModel& menu,
                            std::function<void(int)> onMenuCommand, WindowProc proc);
  // Builds the dialog of a resource, sends kInitDialog, shows it modally over parent and returns
  // the result given to EndDialog. The dialog is destroyed before this returns. Escape and the
  // close button send the command kIdCancel.
  static intptr_t RunDialog(const DialogResource& resource, Window* parent, WindowProc proc);

  // The window of a top-level widget that this shell made, or null.
  static Window* FromWidget(GtkWidget* widget);

  GtkWidget* Widget() const { return mWidget; }
  // The main window's client area (the container for the editor), or the dialog's GtkFixed.
  GtkWidget* ClientArea() const { return mClient; }
  GtkWidget* MenuBar() const { return mMenuBar; }
  // The first control with this id, or null.
  GtkWidget* Control(int id) const;

  intptr_t Send(Message message, uintptr_t wParam = 0, intptr_t lParam = 0);
  // Destroys the window; the procedure gets kDestroy and this object is deleted.
  void Destroy();
  // Ends a modal dialog's loop with result.
  void EndDialog(intptr_t result);

  void SetTitle(const char* title);
  // Sizes the window so that its client area is width x height.
  void SetClientSize(int width, int height);
  void GetClientSize(int* width, int* height) const;
  void Move(int x, int y);
  void Show();
  // The colour that fills the client area wherever its child does not draw (0..1 components).
  void SetClientBackground(double red, double green, double blue);

  // A timer that sends kTimer with its id every periodMs until KillTimer or destruction; setting an
  // existing id restarts it.
  void SetTimer(unsigned id, unsigned periodMs);
  void KillTimer(unsigned id);

 private:
  struct Timer {
    Window* window;
    unsigned id;
    guint source;
  };

  explicit Window(WindowProc proc) : mProc(proc) {}
  ~Window();
  void BuildControls(const DialogResource& resource);
  // Sizes and places the controls, as the procedure has filled them, so that none is smaller than
  // GTK draws it: the table's dialog units go through a DialogUnitMap per axis.
  void FitControls(const DialogResource& resource);
  void ApplySizeLimits();
  int MenuBarHeight() const;
  static void OnDestroy(GtkWidget*, gpointer self);
  static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static void OnClientAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnDrawClient(GtkWidget* widget, cairo_t* cr, gpointer self);
  static void OnDialogResponse(GtkDialog*, gint response, gpointer self);
  static gboolean OnDialogKeyPress(GtkWidget* dialog, GdkEventKey* event, gpointer);
  static void OnDialogClientAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self);
  static gboolean OnTimer(gpointer timer);

  WindowProc mProc;
  GtkWidget* mWidget = nullptr;
  GtkWidget* mClient = nullptr;
  GtkWidget* mMenuBar = nullptr;
  std::vector<std::pair<int, GtkWidget*>> mControls;
  // A dialog's group boxes with the widths FitControls gave them, and the client width it made.
  struct FittedGroup {
    GtkWidget* widget;
    int width;
  };
  std::vector<FittedGroup> mGroups;
  int mFittedWidth = 0;
  std::map<unsigned, Timer> mTimers;
  int mLastWidth = -1;
  int mLastHeight = -1;
  bool mMinimized = false;
  double mBackground[3] = {0.0, 0.0, 0.0};
  bool mHasBackground = false;
};

}  // namespace shell
