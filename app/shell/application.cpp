#include "app/shell/application.h"

#include <glib-unix.h>

#include <unistd.h>

#include <csignal>
#include <iterator>

#include "app/shell/messages.h"
#include "app/shell/modal.h"
#include "app/shell/window.h"

namespace shell {

namespace {

LifeCycleFunc gCallback = nullptr;
bool gQuitPosted = false;
bool gTerminating = false;
int gExitStatus = 0;

void FinishTerminate() {
  NotifyApplication(kAppWillTerminate);
  if (!gQuitPosted) PostQuitMessage(gExitStatus);
}

gboolean OnSignal(gpointer) {
  RequestTerminate();
  return G_SOURCE_CONTINUE;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
guint gSignalSources[std::size(kStopSignals)] = {};

// Before the orderly path exists, a stop signal ends the program at once: start-up may wait in
// the display connection or an audio server, and has opened nothing that needs closing (the
// settings file is only ever replaced whole).
void EndDuringStartUp(int) { _exit(0); }

void InstallStartUpSignals() {
  struct sigaction action {};
  action.sa_handler = EndDuringStartUp;
  sigemptyset(&action.sa_mask);
  for (int sig : kStopSignals) sigaction(sig, &action, nullptr);
}

// Dispatches what is already waiting (a signal that came during start-up), without blocking.
void DispatchPending() {
  for (int i = 0; i < 64 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

// GTK drops a close request for a window that a modal dialog blocks; the main window's procedure
// still gets it, so that closing the window can end the dialog and the application.
void HandleEvent(GdkEvent* event, gpointer) {
  if (event->type == GDK_DELETE && ModalDepth() > 0) {
    GtkWidget* widget = gtk_get_event_widget(event);
    GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
    Window* window = Window::FromWidget(top);
    if (window && !GTK_IS_DIALOG(top)) {
      window->Send(Message::kClose);
      return;
    }
  }
  gtk_main_do_event(event);
}

}  // namespace

void InstallEventHandler() { gdk_event_handler_set(HandleEvent, nullptr, nullptr); }

int RunApplication(int* argc, char*** argv, LifeCycleFunc callback) {
  InstallStartUpSignals();
  gtk_init(argc, argv);
  InstallEventHandler();
  gCallback = callback;

  NotifyApplication(kAppInterfaceLoaded);
  TakeStopSignalsThroughTerminate();
  DispatchPending();
  if (!gQuitPosted && !gTerminating) NotifyApplication(kAppLaunched);
  if (!gQuitPosted) gtk_main();

  for (guint& source : gSignalSources) {
    if (source) g_source_remove(source);
    source = 0;
  }
  gCallback = nullptr;
  return gExitStatus;
}

void TakeStopSignalsThroughTerminate() {
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    if (!gSignalSources[i]) gSignalSources[i] = g_unix_signal_add(kStopSignals[i], OnSignal, nullptr);
}

intptr_t NotifyApplication(int code, intptr_t parm1, intptr_t parm2) {
  return gCallback ? gCallback(code, parm1, parm2) : 0;
}

void PostQuitMessage(int exitStatus) {
  gExitStatus = exitStatus;
  if (gQuitPosted) return;
  gQuitPosted = true;
  if (gtk_main_level() > 0) gtk_main_quit();
}

bool QuitPosted() { return gQuitPosted; }

void RequestTerminate() {
  if (gTerminating) return;
  gTerminating = true;
  NotifyApplication(kAppShouldTerminate);  // an answer of 0 lets the application terminate at once
  RefuseModalLoops(0, FinishTerminate);
}

bool TerminateRequested() { return gTerminating; }

int TranslateReturnOrEscape(const GdkEventKey* event) {
  if (!event || event->type != GDK_KEY_PRESS) return 0;
  if (event->state & gtk_accelerator_get_default_mod_mask()) return 0;
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return 13;
    case GDK_KEY_Escape:
      return 27;
    default:
      return 0;
  }
}

bool RouteReturnOrEscape(const PreDispatchRecord* record, GdkEventKey* event) {
  if (!record || !record->target || GTK_IS_WINDOW(record->target)) return false;
  if (GTK_IS_EDITABLE(record->target) || GTK_IS_TEXT_VIEW(record->target)) return false;
  if (TranslateReturnOrEscape(event) == 0) return false;
  gtk_widget_event(record->target, reinterpret_cast<GdkEvent*>(event));
  return true;
}

}  // namespace shell
