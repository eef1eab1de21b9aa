#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/reso/recursive_cosine.h"
#include "engine/reso/state_variable_filter.h"

namespace reso {

// Modal resonator: a bank of up to 64 band-pass filters tuned to the partials of a bar, plate or
// bell, struck by the (already filtered) excitation. Structure sets the stiffness: below 0.25 the
// partials are compressed, up to 0.3 harmonic, above that stretched towards a bell. Brightness
// keeps the upper modes ringing, damping sets the decay of the fundamental, and position weights
// the modes by a cosine pattern, as a pick-up placed along a bar would. Even-numbered modes go to
// `out`, odd-numbered modes to `aux`.
//
// Frequencies are in cycles per sample of a fixed 48000 Hz rate.
class Resonator {
 public:
  static constexpr int kMaxModes = 64;

  void Init();

  // Writes n samples to out (modes 0, 2, 4, ...) and aux (modes 1, 3, 5, ...), overwriting both.
  void Process(const float* in, float* out, float* aux, size_t n);

  // Sets the mode filters for the current parameters; returns the number of modes that sound
  // (those below 0.49 cycles per sample).
  int32_t ComputeFilters();

  void set_frequency(float frequency) { frequency_ = frequency; }
  void set_structure(float structure) { structure_ = structure; }
  void set_brightness(float brightness) { brightness_ = brightness; }
  void set_position(float position) { position_ = position; }
  void set_damping(float damping) { damping_ = damping; }
  void set_resolution(int32_t resolution) {
    resolution_ = resolution < 0 ? 0 : (resolution > kMaxModes ? kMaxModes : resolution);
  }

  float frequency() const { return frequency_; }
  int32_t resolution() const { return resolution_; }

 private:
  // Samples per block of the inner loops: one chunk of the resonator part.
  static constexpr size_t kBlockSize = 24;

  // Runs kPairs pairs of modes from mode `first` over one block of n <= kBlockSize samples,
  // taking each sample's mode amplitudes from its pick-up oscillator in mode order.
  template <int kPairs>
  void ProcessModes(int32_t first, const float* x, RecursiveCosine* pick_ups, float* out, float* aux, size_t n);

  float frequency_ = 220.0f / 48000.0f;
  float structure_ = 0.25f;
  float brightness_ = 0.5f;
  float position_ = 0.999f;
  float previous_position_ = 0.0f;
  float damping_ = 0.3f;
  int32_t resolution_ = kMaxModes;
  StateVariableFilter modes_[kMaxModes];
};

}  // namespace reso
