#include "frame/timer_impl.h"

#include <algorithm>
#include <utility>

namespace frame {

namespace {

// The GLib source of one timer. It has no prepare or check function: GLib dispatches it when its
// ready time (monotonic microseconds) has come, and Dispatch sets the next one.
struct TimerSource {
  GSource mBase;
  Timer_impl* mOwner;  // null once the timer has stopped
  gint64 mDue;         // the ready time of the tick being dispatched
  gint64 mPeriod;      // microseconds
};

}  // namespace

gboolean Timer_impl::Dispatch(GSource* source, GSourceFunc, gpointer) {
  auto* timerSource = reinterpret_cast<TimerSource*>(source);
  Timer_impl* timer = timerSource->mOwner;
  if (!timer) return G_SOURCE_REMOVE;

  // The next tick keeps to the grid of whole periods from the first one; ticks missed while the
  // main thread was busy are skipped rather than run in a burst.
  const gint64 now = g_get_monotonic_time();
  gint64 next = timerSource->mDue + timerSource->mPeriod;
  if (next <= now) next += ((now - next) / timerSource->mPeriod + 1) * timerSource->mPeriod;
  timerSource->mDue = next;
  g_source_set_ready_time(source, next);

  // The callback may stop or even delete the timer: nothing of the timer is touched after it.
  timer->mCallback(*timer);
  return G_SOURCE_CONTINUE;
}

Timer_impl::Timer_impl(Callback callback, uint32_t intervalMs) : mCallback(std::move(callback)), mInterval(intervalMs) {
  static GSourceFuncs funcs = {nullptr, nullptr, &Timer_impl::Dispatch, nullptr, nullptr, nullptr};
  mSource = g_source_new(&funcs, sizeof(TimerSource));
  auto* timerSource = reinterpret_cast<TimerSource*>(mSource);
  timerSource->mOwner = this;
  timerSource->mDue = g_get_monotonic_time();  // the first tick is due at once
  // An interval of 0 would make the source fire on every loop iteration; 1 ms is the floor.
  timerSource->mPeriod = static_cast<gint64>(std::max<uint32_t>(mInterval, 1)) * 1000;
  g_source_set_name(mSource, "frame::Timer");
  g_source_set_ready_time(mSource, timerSource->mDue);
  g_source_attach(mSource, nullptr);  // the default (main) context
}

Timer_impl::~Timer_impl() {
  Stop();
  mCallback = nullptr;
}

void Timer_impl::Stop() {
  if (!mSource) return;
  reinterpret_cast<TimerSource*>(mSource)->mOwner = nullptr;
  g_source_destroy(mSource);
  g_source_unref(mSource);
  mSource = nullptr;
}

}  // namespace frame
