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
  mReverb.ClearSound();
}

void BKEffectsChain::ProcessFrame(float& left, float& right) {
  const double dryLeft = left, dryRight = right;
  const DelayFrame wet = mDelay.Process(dryLeft, dryRight);
  const DelayMixSmoother::Gains gains = mDelayMix.AdvanceGains();
  left = static_cast<float>(wet.left * gains.wet + dryLeft * gains.dry);
  right = static_cast<float>(wet.right * gains.wet + dryRight * gains.dry);
  mReverb.Process(left, right);
}

}  // namespace BK
