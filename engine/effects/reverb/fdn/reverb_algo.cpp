#include "engine/effects/reverb/fdn/reverb_algo.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/effects/reverb/fdn/biquad_bank.h"
#include "engine/effects/reverb/fdn/lanes.h"
#include "engine/effects/reverb/fdn/multi_delay_cursor.h"

namespace fdn {

namespace {

constexpr int kChannels = MultiDelay::kChannels;

// Normalised frequency (cycles per sample) kept clear of 0 and of the Nyquist limit. Near Nyquist
// the Q 0.5 output low-pass has a double pole close to z = -1, at radius sqrt((1 - s) / (1 + s))
// with s = sin(2 pi w): a coefficient change (the high cut follows the damping) leaves states that
// ring out as n r^n, a transient up to 1 / (e (1 - r)) times the mismatch. At 0.4999 that is about
// 580 (an output of 100 and more from ordinary input); at 0.49 about 6. The corner reaches the
// limit at sample rates below 36 kHz, where the 18 kHz high cut passes Nyquist.
inline double ClampFrequency(double w) { return std::clamp(w, 1e-6, 0.49); }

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

// Bit-for-bit equality, so that a remembered result is reused only for exactly the same inputs.
template <typename T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

const ReverbAlgo::LoopSettings& ReverbAlgo::Remember(LoopSettings& memo, double roomMs, double decaySeconds) {
  const std::array<double, 2> key = {roomMs, decaySeconds};
  if (!memo.valid || !SameBits(key, memo.key)) {
    memo.key = key;
    memo.gain = LoopGain(roomMs, decaySeconds);
    memo.scale = InputScale(memo.gain, roomMs);
    memo.valid = true;
  }
  return memo;
}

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
  const std::array<double, 6> key = {
      fs, mLowCutHz.value, mHighCutHz.value, mLowDampingExponent.value, mHighDampingExponent.value, loopGain};
  if (mFilterDesignValid && SameBits(key, mFilterDesignKey)) return;
  mFilterDesignKey = key;
  mFilterDesignValid = true;

  // Output high-pass and low-pass, Q = 0.5 (alpha = sin).
  {
    const double w = ClampFrequency(mLowCutHz.value / fs);
    const double s = std::sin(2.0 * std::numbers::pi * w), c = std::cos(2.0 * std::numbers::pi * w);
    const double a0 = 1.0 + s;
    for (Biquad& f : mOutputHighPass)
      StoreCoefficients(f, (1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - s) / a0);
  }
  {
    const double w = ClampFrequency(mHighCutHz.value / fs);
    const double s = std::sin(2.0 * std::numbers::pi * w), c = std::cos(2.0 * std::numbers::pi * w);
    const double a0 = 1.0 + s;
    for (Biquad& f : mOutputLowPass)
      StoreCoefficients(f, (1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - s) / a0);
  }

  // Shelf bandwidth: tan(pi w k) with k = sqrt(P^2 + 1) - P sets how wide the transition is.
  auto shelfAlpha = [](double w, double s, double c, double k) {
    const double t = std::tan(std::numbers::pi * w * k);
    const double r = (1.0 + c) / s * t;
    return s * (0.5 / r - 0.5 * r);
  };

  // Loop low shelf at lowCut + 100 Hz: gain g^lowExponent below it, 1 above.
  {
    const double w = ClampFrequency(static_cast<float>(100.0 + mLowCutHz.value) / fs);
    const double gain = static_cast<float>(std::max(0.001, std::pow(loopGain, mLowDampingExponent.value)));
    const double A = std::sqrt(gain);
    const double s = std::sin(2.0 * std::numbers::pi * w), c = std::cos(2.0 * std::numbers::pi * w);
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
    const double s = std::sin(2.0 * std::numbers::pi * w), c = std::cos(2.0 * std::numbers::pi * w);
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

  BlockSettings settings;
  const LoopSettings& from = Remember(mLoopFrom, mRoomMs.from, mDecaySeconds.from);
  const LoopSettings& to = Remember(mLoopTo, mRoomMs.to, mDecaySeconds.to);
  settings.loop = {static_cast<float>(from.gain), static_cast<float>(to.gain)};
  settings.scale = {static_cast<float>(from.scale), static_cast<float>(to.scale)};
  settings.early = {static_cast<float>(0.35 * mEarlyGain.from), static_cast<float>(0.35 * mEarlyGain.to)};
  settings.dry = {static_cast<float>(mDryGain.from), static_cast<float>(mDryGain.to)};
  settings.wet = {static_cast<float>(mWetGain.from), static_cast<float>(mWetGain.to)};
  updateFilters(to.gain);

  // Detune LFO at sqrt(room in s) * rate * 0.2 Hz, as a phase increment per frame.
  settings.detuneIncrement =
      std::sqrt(std::max(0.0, mRoomMs.value * 0.001)) * mDetuneRate.value * 0.0004 / mMaxDetuneSamples;
  settings.position = position;
  settings.step = step;

  // Rings cleared lately: zero what this block's reads reach of the sound from before the clear.
  // The loop's detuned reads reach the detune depth and the interpolator's taps further back.
  constexpr int32_t kTapReach = 8;
  for (MultiDelay* d : {&mDiffuserA, &mDiffuserB, &mOutputDiffuserA, &mOutputDiffuserB, &mEarlyDiffuser})
    d->zeroStaleReads(static_cast<uint32_t>(n), kTapReach);
  mLoop.zeroStaleReads(static_cast<uint32_t>(n), static_cast<int32_t>(std::ceil(mMaxDetuneSamples)) + kTapReach);

  if (step != 0.0)
    processFrames<true>(in, out, n, settings);
  else
    processFrames<false>(in, out, n, settings);
}

// The frame loop. Everything it touches per frame (filter states, ring positions, settings) is
// copied into locals first and handed back after the block, so that the stores into the delay
// rings cannot be taken to overwrite any of it, and the eight channels travel as SIMD lanes.
// kCrossfade: a transition runs (the settings glide and every delay is read at its old and new
// offsets); otherwise every setting holds still for the whole block.
template <bool kCrossfade>
void ReverbAlgo::processFrames(const float* const* in, float* const* out, size_t n, const BlockSettings& settings) {
  const float* const inLeft = in[0];
  const float* const inRight = in[1];
  float* const outLeft = out[0];
  float* const outRight = out[1];

  MultiDelayCursor diffuserA(mDiffuserA, false, kCrossfade), diffuserB(mDiffuserB, false, kCrossfade);
  MultiDelayCursor loop(mLoop, true, kCrossfade), early(mEarlyDiffuser, false, kCrossfade);
  MultiDelayCursor outputA(mOutputDiffuserA, false, kCrossfade), outputB(mOutputDiffuserB, false, kCrossfade);
  BiquadBank<Float8> lowShelf, highShelf;
  lowShelf.load(mLowShelf);
  highShelf.load(mHighShelf);
  // The output filters as two lanes: left, right.
  BiquadBank<Float4> highPass, lowPass;
  highPass.load(mOutputHighPass, 2);
  lowPass.load(mOutputLowPass, 2);

  // Stereo to eight channels: channel 2k = l cos_k + r sin_k, channel 2k + 1 = r cos_k - l sin_k,
  // computed as (l, r, l, r, ...) * cos + (r, l, r, l, ...) * (sin, -sin, ...).
  float cosines[kChannels], sines[kChannels];
  for (int k = 0; k < 4; ++k) {
    cosines[2 * k] = cosines[2 * k + 1] = mRotation[k].cosine;
    sines[2 * k] = sines[2 * k + 1] = mRotation[k].sine;
  }
  const Float8 rotationCos = Float8::Load(cosines), rotationSin = Float8::Load(sines);
  const Float8 spreadSin = {FlipSigns<0, 1, 0, 1>(rotationSin.lo), FlipSigns<0, 1, 0, 1>(rotationSin.hi)};
  // Back to stereo: term k of the left sum is o(2k) cos_k - o(2k+1) sin_k and of the right sum
  // o(2k+1) cos_k + o(2k) sin_k, computed as o * cos + (pairs of o swapped) * (-sin, sin, ...).
  const Float8 foldSin = {FlipSigns<1, 0, 1, 0>(rotationSin.lo), FlipSigns<1, 0, 1, 0>(rotationSin.hi)};

  // Without a transition the position x is the same for every frame, and so is every glide.
  Glides glides = settings.at(static_cast<float>(settings.position));

  // Three detune depths 120 degrees apart, and the loop reads they give. The plans depend only on
  // the detune phase, so they are worked out ahead for a batch of frames: their long chains of
  // dependent steps (sine and cosine, the Lagrange products) then overlap instead of holding up
  // every frame. With the detune at rest (rate 0) one plan serves the whole block.
  constexpr uint32_t kPlanBatch = 32;
  struct LoopPlans {
    MultiDelayCursor::LoopPlan current, previous;
  };
  LoopPlans plans[kPlanBatch];
  const float depth = static_cast<float>(mMaxDetuneSamples);
  double phase = mDetunePhase;
  const double increment = settings.detuneIncrement;
  const bool detuneMoves = increment != 0.0;
  auto planLoopReads = [&](LoopPlans& plan) {
    constexpr float kSin120 = 0.43301270189f;  // 0.5 * sin(120 degrees)
    const float theta = static_cast<float>(2.0 * std::numbers::pi * phase);
    const float c = std::cos(theta), s = std::sin(theta);
    const float detune[3] = {depth * (0.5f + 0.5f * c), depth * (0.5f - 0.25f * c + kSin120 * s),
                             depth * (0.5f - 0.25f * c - kSin120 * s)};
    if constexpr (kCrossfade)
      loop.planLoop(detune, plan.current, plan.previous);
    else
      loop.planLoop(detune, plan.current);
  };
  if (!detuneMoves) planLoopReads(plans[0]);
  uint32_t plannedEnd = 0;  // plans[k] holds frame plannedEnd - kPlanBatch + k

  const uint32_t frames = static_cast<uint32_t>(n);
  for (uint32_t begin = 0; begin < frames;) {
    // A run of frames in which no delay channel crosses the end of its ring.
    uint32_t run = frames - begin;
    run = diffuserA.seek(begin, run);
    run = diffuserB.seek(begin, run);
    run = loop.seek(begin, run);
    run = early.seek(begin, run);
    run = outputA.seek(begin, run);
    run = outputB.seek(begin, run);
    for (uint32_t j = 0; j < run; ++j) {
      const uint32_t i = begin + j;
      float x = 0.0f;
      if constexpr (kCrossfade) {
        x = static_cast<float>(settings.position + static_cast<double>(i) * settings.step);
        glides = settings.at(x);
      }

      const float inL = inLeft[i], inR = inRight[i];
      const float l = inL * glides.scale, r = inR * glides.scale;
      const Float4 lr = {l, r, l, r}, rl = {r, l, r, l};
      Float8 ch = Float8{lr, lr} * rotationCos + Float8{rl, rl} * spreadSin;

      ch = Hadamard8(diffuserA.step<kCrossfade>(ch, x, j));
      ch = Hadamard8(diffuserB.step<kCrossfade>(ch, x, j));  // the early signal b

      if (detuneMoves && i == plannedEnd) {
        for (uint32_t k = 0; k < kPlanBatch && i + k < frames; ++k) {
          planLoopReads(plans[k]);
          phase += increment;
        }
        plannedEnd = i + kPlanBatch;
      }
      const LoopPlans& plan = plans[detuneMoves ? i + kPlanBatch - plannedEnd : 0];
      float reads[kChannels];
      loop.readLoop<kCrossfade>(reads, plan.current, plan.previous, x, i, j);
      float sum = 0.0f;
      for (float v : reads) sum += v;
      const float reflection = 0.25f * sum;  // Householder: I - (2/8) * ones
      const Float8 damped = highShelf.process(lowShelf.process(Float8::Load(reads) - reflection));

      // Channel c of the loop receives g * damped + b of channel c + 5 (mod 8).
      const Float8 feedback = damped * glides.loop + ch;
      loop.write({Shuffle<1, 2, 3, 4>(feedback.hi, feedback.lo), Shuffle<1, 2, 3, 4>(feedback.lo, feedback.hi)}, j);

      ch = Hadamard8(early.step<kCrossfade>(ch, x, j));
      ch = ch * glides.early + damped;
      ch = Hadamard8(outputA.step<kCrossfade>(ch, x, j));
      ch = outputB.step<kCrossfade>(ch, x, j);

      const Float8 terms = ch * rotationCos + Float8{Shuffle<1, 0, 3, 2>(ch.lo), Shuffle<1, 0, 3, 2>(ch.hi)} * foldSin;
      // Left in lane 0, right in lane 1, each summed over k in order.
      Float4 stereo = Broadcast(0.0f);
      stereo = stereo + terms.lo;
      stereo = stereo + Shuffle<2, 3, 2, 3>(terms.lo);
      stereo = stereo + terms.hi;
      stereo = stereo + Shuffle<2, 3, 2, 3>(terms.hi);
      stereo = lowPass.process(highPass.process(stereo));

      const Float4 dry = Float4{inL, inR, 0.0f, 0.0f} * glides.dry;
      const Float4 result = dry + stereo * glides.wet;
      outLeft[i] = result[0];
      outRight[i] = result[1];
    }
    begin += run;
  }

  mDetunePhase = phase - std::floor(phase);
  diffuserA.finish(mDiffuserA, frames);
  diffuserB.finish(mDiffuserB, frames);
  loop.finish(mLoop, frames);
  early.finish(mEarlyDiffuser, frames);
  outputA.finish(mOutputDiffuserA, frames);
  outputB.finish(mOutputDiffuserB, frames);
  lowShelf.store(mLowShelf);
  highShelf.store(mHighShelf);
  highPass.store(mOutputHighPass, 2);
  lowPass.store(mOutputLowPass, 2);
}

}  // namespace fdn
