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
  float noise[kMaxChunk];
  for (size_t done = 0; done < n; done += kMaxChunk) {
    const size_t chunk = std::min(n - done, kMaxChunk);
    if (DrawBurst(noise, chunk)) {
      Shape(noise, out + done, chunk);
    } else {
      std::fill(out + done, out + done + chunk, 0.0f);
    }
  }
}

bool Plucker::DiedAway() const {
  // The comb holds only zeros and what is left in the filter is far below hearing.
  return remaining_samples_ == 0 && zeros_written_ >= kCombSize && filter_.settled(kSilence);
}

bool Plucker::DrawBurst(float* noise, size_t n) {
  if (DiedAway()) return false;
  const size_t drawn = static_cast<size_t>(std::min<uint64_t>(remaining_samples_, n));
  dsp::Random::FillBipolar(noise, drawn);
  std::fill(noise + drawn, noise + n, 0.0f);
  remaining_samples_ -= drawn;
  return true;
}

void Plucker::Shape(const float* noise, float* out, size_t n) {
  // Comb and low-pass run in one loop on local copies of their state, so that the comb's work
  // fills the low-pass's long recurrence; the comb period holds still between triggers, so its
  // read position is split once.
  CombLine::Cursor comb = comb_filter_.cursor();
  const CombLine::Tap tap(comb_filter_period_);
  const float gain = comb_filter_gain_;
  StateVariableFilter filter = filter_;
  uint32_t zeros = zeros_written_;
  auto comb_sample = [&](float x) __attribute__((always_inline)) {
    const float y = x + gain * comb.ReadLinear(tap);
    comb.Write(y);
    zeros = y == 0.0f ? std::min(zeros + 1, kCombSize) : 0;
    return y;
  };
  if (filter.r() == 1.0f) {
    // Every burst since the first trigger: the filter is set with resonance 1.
    for (size_t i = 0; i < n; ++i) out[i] = filter.ProcessLowPassUnitDamping(comb_sample(noise[i]));
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = filter.ProcessLowPass(comb_sample(noise[i]));
  }
  comb_filter_.Commit(comb);
  filter_ = filter;
  zeros_written_ = zeros;
}

Plucker::FourLanes::FourLanes(Plucker* const* pluckers)
    : pluckers_{pluckers[0], pluckers[1], pluckers[2], pluckers[3]},
      combs_{CombOf(0), CombOf(1), CombOf(2), CombOf(3)} {
  for (size_t l = 0; l < 4; ++l) {
    const Plucker* p = pluckers_[l];
    if (p == nullptr) {
      // Zeros through a silent comb and a filter at rest stay exact zeros.
      tap_[l] = 0;
      fraction_[l] = 0.0f;
      gain_[l] = 0.0f;
      g_[l] = r_[l] = h_[l] = 1.0f;
      s1_[l] = s2_[l] = 0.0f;
      zeros_[l] = 0;
      continue;
    }
    const CombLine::Tap tap(p->comb_filter_period_);
    tap_[l] = static_cast<size_t>(tap.i);
    fraction_[l] = tap.t;
    gain_[l] = p->comb_filter_gain_;
    g_[l] = p->filter_.g();
    r_[l] = p->filter_.r();
    h_[l] = p->filter_.h();
    s1_[l] = p->filter_.s1();
    s2_[l] = p->filter_.s2();
    zeros_[l] = static_cast<int32_t>(p->zeros_written_);
  }
}

Plucker::CombLine::Cursor Plucker::FourLanes::CombOf(size_t lane) {
  return pluckers_[lane] != nullptr ? pluckers_[lane]->comb_filter_.cursor() : silent_comb_.cursor();
}

void Plucker::FourLanes::Commit() {
  for (size_t l = 0; l < 4; ++l) {
    Plucker* p = pluckers_[l];
    if (p == nullptr) continue;
    p->comb_filter_.Commit(combs_[l]);
    p->filter_.set_state(s1_[l], s2_[l]);
    p->zeros_written_ = static_cast<uint32_t>(zeros_[l]);
  }
}

}  // namespace reso
