#include "engine/effects/fdn_reverb_algo.h"

#include <algorithm>
#include <cmath>

namespace fdn {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kChannels = MultiDelay::kChannels;

// Unnormalised 8x8 Hadamard transform in Sylvester order (entry (k, j) = (-1)^popcount(k & j)).
inline void Hadamard8(float* v) {
  for (int half = 1; half < kChannels; half *= 2) {
    for (int i = 0; i < kChannels; i += 2 * half) {
      for (int j = i; j < i + half; ++j) {
        const float a = v[j];
        const float b = v[j + half];
        v[j] = a + b;
        v[j + half] = a - b;
      }
    }
  }
}

// Normalised frequency (cycles per sample) kept clear of 0 and of the Nyquist limit.
inline double ClampFrequency(double w) { return std::clamp(w, 1e-6, 0.4999); }

void StoreCoefficients(Biquad& f, double b0, double b1, double b2, double a1, double a2) {
  f.b0 = static_cast<float>(b0);
  f.b1 = static_cast<float>(b1);
  f.b2 = static_cast<float>(b2);
  f.a1 = static_cast<float>(a1);
  f.a2 = static_cast<float>(a2);
}

// Gain of one pass through a room of roomMs so that the level falls 20 dB in decaySeconds.
double LoopGain(double roomMs, double decaySeconds) {
  const float exponent = static_cast<float>(roomMs * 0.001 * (-20.0 / decaySeconds));
  const double g = std::pow(10.0, exponent * 0.05);
  return std::isfinite(g) ? g : 0.0;
}

// Input scale that keeps the loop's steady energy independent of room and decay: the square root
// of the energy lost per pass over the energy lost per 100 ms, and 1/64 for the gain of the two
// unnormalised Hadamard stages in front of the loop.
double InputScale(double g, double roomMs) {
  const double g100 = std::pow(g, 100.0 / roomMs);
  const double s = std::sqrt((1.0 - g) / (1.0 - g100)) / 64.0;
  return std::isfinite(s) ? s : 0.0;
}

}  // namespace

void ReverbAlgo::registerParams(std::vector<Param*>& list) {
  list.assign({&mBase, &mDryGain, &mWetGain, &mRoomMs, &mDecaySeconds, &mEarlyGain, &mDetuneRate, &mLowCutHz,
               &mHighCutHz, &mLowDampingExponent, &mHighDampingExponent});
}

void ReverbAlgo::configureEffect(fxblock::Config& config) {
  mSampleRate = config.sampleRate;
  config.inputChannels = 2;
  config.outputChannels = 2;
  config.auxInputs.clear();
  config.auxOutputs.clear();
  mMaxDetuneSamples = mMaxDetuneMs * 0.001 * mSampleRate;
  const double maxRoom = mMaxRoomMs * 0.001 * mSampleRate;
  auto strideFor = [maxRoom](double scale) { return static_cast<int32_t>(std::ceil(scale * maxRoom)) + 1; };
  mDiffuserA.configure(strideFor(0.125));
  mDiffuserB.configure(strideFor(1.0));
  mOutputDiffuserA.configure(strideFor(0.5));
  mOutputDiffuserB.configure(strideFor(0.25));
  // Longest loop delay 1.354 rooms plus the detune depth, with margin for the interpolator.
  mLoop.configure(static_cast<int32_t>(std::ceil(1.6 * maxRoom + mMaxDetuneSamples)) + 1);
  mEarlyDiffuser.configure(mOutputDiffuserB.mStride);
}

void ReverbAlgo::reset() {
  for (MultiDelay* d : {&mDiffuserA, &mDiffuserB, &mOutputDiffuserA, &mOutputDiffuserB, &mLoop, &mEarlyDiffuser})
    d->clear();
  for (Biquad& f : mOutputHighPass) f.clearState();
  for (Biquad& f : mOutputLowPass) f.clearState();
  for (Biquad& f : mLowShelf) f.clearState();
  for (Biquad& f : mHighShelf) f.clearState();
  mDetunePhase = 0.0;
}

void ReverbAlgo::updateDelays(double roomSamples) {
  // The rings are sized for mMaxRoomMs; a longer room would fold channels onto each other.
  const double room = std::clamp(roomSamples, 0.0, mMaxRoomMs * 0.001 * mSampleRate);
  mDiffuserA.updateLengths(kDiffuserASeed, room, false);
  mDiffuserB.updateLengths(kDiffuserBSeed, room, true);
  mOutputDiffuserA.updateLengths(kOutputDiffuserASeed, room, true);
  mOutputDiffuserB.updateLengths(kOutputDiffuserBSeed, room, true);
  mEarlyDiffuser.updateLengths(kEarlyDiffuserSeed, room, true);
  mLoop.setLengths(kLoopRatios, room);
}

void ReverbAlgo::updateFilters(double loopGain) {
  const double fs = mSampleRate;

  // Output high-pass and low-pass, Q = 0.5 (alpha = sin).
  {
    const double w = ClampFrequency(mLowCutHz.value / fs);
    const double s = std::sin(2.0 * kPi * w), c = std::cos(2.0 * kPi * w);
    const double a0 = 1.0 + s;
    for (Biquad& f : mOutputHighPass)
      StoreCoefficients(f, (1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - s) / a0);
  }
  {
    const double w = ClampFrequency(mHighCutHz.value / fs);
    const double s = std::sin(2.0 * kPi * w), c = std::cos(2.0 * kPi * w);
    const double a0 = 1.0 + s;
    for (Biquad& f : mOutputLowPass)
      StoreCoefficients(f, (1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - s) / a0);
  }

  // Shelf bandwidth: tan(pi w k) with k = sqrt(P^2 + 1) - P sets how wide the transition is.
  auto shelfAlpha = [](double w, double s, double c, double k) {
    const double t = std::tan(kPi * w * k);
    const double r = (1.0 + c) / s * t;
    return s * (0.5 / r - 0.5 * r);
  };

  // Loop low shelf at lowCut + 100 Hz: gain g^lowExponent below it, 1 above.
  {
    const double w = ClampFrequency(static_cast<float>(100.0 + mLowCutHz.value) / fs);
    const double gain = static_cast<float>(std::max(0.001, std::pow(loopGain, mLowDampingExponent.value)));
    const double A = std::sqrt(gain);
    const double s = std::sin(2.0 * kPi * w), c = std::cos(2.0 * kPi * w);
    const double alpha = shelfAlpha(w, s, c, 0.41421356237309515);  // P = 1
    const double z = 2.0 * std::sqrt(A) * alpha;
    const double a0 = (A + 1.0) + (A - 1.0) * c + z;
    Biquad design;
    StoreCoefficients(design, A * ((A + 1.0) - (A - 1.0) * c + z) / a0, 2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0,
                      A * ((A + 1.0) - (A - 1.0) * c - z) / a0, -2.0 * ((A - 1.0) + (A + 1.0) * c) / a0,
                      ((A + 1.0) + (A - 1.0) * c - z) / a0);
    for (Biquad& f : mLowShelf) f.copyCoefficients(design);
  }

  // Loop high shelf at half the high cut: gain g^highExponent above it, 1 below.
  {
    const double w = ClampFrequency(static_cast<float>(0.5 * mHighCutHz.value / fs));
    const double gain = static_cast<float>(std::max(0.001, std::pow(loopGain, mHighDampingExponent.value)));
    const double A = std::sqrt(gain);
    const double s = std::sin(2.0 * kPi * w), c = std::cos(2.0 * kPi * w);
    const double p = std::sinh(0.6584789484624083);  // 1 / sqrt(2)
    const double alpha = shelfAlpha(w, s, c, std::sqrt(p * p + 1.0) - p);
    const double z = 2.0 * std::sqrt(A) * alpha;
    const double a0 = (A + 1.0) - (A - 1.0) * c + z;
    Biquad design;
    StoreCoefficients(design, A * ((A + 1.0) + (A - 1.0) * c + z) / a0, -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0,
                      A * ((A + 1.0) + (A - 1.0) * c - z) / a0, 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0,
                      ((A + 1.0) - (A - 1.0) * c - z) / a0);
    for (Biquad& f : mHighShelf) f.copyCoefficients(design);
  }
}

void ReverbAlgo::process(const float* const* in, float* const* out, size_t n, double position, double step,
                         bool relayout) {
  if (mLoop.mBuffer.empty()) {  // not configured yet: no memory, no sound
    std::fill(out[0], out[0] + n, 0.0f);
    std::fill(out[1], out[1] + n, 0.0f);
    return;
  }
  const double fs = mSampleRate;
  if (relayout) updateDelays(mRoomMs.to * 0.001 * fs);

  const double gFrom = LoopGain(mRoomMs.from, mDecaySeconds.from);
  const double gTo = LoopGain(mRoomMs.to, mDecaySeconds.to);
  const float loopFrom = static_cast<float>(gFrom), loopTo = static_cast<float>(gTo);
  const float scaleFrom = static_cast<float>(InputScale(gFrom, mRoomMs.from));
  const float scaleTo = static_cast<float>(InputScale(gTo, mRoomMs.to));
  const float earlyFrom = static_cast<float>(0.35 * mEarlyGain.from);
  const float earlyTo = static_cast<float>(0.35 * mEarlyGain.to);
  const float dryFrom = static_cast<float>(mDryGain.from), dryTo = static_cast<float>(mDryGain.to);
  const float wetFrom = static_cast<float>(mWetGain.from), wetTo = static_cast<float>(mWetGain.to);
  updateFilters(gTo);

  const bool crossfade = step != 0.0;
  // Detune LFO at sqrt(room in s) * rate * 0.2 Hz, as a phase increment per frame.
  const double detuneIncrement =
      std::sqrt(std::max(0.0, mRoomMs.value * 0.001)) * mDetuneRate.value * 0.0004 / mMaxDetuneSamples;
  const float depth = static_cast<float>(mMaxDetuneSamples);
  constexpr float kSin120 = 0.43301270189f;  // 0.5 * sin(120 degrees)

  for (size_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(position + static_cast<double>(i) * step);
    auto lerp = [x](float from, float to) { return from + (to - from) * x; };
    const float dry = lerp(dryFrom, dryTo);
    const float wet = lerp(wetFrom, wetTo);
    const float g = lerp(loopFrom, loopTo);
    const float scale = lerp(scaleFrom, scaleTo);
    const float early = lerp(earlyFrom, earlyTo);

    // Three detune depths, 120 degrees apart.
    const float theta = static_cast<float>(2.0 * kPi * mDetunePhase);
    mDetunePhase += detuneIncrement;
    const float c = std::cos(theta), s = std::sin(theta);
    const float detune[3] = {depth * (0.5f + 0.5f * c), depth * (0.5f - 0.25f * c + kSin120 * s),
                             depth * (0.5f - 0.25f * c - kSin120 * s)};

    const float inLeft = in[0][i], inRight = in[1][i];
    const float l = inLeft * scale, r = inRight * scale;
    float ch[kChannels];
    for (int k = 0; k < 4; ++k) {
      ch[2 * k] = l * mRotation[k].cosine + r * mRotation[k].sine;
      ch[2 * k + 1] = r * mRotation[k].cosine - l * mRotation[k].sine;
    }

    mDiffuserA.step(ch, x, crossfade);
    Hadamard8(ch);
    mDiffuserB.step(ch, x, crossfade);
    Hadamard8(ch);  // ch is now the early signal b

    float loop[kChannels];
    mLoop.readLoop(loop, detune, x, crossfade);
    float sum = 0.0f;
    for (float v : loop) sum += v;
    const float reflection = 0.25f * sum;  // Householder: I - (2/8) * ones
    float damped[kChannels];
    for (int k = 0; k < kChannels; ++k) damped[k] = mHighShelf[k].process(mLowShelf[k].process(loop[k] - reflection));

    float feedback[kChannels];
    for (int k = 0; k < kChannels; ++k) {
      const int from = (k + 5) & (kChannels - 1);
      feedback[k] = g * damped[from] + ch[from];
    }
    mLoop.write(feedback);

    mEarlyDiffuser.step(ch, x, crossfade);
    Hadamard8(ch);
    for (int k = 0; k < kChannels; ++k) ch[k] = ch[k] * early + damped[k];
    mOutputDiffuserA.step(ch, x, crossfade);
    Hadamard8(ch);
    mOutputDiffuserB.step(ch, x, crossfade);

    float left = 0.0f, right = 0.0f;
    for (int k = 0; k < 4; ++k) {
      left += ch[2 * k] * mRotation[k].cosine - ch[2 * k + 1] * mRotation[k].sine;
      right += ch[2 * k + 1] * mRotation[k].cosine + ch[2 * k] * mRotation[k].sine;
    }
    left = mOutputLowPass[0].process(mOutputHighPass[0].process(left));
    right = mOutputLowPass[1].process(mOutputHighPass[1].process(right));

    out[0][i] = inLeft * dry + left * wet;
    out[1][i] = inRight * dry + right * wet;
  }
  mDetunePhase -= std::floor(mDetunePhase);
}

}  // namespace fdn
