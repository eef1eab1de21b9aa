#include "engine/effects/bk_effects_chain.h"

namespace BK {

namespace {

// Longest delay the lines hold, seconds.
constexpr double kDelayLineSeconds = 2.5;

}  // namespace

void BKEffectsChain::Prepare(float sampleRate) {
  mDelay.Prepare(sampleRate, kDelayLineSeconds);
  mDelay.SetMode(ModeRouter::kPingPong);
  mDelay.SetTimeModeFade(false);
  mDelay.SetFiltersOn(true);
  mDelayMix.Prepare(sampleRate);
  mDelay.Reset();
  mReverb.Prepare(sampleRate);
}

void BKEffectsChain::Reset() {
  mDelay.Reset();
  mDelayResting = false;
  mReverb.ClearSound();
}

void BKEffectsChain::ProcessFrame(float& left, float& right) {
  if (mDelayMix.IsDry()) {
    // Fully dry: the output is the input whatever the delay holds, so the delay rests (taking
    // only its settings), and its lines count as silent from here on.
    mDelayResting = true;
    mDelay.TakeSettings();
    mReverb.Process(left, right);
    return;
  }
  if (mDelayResting) {
    // Back from rest: the lines start from silence, and the wet share rises from 0 by the glide.
    mDelay.Reset();
    mDelayResting = false;
  }
  const double dryLeft = left, dryRight = right;
  const DelayFrame wet = mDelay.Process(dryLeft, dryRight);
  const DelayMixSmoother::Gains gains = mDelayMix.AdvanceGains();
  left = static_cast<float>(wet.left * gains.wet + dryLeft * gains.dry);
  right = static_cast<float>(wet.right * gains.wet + dryRight * gains.dry);
  mReverb.Process(left, right);
}

}  // namespace BK
