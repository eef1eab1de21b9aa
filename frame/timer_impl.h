#pragma once

#include <glib.h>

#include "frame/timer.h"

namespace frame {

// The timer as a GLib source on the default main context. Every main loop that iterates that
// context runs it: the application's loop and the nested loops of modal dialogs alike.
// Create, Stop and destroy it on the main thread.
class Timer_impl final : public Timer {
 public:
  Timer_impl(Callback callback, uint32_t intervalMs);
  ~Timer_impl() override;
  void Stop() override;

 private:
  static gboolean Dispatch(GSource* source, GSourceFunc, gpointer);

  GSource* mSource = nullptr;  // null after Stop
  Callback mCallback;
  uint32_t mInterval;  // milliseconds
};

}  // namespace frame
