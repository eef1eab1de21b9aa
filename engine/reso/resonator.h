#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/reso/float_lanes.h"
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
  // Modes side by side in one lane group, and lane groups for all modes.
  static constexpr int kLanes = 4;
  static constexpr int32_t kMaxGroups = kMaxModes / kLanes;
  // Lane groups whose filters run side by side in the sample loop: the recurrence of one band-pass
  // is long, and 32 of them keep the arithmetic units busy.
  static constexpr int32_t kGroupsPerPass = 8;

  // ComputeFilters that also leaves the coefficients of the modes in lanes, four modes to a lane
  // group (modes past the resolution with their filters' own coefficients).
  int32_t ComputeFilters(Float4* g, Float4* r, Float4* h);

  // Runs kGroups lane groups of mode filters over n <= kBlockSize samples of x (the input copied
  // into every lane), writing each sample's band-pass outputs, and steps their states s1, s2.
  template <int kGroups>
  static void RunModes(const Float4* x, const Float4* g, const Float4* r, const Float4* h, Float4* s1, Float4* s2,
                       Float4 (*band_pass)[kBlockSize], size_t n);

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
