/*
 * Builds the GLib-backed timer behind the Timer interface; the caller owns it.
 */
#include "frame/timer.h"

#include <utility>

#include "frame/timer_impl.h"

namespace frame {

Timer* Timer::Create(Callback callback, uint32_t intervalMs) { return new Timer_impl(std::move(callback), intervalMs); }

}  // namespace frame
