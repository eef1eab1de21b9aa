#pragma once

#include <cstdint>
#include <functional>

namespace frame {

// A repeating callback on the main thread. It fires once as soon as the main loop runs, then every
// interval, also while a modal dialog runs its own loop; after Stop it never fires again.
class Timer {
 public:
  using Callback = std::function<void(Timer& timer)>;

  // A new timer on the main loop; the caller owns it.
  static Timer* Create(Callback callback, uint32_t intervalMs);

  virtual ~Timer() = default;
  // Stops the timer for good; a second Stop does nothing.
  virtual void Stop() = 0;
};

}  // namespace frame
