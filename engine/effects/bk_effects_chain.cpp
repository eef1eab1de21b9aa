#include "engine/effects/bk_effects_chain.h"

#include <cmath>

namespace BK {

namespace {

// Longest delay the lines hold, seconds.
constexpr double kDelayLineSeconds = 2.5;

// A wet sample below this (-140 dB) counts as silence for the resting delay.
constexpr double kSilentLevel = 1e-7;

}  // namespace

void BKEffectsChain::Prepare(float sampleRate) {
  mDelay.Prepare(sampleRate, kDelayLineSeconds);
  mDelay.SetMode(ModeRouter::kPingPong);
  mDelay.SetTimeModeFade(false);
  mDelay.SetFiltersOn(true);
  mDelayMix.Prepare(sampleRate);
  mDelay.Reset();
  mDelayResting = true;
  mQuietFrames = 0;
  mDrainFrames = static_cast<int64_t>(kDelayLineSeconds * sampleRate) + 1;
  mReverb.Prepare(sampleRate);
}

void BKEffectsChain::Reset() {
  mDelay.Reset();
  mDelayResting = true;
  mQuietFrames = 0;
  mReverb.ClearSound();
}

void BKEffectsChain::ProcessFrame(float& left, float& right) {
  DelayStage(left, right);
  mReverb.Process(left, right);
}

void BKEffectsChain::DelayStage(float& left, float& right) {
  if (mDelayMix.IsDry()) {
    // Fully dry: the output is the input whatever the delay holds. The echoes already in the
    // lines keep circulating (the mix may rise again) but take no new input; once they have died
    // away the delay rests, taking only its settings.
    if (mDelayResting) {
      mDelay.TakeSettings();
    } else {
      DrainDelay();
    }
    return;
  }
  if (mDelayResting) {
    // Back from rest: the lines held nothing audible; they restart from exact silence and the
    // wet share rises from 0 by the glide.
    mDelay.Reset();
    mDelayResting = false;
  }
  mQuietFrames = 0;
  const double dryLeft = left, dryRight = right;
  const DelayFrame wet = mDelay.Process(dryLeft, dryRight);
  const DelayMixSmoother::Gains gains = mDelayMix.AdvanceGains();
  left = static_cast<float>(wet.left * gains.wet + dryLeft * gains.dry);
  right = static_cast<float>(wet.right * gains.wet + dryRight * gains.dry);
}

void BKEffectsChain::ProcessBlock(float* left, float* right, int32_t n) {
  // The reverb never feeds the delay: each chunk passes the delay stage, then the reverb.
  constexpr int32_t kChunk = 64;
  // With a target above 0 the mix cannot turn dry during the block: every frame takes the wet path.
  if (mDelayMix.target.load() == 0.0) {
    for (int32_t i = 0; i < n; ++i) DelayStage(left[i], right[i]);
    mReverb.ProcessBlock(left, right, n);
    return;
  }
  if (mDelayResting) {
    mDelay.Reset();
    mDelayResting = false;
  }
  mQuietFrames = 0;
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
    mDelay.ProcessBlock(dryLeft, dryRight, wet, count);
    auto mix = [&](int32_t i, const DelayMixSmoother::Gains& gains) {
      l[i] = static_cast<float>(wet[i].left * gains.wet + dryLeft[i] * gains.dry);
      r[i] = static_cast<float>(wet[i].right * gains.wet + dryRight[i] * gains.dry);
    };
    if (mDelayMix.Steady()) {
      // The share stays where it is for the chunk: its gains need no step per frame.
      const DelayMixSmoother::Gains gains = mDelayMix.LastGains();
      for (int32_t i = 0; i < count; ++i) mix(i, gains);
    } else {
      for (int32_t i = 0; i < count; ++i) mix(i, mDelayMix.AdvanceGains());
    }
    mReverb.ProcessBlock(l, r, count);
  }
}

void BKEffectsChain::DrainDelay() {
  const DelayFrame wet = mDelay.Process(0.0, 0.0);
  const bool quiet = std::fabs(wet.left) < kSilentLevel && std::fabs(wet.right) < kSilentLevel;
  mQuietFrames = quiet ? mQuietFrames + 1 : 0;
  // Every sample in the lines was written during the last line length; if all that was read
  // meanwhile was silent, so is all that was written back.
  if (mQuietFrames >= mDrainFrames) mDelayResting = true;
}

}  // namespace BK
