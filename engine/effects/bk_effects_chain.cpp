#include "engine/effects/bk_effects_chain.h"

#include <cmath>

namespace BK {

namespace {

constexpr double kHalfPi = 1.57079632679489661923;
// Longest delay the lines hold, seconds.
constexpr double kDelayLineSeconds = 2.5;

}  // namespace

void BKEffectsChain::Prepare(float sampleRate) {
  ModeRouter& router = mDelay.mRouter;
  router.init(sampleRate, kDelayLineSeconds);
  router.SetMode(ModeRouter::kPingPong);
  router.SetTimeMode(ModulationEngine::kGlide);
  router.SetFiltersOn(true);
  mDelayMix.Prepare(sampleRate);
  router.reset();
  mReverb.Prepare(sampleRate);
}

void BKEffectsChain::Reset() {
  mDelay.mRouter.reset();
  mReverb.ClearSound();
}

void BKEffectsChain::ProcessFrame(float& left, float& right) {
  const double dryLeft = left, dryRight = right;
  const DelayFrame wet = mDelay.mRouter.process(dryLeft, dryRight);
  const double theta = mDelayMix.Advance() * kHalfPi;
  const double wetGain = std::sin(theta), dryGain = std::cos(theta);
  left = static_cast<float>(wet.left * wetGain + dryLeft * dryGain);
  right = static_cast<float>(wet.right * wetGain + dryRight * dryGain);
  mReverb.Process(left, right);
}

}  // namespace BK
