#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>

#include "app/shell/modal.h"

// Helpers of the GTK tests: one gtk_init for the process, and a bounded pump of the main context.
namespace shell_test {

// Initialises GTK once; false without a display.
inline bool InitGtk() {
  static const bool ok = gtk_init_check(nullptr, nullptr);
  return ok;
}

// Iterates the default main context until done() holds or timeoutMs pass; returns done().
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done() && std::chrono::steady_clock::now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return done();
}

inline void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

// Runs action once from an idle callback (so that it runs inside a modal loop started next).
inline void OnIdle(std::function<void()> action) {
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(p);
        (*f)();
        delete f;
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(action)));
}

// Runs check repeatedly (every 10 ms, for at most timeoutMs) until it returns true.
inline void WhenReady(std::function<bool()> check, int timeoutMs = 3000) {
  struct State {
    std::function<bool()> check;
    int left;
  };
  g_timeout_add(
      10,
      [](gpointer p) -> gboolean {
        auto* s = static_cast<State*>(p);
        if (s->check() || (s->left -= 10) <= 0) {
          delete s;
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      new State{std::move(check), timeoutMs});
}

// How a user closes a box: the close button, Escape, or its OK (the default button of a
// dialog, the only button of a message box).
struct CloseCase {
  const char* name;
  void (*close)(GtkWidget* box);
};
inline constexpr CloseCase kCloseCases[] = {
    {"close button", [](GtkWidget* w) { gtk_window_close(GTK_WINDOW(w)); }},
    {"escape", [](GtkWidget* w) { gtk_bindings_activate(G_OBJECT(w), GDK_KEY_Escape, GdkModifierType(0)); }},
    {"ok",
     [](GtkWidget* w) {
       GtkWidget* ok = gtk_window_get_default_widget(GTK_WINDOW(w));
       if (!ok) ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
       gtk_button_clicked(GTK_BUTTON(ok));
     }},
};

// Counts the destroy signals of a box and whether it was freed. Lives longer than the box.
struct DestroyWatch {
  int destroys = 0;
  bool freed = false;
  void Watch(GtkWidget* box) {
    g_signal_connect(box, "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer w) { ++static_cast<DestroyWatch*>(w)->destroys; }), this);
    g_object_weak_ref(
        G_OBJECT(box), +[](gpointer w, GObject*) { static_cast<DestroyWatch*>(w)->freed = true; }, this);
  }
};

// Once the innermost modal box other than `under` shows, watches it and closes it the case's way.
inline void CloseNextBox(const CloseCase& c, DestroyWatch& watch, GtkWidget* under = nullptr) {
  WhenReady([&c, &watch, under] {
    GtkWidget* box = shell::TopModalDialog();
    if (!box || box == under || !gtk_widget_get_mapped(box)) return false;
    watch.Watch(box);
    c.close(box);
    return true;
  });
}

}  // namespace shell_test
