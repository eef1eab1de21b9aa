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

void BKEffectsChain::ProcessBlock(float* left, float* right, int32_t n) {
  // The reverb never feeds the delay: each chunk passes the delay stage, then the reverb.
  double dryLeft[kChunk], dryRight[kChunk];
  DelayFrame wet[kChunk];
  for (int32_t start = 0; start < n; start += kChunk) {
    const int32_t count = n - start < kChunk ? n - start : kChunk;
    float* const l = left + start;
    float* const r = right + start;
    for (int32_t i = 0; i < count; ++i) {
      dryLeft[i] = l[i];
      dryRight[i] = r[i];
    }
    // A mix standing at 0 weights the wet output by 0: the delay runs all the same (its lines must
    // be right when the mix rises), but its output need not be exact.
    const bool steady = mDelayMix.Steady();
    const bool heard = !steady || mDelayMix.LastGains().wet != 0.0;
    mDelay.ProcessBlock(dryLeft, dryRight, wet, count, heard);
    auto mix = [&](int32_t i, const DelayMixSmoother::Gains& gains) {
      l[i] = static_cast<float>(wet[i].left * gains.wet + dryLeft[i] * gains.dry);
      r[i] = static_cast<float>(wet[i].right * gains.wet + dryRight[i] * gains.dry);
    };
    if (steady) {
      // The share stays where it is for the chunk: its gains need no step per frame.
      const DelayMixSmoother::Gains gains = mDelayMix.LastGains();
      for (int32_t i = 0; i < count; ++i) mix(i, gains);
    } else {
      for (int32_t i = 0; i < count; ++i) mix(i, mDelayMix.AdvanceGains());
    }
    mReverb.ProcessBlock(l, r, count);
  }
}

}  // namespace BK
