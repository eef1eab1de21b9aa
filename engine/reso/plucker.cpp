#include "engine/reso/plucker.h"

#include <algorithm>

#include "engine/reso/random.h"

namespace reso {

namespace {

// Longest comb period the 256-cell line holds; longer periods are halved (an octave up) until
// they fit.
constexpr float kMaxCombPeriod = 255.0f;

// Lowest string frequency a burst is sized for (0.0048 Hz at 48000 Hz): keeps the burst length
// finite (at most 9.5 million samples) for a zero, negative or NaN frequency.
constexpr float kMinFrequency = 1.0e-7f;

// Filter states below this (-400 dB) count as silence: the burst has died away.
constexpr float kSilence = 1e-20f;

}  // namespace

void Plucker::Init() {
  filter_.Reset();
  comb_filter_.Init();
  remaining_samples_ = 0;
  comb_filter_period_ = 0.0f;
  comb_filter_gain_ = 0.0f;
  zeros_written_ = kCombSize;  // a cleared line
}

void Plucker::Trigger(float frequency, float cutoff, float position) {
  if (!(frequency > kMinFrequency)) frequency = kMinFrequency;
  if (!(position > 0.0f)) position = 0.0f;  // also NaN
  if (position > 1.0f) position = 1.0f;
  // Distance from the nut to the pluck point, in samples; 0.05 keeps it off the very end.
  float period = (0.9f * position + 0.05f) / frequency;
  remaining_samples_ = static_cast<uint64_t>(period);
  while (period >= kMaxCombPeriod) period *= 0.5f;
  comb_filter_period_ = period;
  comb_filter_gain_ = 0.8f * (1.0f - position);
  filter_.SetFrequencyAndResonance<FrequencyApproximation::kOneTerm>(std::min(cutoff, 0.499f), 1.0f);
}

void Plucker::Process(float* out, size_t n) {
  if (remaining_samples_ == 0 && zeros_written_ >= kCombSize && filter_.settled(kSilence)) {
    // Died away: the comb holds only zeros and what is left in the filter is far below hearing.
    std::fill(out, out + n, 0.0f);
    return;
  }
  // Noise, comb and low-pass run in one loop on local copies of their state, so that the comb's
  // work fills the low-pass's long recurrence; the comb period holds still between triggers, so
  // its read position is split once.
  using CombLine = FixedDelayLine<float, kCombSize>;
  CombLine::Cursor comb = comb_filter_.cursor();
  const CombLine::Tap tap(comb_filter_period_);
  const float gain = comb_filter_gain_;
  StateVariableFilter filter = filter_;
  uint64_t remaining = remaining_samples_;
  uint32_t zeros = zeros_written_;
  uint32_t random = dsp::Random::state();
  auto comb_sample = [&]() __attribute__((always_inline)) {
    float noise = 0.0f;
    if (remaining > 0) {
      --remaining;
      random = dsp::Random::Next(random);
      noise = 2.0f * dsp::Random::ToFloat(random) - 1.0f;
    }
    const float y = noise + gain * comb.ReadLinear(tap);
    comb.Write(y);
    zeros = y == 0.0f ? std::min(zeros + 1, kCombSize) : 0;
    return y;
  };
  if (filter.r() == 1.0f) {
    // Every burst since the first trigger: the filter is set with resonance 1.
    for (size_t i = 0; i < n; ++i) out[i] = filter.ProcessLowPassUnitDamping(comb_sample());
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = filter.ProcessLowPass(comb_sample());
  }
  comb_filter_.Commit(comb);
  filter_ = filter;
  remaining_samples_ = remaining;
  zeros_written_ = zeros;
  dsp::Random::Seed(random);
}

}  // namespace reso
