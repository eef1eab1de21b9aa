#pragma once

#include <gtk/gtk.h>

#include <cstdint>

namespace shell {

// The application stub: it runs the program's life-cycle callback on GTK and GLib.
//
// Order: gtk_init, code kAppInterfaceLoaded, the stop-signal handlers (SIGINT, SIGTERM, SIGHUP),
// then (unless a terminate request or a quit came first) kAppLaunched, then the main loop until
// PostQuitMessage. Until the handlers are installed a stop signal ends the process at once with
// status 0; the callback installs them earlier, with TakeStopSignalsThroughTerminate, once it has
// something to close in order (an audio stream to fade out).
// A terminate request (a stop signal or RequestTerminate) asks kAppShouldTerminate, ends every
// modal loop with result 0, and then, from an idle callback outside every modal loop, sends
// kAppWillTerminate and quits the main loop unless the callback already did.
constexpr int kAppInterfaceLoaded = 1;
constexpr int kAppLaunched = 2;
constexpr int kAppWillTerminate = 3;
constexpr int kAppShouldTerminate = 4;
constexpr int kAppMenuCommand = 0x99;   // parm1: the menu item's command
constexpr int kAppPreDispatch = 0x100;  // parm1: PreDispatchRecord*, parm2: GdkEventKey*; 1 = consumed

using LifeCycleFunc = intptr_t (*)(int code, intptr_t parm1, intptr_t parm2);

// What kAppPreDispatch gets in parm1: the widget that would receive the key.
struct PreDispatchRecord {
  GtkWidget* target;
};

// Routes GDK's events through the shell: a close request for a main window reaches its
// procedure also while a modal dialog blocks that window's input. RunApplication installs it.
void InstallEventHandler();

// Runs the application; returns the exit status given to PostQuitMessage (0 when none was).
int RunApplication(int* argc, char*** argv, LifeCycleFunc callback);
// Sends a code to the life-cycle callback; 0 when there is none.
intptr_t NotifyApplication(int code, intptr_t parm1 = 0, intptr_t parm2 = 0);
// Ends the main loop (at once, or before it starts) with this exit status.
void PostQuitMessage(int exitStatus);
bool QuitPosted();
void RequestTerminate();
bool TerminateRequested();
// From now on SIGINT, SIGTERM and SIGHUP take the terminate path (handled by the main loop).
void TakeStopSignalsThroughTerminate();

// The shell's key translation of a key press: 13 for Return and keypad Enter, 27 for Escape,
// 0 for anything else, and 0 as well when a modifier of GTK's default mask is held.
int TranslateReturnOrEscape(const GdkEventKey* event);
// Hands a Return or Escape key press straight to record's target widget when that is not a text
// field; true when it did.
bool RouteReturnOrEscape(const PreDispatchRecord* record, GdkEventKey* event);

}  // namespace shell
