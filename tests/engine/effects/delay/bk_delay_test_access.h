#pragma once

#include "engine/effects/delay/bk_delay.h"

namespace BK {

// Tests' way into the delay's rest: a delay that never rests, the reference a resting one is
// measured against.
struct BKDelayTestAccess {
  static void NeverRest(BKDelay& delay) {
    delay.mRestAllowed = false;
    delay.mResting = false;
  }
};

}  // namespace BK
