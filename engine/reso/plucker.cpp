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

}  // namespace

void Plucker::Init() {
  filter_.Reset();
  comb_filter_.Init();
  remaining_samples_ = 0;
  comb_filter_period_ = 0.0f;
  comb_filter_gain_ = 0.0f;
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
  for (size_t i = 0; i < n; ++i) {
    float noise = 0.0f;
    if (remaining_samples_ > 0) {
      --remaining_samples_;
      noise = 2.0f * dsp::Random::GetFloat() - 1.0f;
    }
    const float y = noise + comb_filter_gain_ * comb_filter_.ReadLinear(comb_filter_period_);
    comb_filter_.Write(y);
    out[i] = y;
  }
  filter_.ProcessLowPass(out, out, static_cast<int>(n));
}

}  // namespace reso
