#pragma once

#include <gtk/gtk.h>

#include <cstdint>

namespace shell {

class Window;

// Modal loops: nested GLib main loops on the default context (timers keep running inside them),
// kept on a stack so that the application can end them all when it has to terminate. Main thread.

// Shows dialog modally and runs a nested loop until EndModalLoop(dialog, ...) or
// EndAllModalLoops; returns the result given there. Does not destroy the dialog. While modal
// loops are refused it returns refusedResult at once without showing anything.
intptr_t RunModalLoop(GtkWidget* dialog);
// RunModalLoop, then destroys dialog, once: the close button and Escape only end the loop (the
// delete event no longer destroys the dialog, as GTK does by default), and a dialog that something
// else destroyed meanwhile is not destroyed again.
intptr_t RunModalLoopThenDestroy(GtkWidget* dialog);
// Ends the loop of dialog (also one that has not started yet: its RunModalLoop then returns at
// once). Nothing when dialog runs no loop.
void EndModalLoop(GtkWidget* dialog, intptr_t result);
// Ends every running loop with result and refuses new ones from now on; whenDone runs (once,
// from an idle callback, never inside a loop) when no loop is left.
void RefuseModalLoops(intptr_t result, void (*whenDone)());
bool ModalLoopsRefused();
// What a refused loop returns.
intptr_t RefusedModalResult();
int ModalDepth();
// The dialog of the innermost running loop, or null.
GtkWidget* TopModalDialog();

// A modal message box with one OK button; returns kIdOk, or the refused result.
intptr_t MessageBox(Window* owner, const char* text, const char* title);

}  // namespace shell
