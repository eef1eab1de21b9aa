#pragma once

#include "engine/effects/reverb/bk_reverb.h"

namespace BK {

// Tests' way into the reverb frame's private state, for planting faults that no setting can
// cause.
struct BKReverbTestAccess {
  static float* ToneState(BKReverb& reverb) { return reverb.mToneState; }
};

}  // namespace BK
