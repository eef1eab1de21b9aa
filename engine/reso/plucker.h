#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/reso/fixed_delay_line.h"
#include "engine/reso/state_variable_filter.h"

namespace reso {

// Noise-burst exciter for the strings: a burst of white noise as long as the distance from the
// pluck point to the nut (position x the string's period), fed through a feedback comb tuned to
// that distance, so the burst has the comb spectrum that plucking at that point gives; a low-pass
// then sets its brightness.
class Plucker {
 public:
  void Init();

  // Starts a burst for a string of `frequency` (cycles per sample), low-passed at `cutoff` (cycles
  // per sample), plucked at `position` (0..1).
  void Trigger(float frequency, float cutoff, float position);

  // Writes n samples.
  void Process(float* out, size_t n);

 private:
  // Cells of the comb line.
  static constexpr uint32_t kCombSize = 256;

  StateVariableFilter filter_;
  FixedDelayLine<float, kCombSize> comb_filter_;
  uint64_t remaining_samples_ = 0;
  float comb_filter_period_ = 0.0f;
  float comb_filter_gain_ = 0.0f;
  // Consecutive exact zeros written into the comb (saturating): once a whole line of them is in
  // and the filter has settled, the burst is over and Process writes zeros until the next
  // trigger.
  uint32_t zeros_written_ = 0;
};

}  // namespace reso
