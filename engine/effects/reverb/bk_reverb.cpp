#include "engine/effects/reverb/bk_reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/reso/tables.h"
#include "engine/base/clamp.h"

namespace BK {

namespace {

// Smoothstep 3u^2 - 2u^3 on 0..1.
inline float Smoothstep(float u) { return u * u * (3.0f - 2.0f * u); }

// Share of the pre-delay's distance to its target covered per frame: a 1000-frame time constant.
constexpr float kPreDelayGlide = 0.001f;
// Pre-delays at or below half a sample bypass the lines.
constexpr float kPreDelayOff = 0.5f;
// The longest pre-delay line in use: half a second, at most kPreDelayLength samples.
constexpr float kPreDelayMaxSeconds = 0.5f;

// Tone: below 0.01 from the middle the filter is off. The dark side sweeps the low-pass corner
// exponentially from 20 kHz down to 20000 e^-3.2 = 815 Hz, the bright side moves the high-pass
// corner linearly from 20 Hz up to 2 kHz.
constexpr float kToneDeadZone = 0.01f;
constexpr float kToneDarkTopHz = 20000.0f;
constexpr float kToneDarkSweep = 3.2f;
constexpr float kToneThinSpanHz = 1980.0f;
constexpr float kToneThinBottomHz = 20.0f;
// The one-pole coefficient is fc * 6.2832 / rate: two pi rounded to four places, as the tone
// range was tuned with.
constexpr float kToneCoefPerHz = 6.2832f;
constexpr float kToneCoefMin = 0.0001f;
constexpr float kToneCoefMax = 0.99f;

// Shimmer: shifts within 8 % of an octave of zero are off; the shifted share of the "Stormy"
// feedback rises with a smoothstep to 0.35.
constexpr float kShimmerDeadZone = 0.08f;
constexpr float kShimmerMaxAmount = 0.35f;
// Index of no shift in the pitch ratio table (2^((i - 128) / 12)).
constexpr float kPitchTableCentre = 128.0f;
// Dead zone of the "Reverb Shimmer" parameter around its middle, in units of the half range.
constexpr float kShimmerParamDeadZone = 0.08f;
constexpr float kShimmerParamCurve = 1.75f;
constexpr float kShimmerMaxSemitones = 12.0f;

// Pitch ratio for a shift in semitones (-12..12) from the two pitch tables: whole semitones from
// the coarse table, 1/256 semitone steps from the fine one.
float ShifterRatio(float semitones) {
  const float n = semitones + kPitchTableCentre;
  const int whole = static_cast<int>(n);
  const int fine = static_cast<int>((n - static_cast<float>(whole)) * 256.0f);
  return dsp::lut_pitch_ratio_high[static_cast<size_t>(whole)] * dsp::lut_pitch_ratio_low[static_cast<size_t>(fine)];
}

}  // namespace

float BKReverb::ShimmerSemitones(double v) {
  const float x = 2.0f * static_cast<float>(Clamp(v, 0.0, 1.0)) - 1.0f;
  const float ax = std::fabs(x);
  if (ax <= kShimmerParamDeadZone) return 0.0f;
  const float t = Clamp((ax - kShimmerParamDeadZone) / (1.0f - kShimmerParamDeadZone), 0.0f, 1.0f);
  const float m = std::pow(Smoothstep(t), kShimmerParamCurve);
  const float s = x < 0.0f ? -kShimmerMaxSemitones * m : kShimmerMaxSemitones * m;
  return Clamp(s, -kShimmerMaxSemitones, kShimmerMaxSemitones);
}

void BKReverb::SetSize(double v) {
  mSize = static_cast<float>(Clamp(v, 0.0, 1.0));
  MarkDirty();
}

void BKReverb::SetDamping(double v) {
  mDamping = static_cast<float>(Clamp(v, 0.0, 1.0));
  MarkDirty();
}

void BKReverb::SetPreDelayMs(double v) {
  mPreDelayMs = static_cast<float>(Clamp(v, 0.0, 500.0));
  MarkDirty();
}

void BKReverb::SetTone(double v) {
  mTone = static_cast<float>(Clamp(v, -100.0, 100.0)) / 100.0f;
  MarkDirty();
}

void BKReverb::SetWidth(double v) {
  mWidth = static_cast<float>(Clamp(v, 0.0, 1.0));
  MarkDirty();
}

void BKReverb::SetModulation(double v) {
  mModulation = static_cast<float>(Clamp(v, 0.0, 1.0));
  MarkDirty();
}

void BKReverb::SetMixPercent(double v) { mMix = static_cast<float>(Clamp(v / 100.0, 0.0, 1.0)); }

void BKReverb::SetMode(int32_t mode) { mRequestedMode = Clamp(mode, kMisty, kStormy); }

void BKReverb::SetShimmer(double v) {
  mShimmer = ShimmerSemitones(v);
  MarkDirty();
}

void BKReverb::SetFreeze(bool on) {
  mFreeze = on ? 1 : 0;
  MarkDirty();
}

void BKReverb::Prepare(float sampleRate) {
  mSampleRate = sampleRate;
  std::memset(mEngineRing, 0, sizeof(mEngineRing));
  mStormy.Init(mEngineRing);
  // The internal reverb's set-up: memory zeroed, write position 0, oscillators started,
  // diffusion 0.625, low-pass 0.7, modulation scale 1.
  mCloudy.Init(mEngineRing);
  mMisty.Init(sampleRate);
  mMixGlide.Init(sampleRate);
  const float halfSecond = kPreDelayMaxSeconds * sampleRate;
  // At least two samples, so that a read position always lies inside the lines.
  mPreDelayCapacity = halfSecond >= static_cast<float>(kPreDelayLength) ? kPreDelayLength
                      : halfSecond >= 2.0f                              ? static_cast<int32_t>(halfSecond)
                                                                        : 2;
  mPreDelaySmoothed = 0.0f;
  mToneState[0] = mToneState[1] = 0.0f;
  mPreDelayLeft.assign(static_cast<size_t>(mPreDelayCapacity), 0.0f);
  mPreDelayRight.assign(static_cast<size_t>(mPreDelayCapacity), 0.0f);
  mPreDelayLeft.shrink_to_fit();
  mPreDelayRight.shrink_to_fit();
  mPreDelayWriteIndex = 0;
  ApplyParams();
  mReady = 1;
}

void BKReverb::ApplyParams() {
  const float size = mSize;
  const float damping = mDamping;
  const float width = mWidth;
  const float modulation = mModulation;
  const float shimmer = mShimmer;
  const bool freeze = mFreeze.load() != 0;
  const float tone = mTone;
  const float preDelayMs = mPreDelayMs;

  switch (mActiveMode) {
    case kStormy:
      ApplyStormy(size, damping, width, modulation, shimmer, freeze);
      break;
    case kCloudy:
      ApplyCloudy(size, damping, width, modulation, freeze);
      break;
    case kMisty:
      ApplyMisty(size, damping, width);
      break;
    default:
      break;
  }

  mPreDelaySamples = preDelayMs * 0.001f * mSampleRate;

  const float toneDepth = std::fabs(tone);
  if (toneDepth < kToneDeadZone) {
    mToneCoef = 0.0f;
  } else {
    const float fc = tone < 0.0f ? kToneDarkTopHz * std::exp(-kToneDarkSweep * toneDepth)
                                 : kToneThinSpanHz * tone + kToneThinBottomHz;
    mToneCoef = Clamp(fc * kToneCoefPerHz / mSampleRate, kToneCoefMin, kToneCoefMax);
  }
  mToneLowPass = tone < 0.0f;
}

void BKReverb::ApplyStormy(float size, float damping, float width, float modulation, float shimmer, bool freeze) {
  Tolvane::StormyReverb& s = mStormy;
  s.mRoomSize = 0.94f * size + 0.05f;
  s.mDiffusion = 0.5f * width + 0.3f;
  s.mAmount = 1.0f;
  if (!freeze) {
    s.mInputGain = 0.5f;
    s.mDecay = 0.72f * size + 0.25f;
    s.mLowPass = Clamp(0.9f * (1.0f - damping) + 0.03f, 0.03f, 0.93f);
    s.mHighPass = Clamp(0.12f * (1.0f - damping) + 0.01f, 0.01f, 0.2f);
    s.mModDepth = modulation * (72.0f * size + 6.0f);
    s.mModSpeed = modulation * (0.22f * size + 0.04f);
  } else {
    s.mInputGain = 0.0f;
    s.mDecay = 1.0f;
    s.mLowPass = 1.0f;
    s.mHighPass = 0.0f;
    s.mModDepth = 0.0f;
    s.mModSpeed = 0.0f;
  }

  // Shifts beyond an octave count as a full octave.
  const bool beyond = shimmer > kShimmerMaxSemitones || shimmer < -kShimmerMaxSemitones;
  const float a = beyond ? 1.0f : std::fabs(shimmer) / kShimmerMaxSemitones;
  if (!(a > kShimmerDeadZone)) {
    s.mShimmerAmount = 0.0f;
    s.mShifterRatio = 1.0f;
  } else {
    const float semitones = Clamp(shimmer, -kShimmerMaxSemitones, kShimmerMaxSemitones);
    s.mShifterRatio = ShifterRatio(semitones);
    const float u = Clamp((a - kShimmerDeadZone) / (1.0f - kShimmerDeadZone), 0.0f, 1.0f);
    s.mShimmerAmount = kShimmerMaxAmount * Smoothstep(u);
  }
  s.mFrozen = freeze ? 1 : 0;
}

void BKReverb::ApplyCloudy(float size, float damping, float width, float modulation, bool freeze) {
  mCloudy.set_amount(1.0f);
  mCloudy.set_input_gain(0.1f * size + 0.2f);
  mCloudy.set_time(0.78f * size + 0.2f);
  mCloudy.set_diffusion(0.5f * width + 0.4f);
  mCloudy.set_lp(1.0f - 0.6f * damping);
  // Freeze only holds the tank's modulated reads still.
  mCloudy.set_modulation_scale(freeze ? 0.0f : modulation);
}

void BKReverb::ApplyMisty(float size, float damping, float width) {
  fdn::ReverbAlgo& algo = mMisty.Algo();
  algo.mDryGain.value = 0.0;
  algo.mWetGain.value = 1.0;
  algo.mRoomMs.value = 190.0f * size + 10.0f;
  algo.mDecaySeconds.value = 7.9f * size + 0.1f;
  algo.mEarlyGain.value = 2.0f * width + 0.5f;
  algo.mDetuneRate.value = 20.0f * width;
  algo.mHighCutHz.value = 16000.0f * (1.0f - damping) + 2000.0f;
  algo.mHighDampingExponent.value = 8.0f * damping + 1.0f;
  mMisty.mInputGain = 0.1f * size + 0.2f;
}

void BKReverb::SwitchMode(int32_t mode) {
  mActiveMode = mode;
  switch (mode) {
    case kStormy:
      mStormy.Clear();
      break;
    case kCloudy:
      // Memory only: the tank's oscillators and low-pass states carry on.
      mCloudy.ClearMemory();
      break;
    case kMisty:
      mMisty.Clear();
      break;
    default:
      break;
  }
  TakeDirty();
  ApplyParams();
}

void BKReverb::ClearSound() {
  if (mReady != 1) return;
  mStormy.Clear();
  mCloudy.Clear();  // memory and the tank's low-pass states: silent from the next frame
  mMisty.Clear();
  mToneState[0] = mToneState[1] = 0.0f;
  std::fill(mPreDelayLeft.begin(), mPreDelayLeft.end(), 0.0f);
  std::fill(mPreDelayRight.begin(), mPreDelayRight.end(), 0.0f);
}

// The stages are inlined into both callers: the frame path runs them on one pair, where the
// loops vanish.
__attribute__((always_inline)) inline void BKReverb::PreDelay(float* left, float* right, int32_t n) {
  if (!(mPreDelaySamples > kPreDelayOff)) return;
  const float target = mPreDelaySamples;
  float smoothed = mPreDelaySmoothed;
  // The glide ends where a step no longer moves it (close to the target, not always on it); the
  // delay then stays where it is for the rest of the segment, and the frames need not wait for
  // one another's step.
  if (smoothed + (target - smoothed) * kPreDelayGlide == smoothed) {
    PreDelayFrames<false>(left, right, n, smoothed, target);
  } else {
    PreDelayFrames<true>(left, right, n, smoothed, target);
  }
}

template <bool kGliding>
__attribute__((always_inline)) inline void BKReverb::PreDelayFrames(float* left, float* right, int32_t n,
                                                                    float smoothed, float target) {
  const int32_t capacity = mPreDelayCapacity;
  float* const lineLeft = mPreDelayLeft.data();
  float* const lineRight = mPreDelayRight.data();
  int32_t w = mPreDelayWriteIndex;
  for (int32_t k = 0; k < n; ++k) {
    if (kGliding) smoothed += (target - smoothed) * kPreDelayGlide;
    lineLeft[w] = left[k];
    lineRight[w] = right[k];

    // Above 240 kHz the longest setting outgrows the lines: read at most capacity - 1 back.
    const float delay = std::min(smoothed, static_cast<float>(capacity - 1));
    float pos = static_cast<float>(w) - delay;
    if (pos < 0.0f) pos += static_cast<float>(capacity);
    int32_t i = static_cast<int32_t>(pos);
    const float f = pos - static_cast<float>(i);
    if (i >= capacity) i -= capacity;  // pos may round up to the capacity itself
    const int32_t j = i + 1 >= capacity ? 0 : i + 1;
    left[k] = lineLeft[i] + (lineLeft[j] - lineLeft[i]) * f;
    right[k] = lineRight[i] + (lineRight[j] - lineRight[i]) * f;

    w = w + 1 >= capacity ? 0 : w + 1;
  }
  mPreDelaySmoothed = smoothed;
  mPreDelayWriteIndex = w;
}

__attribute__((always_inline)) inline void BKReverb::RunEngine(float* left, float* right, int32_t n) {
  switch (mActiveMode) {
    case kStormy:
      // Its modulators take their speed once per call: frame by frame, as it was tuned.
      for (int32_t i = 0; i < n; ++i) mStormy.Process(left + i, right + i, 1);
      break;
    case kCloudy:
      mCloudy.Process(left, right, static_cast<size_t>(n));
      break;
    case kMisty:
      mMisty.Process(left, right, static_cast<size_t>(n));
      break;
    default:
      break;
  }
}

__attribute__((always_inline)) inline void BKReverb::ProcessSegment(float* left, float* right, int32_t n,
                                                                    float mixTarget) {
  float wetLeft[kParamInterval], wetRight[kParamInterval];
  std::memcpy(wetLeft, left, static_cast<size_t>(n) * sizeof(float));
  std::memcpy(wetRight, right, static_cast<size_t>(n) * sizeof(float));
  PreDelay(wetLeft, wetRight, n);
  RunEngine(wetLeft, wetRight, n);

  // A settled glide returns its target: one gain for the whole segment.
  const bool gliding = !mMixGlide.Settled(mixTarget);
  const bool tone = mToneCoef > kToneCoefMin;
  if (!tone) {
    gliding ? MixFrames<kToneOff, true>(left, right, wetLeft, wetRight, n, mixTarget)
            : MixFrames<kToneOff, false>(left, right, wetLeft, wetRight, n, mixTarget);
  } else if (mToneLowPass) {
    gliding ? MixFrames<kToneDark, true>(left, right, wetLeft, wetRight, n, mixTarget)
            : MixFrames<kToneDark, false>(left, right, wetLeft, wetRight, n, mixTarget);
  } else {
    gliding ? MixFrames<kToneThin, true>(left, right, wetLeft, wetRight, n, mixTarget)
            : MixFrames<kToneThin, false>(left, right, wetLeft, wetRight, n, mixTarget);
  }
}

// One loop for the last stages: the tone filter's step waits for the one before, and the rest of
// the frame's work fits in its shadow.
template <int kTone, bool kGliding>
__attribute__((always_inline)) inline void BKReverb::MixFrames(float* left, float* right, const float* wetLeft,
                                                               const float* wetRight, int32_t n, float mixTarget) {
  const float coef = mToneCoef;
  float stateLeft = mToneState[0], stateRight = mToneState[1];
  for (int32_t i = 0; i < n; ++i) {
    float wl = std::isfinite(wetLeft[i]) ? wetLeft[i] : 0.0f;
    float wr = std::isfinite(wetRight[i]) ? wetRight[i] : 0.0f;
    if (kTone != kToneOff) {
      stateLeft += coef * (wl - stateLeft);
      stateRight += coef * (wr - stateRight);
      if (kTone == kToneDark) {
        wl = stateLeft;
        wr = stateRight;
      } else {
        wl -= stateLeft;
        wr -= stateRight;
      }
    }
    const float mix = kGliding ? mMixGlide.Next(mixTarget) : mixTarget;
    left[i] += (wl - left[i]) * mix;
    right[i] += (wr - right[i]) * mix;
  }
  mToneState[0] = stateLeft;
  mToneState[1] = stateRight;
}

void BKReverb::Process(float& left, float& right) {
  if (mReady != 1) return;

  const int32_t requested = mRequestedMode;
  if (requested != mActiveMode) SwitchMode(requested);

  if (mFrameCounter++ >= kParamInterval - 1) {
    mFrameCounter = 0;
    if (TakeDirty()) ApplyParams();
  }
  ProcessSegment(&left, &right, 1, mMix);
}

void BKReverb::ProcessBlock(float* left, float* right, int32_t n) {
  if (mReady != 1) return;

  const int32_t requested = mRequestedMode;
  if (requested != mActiveMode) SwitchMode(requested);
  const float mixTarget = mMix;

  // The settings are checked every kParamInterval frames, before the frame at which the count
  // runs out; the frames between two checks run as one segment.
  for (int32_t start = 0; start < n;) {
    const int32_t remaining = n - start;
    int32_t count;
    if (mFrameCounter >= kParamInterval - 1) {
      if (TakeDirty()) ApplyParams();
      count = std::min(remaining, kParamInterval);
      mFrameCounter = count - 1;
    } else {
      count = std::min(remaining, kParamInterval - 1 - mFrameCounter);
      mFrameCounter += count;
    }
    ProcessSegment(left + start, right + start, count, mixTarget);
    start += count;
  }
}

}  // namespace BK
