/*
 * Runs nested GLib main loops for modal dialogs, keeping a record for each one in a global stack.
 * Each Loop lives in RunModalLoop's frame, and gLoops points at it only while that call runs. End
 * marks a record and quits its loop; a loop that is ended before it starts running returns at
 * once. RefuseModalLoops turns on a global refusal that nothing here turns off. The whenDone
 * callback is scheduled from an idle source once the last loop has returned, and it runs at most
 * once.
 */
#include "app/shell/modal.h"

#include <algorithm>
#include <vector>

#include "app/shell/messages.h"
#include "app/shell/window.h"

namespace shell {

namespace {

struct Loop {
  GtkWidget* dialog;
  GMainLoop* loop;
  intptr_t result = 0;
  bool ended = false;
};

// Outermost first, innermost last; TopModalDialog scans from the back.
std::vector<Loop*> gLoops;
bool gRefused = false;
intptr_t gRefusedResult = 0;
// Taken with std::exchange before it is called, so it runs only once even if it is scheduled
// twice.
void (*gWhenDone)() = nullptr;

gboolean RunWhenDone(gpointer) {
  // A loop started since this was scheduled defers it until that loop exits.
  if (!gLoops.empty()) return G_SOURCE_REMOVE;  // the last loop to end schedules it again
  if (auto done = std::exchange(gWhenDone, nullptr)) done();
  return G_SOURCE_REMOVE;
}

void End(Loop& l, intptr_t result) {
  // The first result wins: EndModalLoop(d, 1) followed by RefuseModalLoops(0) still returns 1.
  if (l.ended) return;
  l.ended = true;
  l.result = result;
  // When the loop is not running yet, only the flag is set, and RunModalLoop then skips running
  // it.
  if (g_main_loop_is_running(l.loop)) g_main_loop_quit(l.loop);
}

}  // namespace

intptr_t RunModalLoop(GtkWidget* dialog) {
  if (gRefused) return gRefusedResult;
  Loop l{dialog, g_main_loop_new(nullptr, FALSE)};
  gLoops.push_back(&l);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_widget_show_all(dialog);
  // Showing can dispatch handlers that already end this loop, so the flag is checked first.
  if (!l.ended) g_main_loop_run(l.loop);
  gLoops.erase(std::find(gLoops.begin(), gLoops.end(), &l));
  g_main_loop_unref(l.loop);
  // Only the exit of the last loop schedules whenDone; inner exits leave it to the outer loops.
  if (gLoops.empty() && gWhenDone) g_idle_add(RunWhenDone, nullptr);
  return l.result;
}

intptr_t RunModalLoopThenDestroy(GtkWidget* dialog) {
  // Connected after the dialog's own delete-event handler, which has turned the close button into
  // a response by then.
  g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_true), nullptr);
  // The flag lives in this frame; its handler is disconnected before the function returns.
  bool destroyed = false;
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                   &destroyed);
  g_object_ref(dialog);  // valid until here, even when something destroyed it meanwhile
  const intptr_t result = RunModalLoop(dialog);
  g_signal_handlers_disconnect_by_data(dialog, &destroyed);
  // Destroying a widget twice is avoided by checking whether its destroy signal already ran.
  if (!destroyed) gtk_widget_destroy(dialog);
  g_object_unref(dialog);
  return result;
}

void EndModalLoop(GtkWidget* dialog, intptr_t result) {
  // Every record for this dialog is ended, including ones that have not started running.
  for (Loop* l : gLoops)
    if (l->dialog == dialog) End(*l, result);
}

void RefuseModalLoops(intptr_t result, void (*whenDone)()) {
  gRefused = true;
  gRefusedResult = result;
  gWhenDone = whenDone;
  // Each running loop is told to quit; the nested loops return one after another as the stack
  // unwinds.
  for (Loop* l : gLoops) End(*l, result);
  // With no loop active, whenDone is scheduled right away.
  if (gLoops.empty() && gWhenDone) g_idle_add(RunWhenDone, nullptr);
}

bool ModalLoopsRefused() { return gRefused; }

intptr_t RefusedModalResult() { return gRefusedResult; }

int ModalDepth() { return static_cast<int>(gLoops.size()); }

// Loops already ended but not yet unwound are skipped.
GtkWidget* TopModalDialog() {
  for (auto it = gLoops.rbegin(); it != gLoops.rend(); ++it)
    if (!(*it)->ended) return (*it)->dialog;
  return nullptr;
}

namespace {

// Every response, including the close button and Escape, ends the box with kIdOk.
void OnMessageBoxResponse(GtkDialog* dialog, gint, gpointer) { EndModalLoop(GTK_WIDGET(dialog), kIdOk); }

}  // namespace

intptr_t MessageBox(Window* owner, const char* text, const char* title) {
  // Checked before anything is created, so a refused box never appears.
  if (gRefused) return gRefusedResult;
  GtkWindow* parent = owner ? GTK_WINDOW(owner->Widget()) : nullptr;
  GtkWidget* box =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, "%s", text ? text : "");
  gtk_window_set_title(GTK_WINDOW(box), title ? title : "");
  g_signal_connect(box, "response", G_CALLBACK(OnMessageBoxResponse), nullptr);
  return RunModalLoopThenDestroy(box);
}

}  // namespace shell
