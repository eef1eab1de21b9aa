#include "engine/effects/reverb/fdn/reverb_algo.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/base/vector_width.h"
#include "engine/effects/reverb/fdn/biquad_bank.h"
#include "engine/effects/reverb/fdn/lagrange_interpolator.h"
#include "engine/effects/reverb/fdn/frames.h"
#include "engine/reso/float_lanes.h"
#include "engine/base/rest_gate.h"

namespace fdn {

namespace {

constexpr int kChannels = MultiDelay::kChannels;
// The loop's interpolated reads reach eight taps back from their whole delay.
constexpr int32_t kLoopTapReach = 8;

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
  // A diffuser writes a whole segment before reading it back, so its rings hold the segment too.
  const struct {
    MultiDelay& delay;
    uint32_t seed;
    bool removeMinimum;
  } diffusers[] = {{mDiffuserA, kDiffuserASeed, false},
                   {mDiffuserB, kDiffuserBSeed, true},
                   {mOutputDiffuserA, kOutputDiffuserASeed, true},
                   {mOutputDiffuserB, kOutputDiffuserBSeed, true},
                   {mEarlyDiffuser, kEarlyDiffuserSeed, true}};
  for (const auto& d : diffusers) {
    int32_t longest[kChannels];
    MultiDelay::LongestRandomDelays(d.seed, d.delay.mLengthScale, maxRoom, d.removeMinimum, longest);
    d.delay.configure(longest, kSegment);
  }
  // The loop reads before it writes, one frame back, the detune and the interpolator's eight taps
  // beyond each length.
  int32_t longest[kChannels];
  for (int c = 0; c < kChannels; ++c)
    longest[c] =
        static_cast<int32_t>(std::floor(kLoopRatios[c] * maxRoom) + std::ceil(mMaxDetuneSamples)) + 1 + kLoopTapReach;
  mLoop.configure(longest, kLoopTapReach);
}

void ReverbAlgo::reset() {
  clearSound();
  mDetunePhase = 0.0;
}

void ReverbAlgo::clearSound() {
  for (MultiDelay* d : {&mDiffuserA, &mDiffuserB, &mOutputDiffuserA, &mOutputDiffuserB, &mLoop, &mEarlyDiffuser})
    d->clear();
  for (Biquad& f : mOutputHighPass) f.clearState();
  for (Biquad& f : mOutputLowPass) f.clearState();
  for (Biquad& f : mLowShelf) f.clearState();
  for (Biquad& f : mHighShelf) f.clearState();
}

bool ReverbAlgo::holdsOnlyBelow(float level) const {
  for (const MultiDelay* d : {&mDiffuserA, &mDiffuserB, &mOutputDiffuserA, &mOutputDiffuserB, &mLoop, &mEarlyDiffuser})
    if (d->mFramesSinceClear != MultiDelay::kSettled || !BK::IsSilent(d->mBuffer.data(), d->mBuffer.size(), level))
      return false;
  const auto below = [level](const Biquad& f) {
    const float state[4] = {f.x1, f.x2, f.y1, f.y2};
    return BK::IsSilent(state, 4, level);
  };
  return std::all_of(std::begin(mOutputHighPass), std::end(mOutputHighPass), below) &&
         std::all_of(std::begin(mOutputLowPass), std::end(mOutputLowPass), below) &&
         std::all_of(std::begin(mLowShelf), std::end(mLowShelf), below) &&
         std::all_of(std::begin(mHighShelf), std::end(mHighShelf), below);
}

int64_t ReverbAlgo::memoryFrames() const {
  int64_t frames = 0;
  for (const MultiDelay* d : {&mDiffuserA, &mDiffuserB, &mOutputDiffuserA, &mOutputDiffuserB, &mLoop, &mEarlyDiffuser})
    frames += *std::max_element(std::begin(d->mLength), std::end(d->mLength));
  return frames;
}

double ReverbAlgo::detuneIncrement() const {
  return std::sqrt(std::max(0.0, mRoomMs.value * 0.001)) * mDetuneRate.value * 0.0004 / mMaxDetuneSamples;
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
  if (mResting) {
    // The detune phase takes the running blocks' steps (planDetunedReads).
    const double increment = detuneIncrement();
    double phase = mDetunePhase;
    for (size_t f = 0; f < n; ++f) phase += increment;
    mDetunePhase = phase - std::floor(phase);
    std::fill(out[0], out[0] + n, 0.0f);
    std::fill(out[1], out[1] + n, 0.0f);
    return;
  }

  BlockSettings settings;
  const LoopSettings& from = Remember(mLoopFrom, mRoomMs.from, mDecaySeconds.from);
  const LoopSettings& to = Remember(mLoopTo, mRoomMs.to, mDecaySeconds.to);
  settings.loop = {static_cast<float>(from.gain), static_cast<float>(to.gain)};
  settings.scale = {static_cast<float>(from.scale), static_cast<float>(to.scale)};
  settings.early = {static_cast<float>(0.35 * mEarlyGain.from), static_cast<float>(0.35 * mEarlyGain.to)};
  settings.dry = {static_cast<float>(mDryGain.from), static_cast<float>(mDryGain.to)};
  settings.wet = {static_cast<float>(mWetGain.from), static_cast<float>(mWetGain.to)};
  updateFilters(to.gain);

  settings.detuneIncrement = detuneIncrement();
  settings.position = position;
  settings.step = step;

  double phase = mDetunePhase;
  for (size_t first = 0; first < n; first += kSegment) {
    const int32_t frames = static_cast<int32_t>(std::min<size_t>(kSegment, n - first));
    // Rings cleared lately: zero what this segment's reads reach of the sound from before the
    // clear. The loop reads one frame back, and its detuned reads reach the detune depth and the
    // interpolator's taps further.
    for (MultiDelay* d : {&mDiffuserA, &mDiffuserB, &mOutputDiffuserA, &mOutputDiffuserB, &mEarlyDiffuser})
      d->zeroStaleReads(static_cast<uint32_t>(frames), 0, 0);
    mLoop.zeroStaleReads(static_cast<uint32_t>(frames), 1,
                         static_cast<int32_t>(std::ceil(mMaxDetuneSamples)) + kLoopTapReach);
    if (BK::ActiveVectorWidth() == BK::VectorWidth::kAvx2)
      processSegmentWide(in[0] + first, in[1] + first, out[0] + first, out[1] + first, static_cast<int32_t>(first),
                         frames, settings, phase);
    else
      processSegmentPlain(in[0] + first, in[1] + first, out[0] + first, out[1] + first, static_cast<int32_t>(first),
                          frames, settings, phase);
  }
  mDetunePhase = phase - std::floor(phase);
}

namespace {

using Row = float[ReverbAlgo::kSegment];

using reso::Float4;

constexpr int32_t kVectorFrames = kFrameLanes;

// Unnormalised 8x8 Hadamard transform in Sylvester order (entry (k, j) = (-1)^popcount(k & j)) as
// three butterfly stages: each output is the same a + b or a - b of the same two values as in the
// textbook in-place form.
template <typename T>
void Butterflies(T* v) {
  // Neighbouring pairs, pairs two apart, then the halves.
  const T a0 = v[0] + v[1], a1 = v[0] - v[1], a2 = v[2] + v[3], a3 = v[2] - v[3];
  const T a4 = v[4] + v[5], a5 = v[4] - v[5], a6 = v[6] + v[7], a7 = v[6] - v[7];
  const T b0 = a0 + a2, b2 = a0 - a2, b1 = a1 + a3, b3 = a1 - a3;
  const T b4 = a4 + a6, b6 = a4 - a6, b5 = a5 + a7, b7 = a5 - a7;
  v[0] = b0 + b4;
  v[4] = b0 - b4;
  v[1] = b1 + b5;
  v[5] = b1 - b5;
  v[2] = b2 + b6;
  v[6] = b2 - b6;
  v[3] = b3 + b7;
  v[7] = b3 - b7;
}

// The transform of every frame: to[.][j] = H8(from[.][j]), eight frames at a time. All eight
// values of a frame are loaded before any is stored, so `to` may be where `from` points.
[[gnu::always_inline]] inline void Hadamard8(const float* const* from, Row* to, int32_t n) {
  int32_t j = 0;
  for (; j + kVectorFrames <= n; j += kVectorFrames) {
    Frames v[kChannels];
#pragma GCC unroll 8
    for (int k = 0; k < kChannels; ++k) std::memcpy(&v[k], from[k] + j, sizeof(Frames));
    Butterflies(v);
#pragma GCC unroll 8
    for (int k = 0; k < kChannels; ++k) std::memcpy(to[k] + j, &v[k], sizeof(Frames));
  }
  for (; j < n; ++j) {
    float v[kChannels];
    for (int k = 0; k < kChannels; ++k) v[k] = from[k][j];
    Butterflies(v);
    for (int k = 0; k < kChannels; ++k) to[k][j] = v[k];
  }
}

// to = previous + (to - previous) * x, frame by frame.
[[gnu::always_inline]] inline void Crossfade(float* __restrict to, const float* __restrict previous,
                                             const float* __restrict x, int32_t n) {
#pragma GCC ivdep
  for (int32_t j = 0; j < n; ++j) to[j] = previous[j] + (to[j] - previous[j]) * x[j];
}

}  // namespace

// One diffuser step for every frame of the segment: each channel is written whole, then read back
// at its offset (crossfaded from the previous offset during a layout change). The rings hold a
// segment beyond the longest delay, so the writes ahead never reach a slot still to be read.
// `read[c]` points at channel c's output: in its ring where the frames lie in one piece, otherwise
// in a row of the segment; it stays valid until the next step of the same diffuser.
[[gnu::always_inline]] inline void ReverbAlgo::diffuse(MultiDelay& delay, const Row* from, int32_t n, bool crossfade,
                                                       const float** read) {
  Segment& s = mSegment;
  const uint32_t frames = static_cast<uint32_t>(n);
  for (int c = 0; c < kChannels; ++c) {
    delay.copyIn(c, 0, from[c], frames);
    read[c] = delay.view(c, delay.mOffsets[c], frames, s.views[c]);
    if (crossfade) {
      if (read[c] != s.views[c]) std::memcpy(s.views[c], read[c], frames * sizeof(float));
      delay.copyOut(c, delay.mPreviousOffsets[c], s.previous, frames);
      Crossfade(s.views[c], s.previous, s.x, n);
      read[c] = s.views[c];
    }
  }
  delay.advance(frames);
}

// The stages are inlined into two builds of the segment: for any x86-64 and for machines with
// AVX2, where the eight-frame vectors are single registers. Neither build contracts multiplies and
// adds (AVX2 does not bring FMA), so both give the same bits.
__attribute__((target("avx2"))) void ReverbAlgo::processSegmentWide(const float* inLeft, const float* inRight,
                                                                    float* outLeft, float* outRight, int32_t first,
                                                                    int32_t n, const BlockSettings& settings,
                                                                    double& phase) {
  processSegment(inLeft, inRight, outLeft, outRight, first, n, settings, phase);
}

void ReverbAlgo::processSegmentPlain(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                     int32_t first, int32_t n, const BlockSettings& settings, double& phase) {
  processSegment(inLeft, inRight, outLeft, outRight, first, n, settings, phase);
}

[[gnu::always_inline]] inline void ReverbAlgo::processSegment(const float* inLeft, const float* inRight, float* outLeft,
                                                              float* outRight, int32_t first, int32_t n,
                                                              const BlockSettings& settings, double& phase) {
  Segment& s = mSegment;
  const bool crossfade = settings.step != 0.0;

  // The gliding settings of every frame; without a transition every frame has the same.
  for (int32_t j = 0; j < n; ++j)
    s.x[j] = static_cast<float>(settings.position + static_cast<double>(first + j) * settings.step);
  const std::pair<const Glide*, float*> glides[] = {{&settings.scale, s.scale},
                                                    {&settings.loop, s.loop},
                                                    {&settings.early, s.early},
                                                    {&settings.dry, s.dry},
                                                    {&settings.wet, s.wet}};
  for (const auto& [glide, values] : glides) {
    const float from = glide->from, span = glide->to - glide->from;
#pragma GCC ivdep
    for (int32_t j = 0; j < n; ++j) values[j] = from + span * s.x[j];
  }

  // Stereo to eight channels: channel 2k = l cos_k + r sin_k, channel 2k + 1 = r cos_k - l sin_k.
  for (int k = 0; k < 4; ++k) {
    const float cosine = mRotation[k].cosine, sine = mRotation[k].sine, negativeSine = -sine;
    float* __restrict even = s.work[2 * k];
    float* __restrict odd = s.work[2 * k + 1];
#pragma GCC ivdep
    for (int32_t j = 0; j < n; ++j) {
      const float l = inLeft[j] * s.scale[j], r = inRight[j] * s.scale[j];
      even[j] = l * cosine + r * sine;
      odd[j] = r * cosine + l * negativeSine;
    }
  }

  const float* read[kChannels];
  diffuse(mDiffuserA, s.work, n, crossfade, read);
  Hadamard8(read, s.work, n);
  diffuse(mDiffuserB, s.work, n, crossfade, read);
  Hadamard8(read, s.early8, n);  // the early signal b

  planDetunedReads(n, settings, phase, crossfade);
  runLoop(n, crossfade);

  // The early path: q = H8(early diffuser on b), then the output diffusers on q * e + the loop.
  diffuse(mEarlyDiffuser, s.early8, n, crossfade, read);
  Hadamard8(read, s.work, n);
  for (int c = 0; c < kChannels; ++c) {
    float* __restrict q = s.work[c];
    const float* __restrict damped = s.damped[c];
#pragma GCC ivdep
    for (int32_t j = 0; j < n; ++j) q[j] = q[j] * s.early[j] + damped[j];
  }
  diffuse(mOutputDiffuserA, s.work, n, crossfade, read);
  Hadamard8(read, s.work, n);
  diffuse(mOutputDiffuserB, s.work, n, crossfade, read);

  // Eight channels to stereo: L = sum_k o(2k) cos_k - o(2k+1) sin_k, R = sum_k o(2k+1) cos_k +
  // o(2k) sin_k, each summed over k in order from 0.
  std::fill(s.left, s.left + n, 0.0f);
  std::fill(s.right, s.right + n, 0.0f);
  for (int k = 0; k < 4; ++k) {
    const float cosine = mRotation[k].cosine, sine = mRotation[k].sine, negativeSine = -sine;
    const float* __restrict even = read[2 * k];
    const float* __restrict odd = read[2 * k + 1];
#pragma GCC ivdep
    for (int32_t j = 0; j < n; ++j) {
      s.left[j] = s.left[j] + (even[j] * cosine + odd[j] * negativeSine);
      s.right[j] = s.right[j] + (odd[j] * cosine + even[j] * sine);
    }
  }

  // The output filters as two lanes (left, right), then the dry and wet mix.
  BiquadBank<Float4> highPass, lowPass;
  highPass.load(mOutputHighPass, 2);
  lowPass.load(mOutputLowPass, 2);
  for (int32_t j = 0; j < n; ++j) {
    Float4 stereo = {s.left[j], s.right[j], 0.0f, 0.0f};
    highPass.process(stereo);
    lowPass.process(stereo);
    const Float4 result = Float4{inLeft[j], inRight[j], 0.0f, 0.0f} * s.dry[j] + stereo * s.wet[j];
    outLeft[j] = result[0];
    outRight[j] = result[1];
  }
  highPass.store(mOutputHighPass, 2);
  lowPass.store(mOutputLowPass, 2);
}

// Interpolation plans of the detuned loop reads for every frame of the segment. Channel c of
// frame f is read detune[c] samples further back than its offset (plus the interpolator's 3
// samples), the three depths 120 degrees apart on the detune phase. The sine and cosine are taken
// frame by frame; the rest runs on eight frames at a time.
[[gnu::always_inline]] inline void ReverbAlgo::planDetunedReads(int32_t n, const BlockSettings& settings, double& phase,
                                                                bool crossfade) {
  Segment& s = mSegment;
  for (int32_t f = 0; f < n; ++f) {
    const float theta = static_cast<float>(2.0 * std::numbers::pi * phase);
    s.cosine[f] = std::cos(theta);
    s.sine[f] = std::sin(theta);
    phase += settings.detuneIncrement;
  }
  const delay::InterpolatorLagrange7 interpolator;
  const float depth = static_cast<float>(mMaxDetuneSamples);
  constexpr float kSin120 = 0.43301270189f;  // 0.5 * sin(120 degrees)
  // Frames past n up to the next multiple of eight are planned too, from whatever the rows hold
  // there, and never read.
  for (int32_t f = 0; f < n; f += kVectorFrames) {
    Frames c, sn;
    std::memcpy(&c, s.cosine + f, sizeof(Frames));
    std::memcpy(&sn, s.sine + f, sizeof(Frames));
    const Frames side = 0.5f - 0.25f * c;
    const Frames detune[kDetuned] = {depth * (0.5f + 0.5f * c), depth * (side + kSin120 * sn),
                                     depth * (side - kSin120 * sn)};
    for (int layout = 0; layout < (crossfade ? 2 : 1); ++layout) {
      Segment::DetunedReads& plan = layout == 0 ? s.current : s.previousLayout;
      const int32_t* offsets = layout == 0 ? mLoop.mOffsets : mLoop.mPreviousOffsets;
      for (int ch = 0; ch < kDetuned; ++ch) {
        const Frames delay = detune[ch] - static_cast<float>(offsets[ch]);
        const FrameInts whole = __builtin_convertvector(delay, FrameInts);  // truncation, as a cast to int
        const Frames t = (delay - __builtin_convertvector(whole, Frames)) + 3.0f;
        Frames weights[kTaps];
        interpolator.weights(t, weights);
        std::memcpy(plan.whole[ch] + f, &whole, sizeof(FrameInts));
#pragma GCC unroll 8
        for (int k = 0; k < kTaps; ++k) std::memcpy(plan.weights[ch][k] + f, &weights[k], sizeof(Frames));
      }
    }
  }
}

// The planned read of detuned channel c for frames begin..end - 1 of the segment, into to[0..]: frame f's tap k
// is the sample written 1 + whole + k frames before it, and the taps are summed in order k = 0..7
// from 0. While the whole delay holds, the taps of eight frames in a row lie side by side in the
// ring and are read as one vector. Every frame's whole delay is checked: near a turning point of
// the detune the rounded delay can step across an integer and back within eight frames.
[[gnu::always_inline]] inline void ReverbAlgo::readDetuned(const Segment::DetunedReads& plan, int c, int32_t begin,
                                                           int32_t end, float* to) const {
  const MultiDelay& ring = mLoop;
  const float* samples = ring.mBuffer.data() + ring.mStart[c];
  const int32_t length = ring.mLength[c];
  const int32_t* whole = plan.whole[c];
  int32_t f = begin;
  auto newest = [&](int32_t frame) { return MultiDelay::Wrap(ring.mHead[c] + frame - 1 - whole[frame], length); };
  for (; f + kVectorFrames <= end; f += kVectorFrames) {
    const int32_t at = newest(f);
    bool holds = true;
    for (int32_t g = f + 1; g < f + kVectorFrames; ++g) holds = holds && whole[g] == whole[f];
    if (holds && at >= kTaps - 1 && at + kVectorFrames <= length) {
      Frames sum = Frames{} + 0.0f;
#pragma GCC unroll 8
      for (int k = 0; k < kTaps; ++k) {
        Frames weight, tap;
        std::memcpy(&weight, plan.weights[c][k] + f, sizeof(Frames));
        std::memcpy(&tap, samples + at - k, sizeof(Frames));
        sum = sum + weight * tap;
      }
      std::memcpy(to + f - begin, &sum, sizeof(Frames));
    } else {
      for (int32_t g = f; g < f + kVectorFrames; ++g) {
        const int32_t first = newest(g);
        float sum = 0.0f;
        for (int k = 0; k < kTaps; ++k)
          sum = sum + plan.weights[c][k][g] * samples[MultiDelay::Wrap(first - k, length)];
        to[g - begin] = sum;
      }
    }
  }
  for (; f < end; ++f) {
    const int32_t first = newest(f);
    float sum = 0.0f;
    for (int k = 0; k < kTaps; ++k) sum = sum + plan.weights[c][k][f] * samples[MultiDelay::Wrap(first - k, length)];
    to[f - begin] = sum;
  }
}

// The feedback loop over the segment, in runs short enough that every read of a run comes from
// frames written before it: a run is read whole, filtered frame by frame and written back whole.
[[gnu::always_inline]] inline void ReverbAlgo::runLoop(int32_t n, bool crossfade) {
  Segment& s = mSegment;
  MultiDelay& ring = mLoop;
  // Frame f reads frame f - 1 + offset and older, so a run may be as long as the shortest delay + 1.
  int32_t shortest = INT32_MAX;
  for (int c = 0; c < kChannels; ++c) {
    shortest = std::min(shortest, -ring.mOffsets[c]);
    if (crossfade) shortest = std::min(shortest, -ring.mPreviousOffsets[c]);
  }
  const int32_t longestRun = std::max(1, shortest + 1);

  BiquadBank<Frames> lowShelf, highShelf;
  lowShelf.load(mLowShelf);
  highShelf.load(mHighShelf);

  for (int32_t begin = 0; begin < n;) {
    const int32_t run = std::min(longestRun, n - begin);
    const uint32_t frames = static_cast<uint32_t>(run);

    // Reads: channels 0..2 through the interpolator, channels 3..7 at their whole offsets.
    for (int c = 0; c < kDetuned; ++c) {
      readDetuned(s.current, c, begin, begin + run, s.loopReads[c] + begin);
      if (crossfade) {
        readDetuned(s.previousLayout, c, begin, begin + run, s.previous);
        Crossfade(s.loopReads[c] + begin, s.previous, s.x + begin, run);
      }
    }
    for (int c = kDetuned; c < kChannels; ++c) {
      ring.copyOut(c, begin - 1 + ring.mOffsets[c], s.loopReads[c] + begin, frames);
      if (crossfade) {
        ring.copyOut(c, begin - 1 + ring.mPreviousOffsets[c], s.previous, frames);
        Crossfade(s.loopReads[c] + begin, s.previous, s.x + begin, run);
      }
    }

    // Householder reflection (I - (2/8) * ones): each channel less a quarter of the sum of all
    // eight, summed in channel order from 0.
    {
      const int32_t end = begin + run;
      int32_t f = begin;
      for (; f + kVectorFrames <= end; f += kVectorFrames) {
        Frames v[kChannels];
        Frames sum = Frames{} + 0.0f;
#pragma GCC unroll 8
        for (int c = 0; c < kChannels; ++c) {
          std::memcpy(&v[c], s.loopReads[c] + f, sizeof(Frames));
          sum = sum + v[c];
        }
        const Frames reflection = 0.25f * sum;
#pragma GCC unroll 8
        for (int c = 0; c < kChannels; ++c) {
          v[c] = v[c] - reflection;
          std::memcpy(s.loopReads[c] + f, &v[c], sizeof(Frames));
        }
      }
      for (; f < end; ++f) {
        float sum = 0.0f;
        for (int c = 0; c < kChannels; ++c) sum += s.loopReads[c][f];
        const float reflection = 0.25f * sum;
        for (int c = 0; c < kChannels; ++c) s.loopReads[c][f] -= reflection;
      }
    }
    // The two shelves of every channel, frame by frame, the channels as lanes: eight frames of
    // the eight channels turned into eight frames of lanes and back.
    int32_t f = begin;
    for (; f + kVectorFrames <= begin + run; f += kVectorFrames) {
      Frames v[kChannels];
#pragma GCC unroll 8
      for (int c = 0; c < kChannels; ++c) std::memcpy(&v[c], s.loopReads[c] + f, sizeof(Frames));
      Transpose8(v);
      for (Frames& frame : v) {
        lowShelf.process(frame);
        highShelf.process(frame);
      }
      Transpose8(v);
#pragma GCC unroll 8
      for (int c = 0; c < kChannels; ++c) std::memcpy(s.damped[c] + f, &v[c], sizeof(Frames));
    }
    for (; f < begin + run; ++f) {
      Frames v;
      for (int c = 0; c < kChannels; ++c) v[c] = s.loopReads[c][f];
      lowShelf.process(v);
      highShelf.process(v);
      for (int c = 0; c < kChannels; ++c) s.damped[c][f] = v[c];
    }

    // Channel c of the loop receives g * damped + b of channel c + 5 (mod 8).
    for (int c = 0; c < kChannels; ++c) {
      const int source = (c + 5) % kChannels;
      float* __restrict feedback = s.loopReads[c] + begin;  // its reads are used up
      const float* __restrict damped = s.damped[source] + begin;
      const float* __restrict early = s.early8[source] + begin;
      const float* __restrict gain = s.loop + begin;
#pragma GCC ivdep
      for (int32_t j = 0; j < run; ++j) feedback[j] = damped[j] * gain[j] + early[j];
      ring.copyIn(c, begin, feedback, frames);
    }
    begin += run;
  }
  ring.advance(static_cast<uint32_t>(n));

  lowShelf.store(mLowShelf);
  highShelf.store(mHighShelf);
}

}  // namespace fdn
