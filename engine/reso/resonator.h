#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/vector_width.h"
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
  // The mode filters run four modes to a vector, or, at the AVX2 width (BK::ActiveVectorWidth),
  // two groups of four to a vector of eight. Both give the same bits.
  void Process(const float* in, float* out, float* aux, size_t n);

  // Renders `count` resonators (at most kMaxVoices) at once, voice v from in[v] into out[v] and
  // aux[v], each exactly as its own Process would. Their mode filters run side by side, so that
  // even a few modes per voice keep the float units busy.
  static constexpr size_t kMaxVoices = 4;
  static void Process(Resonator* const* voices, size_t count, const float* const* in, float* const* out,
                      float* const* aux, size_t n);

  // Sets the mode filters for the current parameters; returns the number of modes that sound
  // (those below 0.49 cycles per sample).
  int32_t ComputeFilters() {
    UpdateFilters();
    return sounding_modes_;
  }

  void set_frequency(float frequency) { frequency_ = frequency; }
  void set_structure(float structure) { structure_ = structure; }
  void set_brightness(float brightness) { brightness_ = brightness; }
  void set_position(float position) { position_ = position; }
  void set_damping(float damping) { damping_ = damping; }
  void set_resolution(int32_t resolution);
  // A chunk in which the resonator rests: the pick-up position arrives where a processed chunk
  // would have moved it, so that the next chunk's ramp starts from there.
  void Rest() { previous_position_ = position_; }
  // Every mode's state is exact zero: on silent input the resonator stays silent. (Process lets
  // the states of the modes it runs go to zero once they die away below BK::kStateFloor.)
  bool MayRest() const {
    for (const StateVariableFilter& mode : modes_) {
      if (mode.s1() != 0.0f || mode.s2() != 0.0f) return false;
    }
    return true;
  }

  float frequency() const { return frequency_; }
  int32_t resolution() const { return resolution_; }

 private:
  // Samples per block of the inner loops: one chunk of the resonator part.
  static constexpr size_t kBlockSize = 24;
  // Modes side by side in one lane group, and lane groups for all modes.
  static constexpr int kLanes = 4;
  static constexpr int32_t kMaxGroups = kMaxModes / kLanes;
  // Most lane groups whose filters run side by side in one pass over the block. The recurrence of
  // one band-pass step is about 20 cycles long, so several groups must be in flight to keep the
  // float units busy; five groups are as many as keep their states (two vectors each), the input
  // and the temporaries within the sixteen vector registers of the portable build, so no state
  // goes through memory inside the sample loop.
  static constexpr int32_t kGroupsPerPass = 5;
  // The same with AVX2: sixteen registers of eight floats hold the states of twelve groups.
  static constexpr int32_t kWideGroupsPerPass = 12;
  static int32_t GroupsPerPass(BK::VectorWidth width) {
    return width == BK::VectorWidth::kAvx2 ? kWideGroupsPerPass : kGroupsPerPass;
  }

  // Recomputes the mode coefficients when a setting they depend on has changed since the last
  // computation; the coefficients of a chunk whose settings hold still are the previous chunk's.
  void UpdateFilters();
  // UpdateFilters of `count` (at most kMaxVoices) resonators, their chains from mode to mode side by
  // side.
  static void UpdateFilters(Resonator* const* voices, size_t count);
  // Notes the current settings; false when the coefficients were computed from them already.
  bool TakeFilterSettings();
  // Computes the mode coefficients of `count` (1 to kLanes) resonators from their settings.
  static void ComputeModeCoefficients(Resonator* const* voices, size_t count);
  // The coefficients of this resonator's modes from their frequencies and qs, four to a lane group
  // (lanes past the modes that run are replaced), the number of modes that run, and the number
  // that sound.
  void SetModeCoefficients(const Float4* frequencies, const Float4* qs, int32_t modes, int32_t sounding);
  // Pick-up weights for a position held through the chunk (kept while position and modes stay).
  void UpdateWeights(float position, int32_t modes);
  // Notes that the first `modes` modes run in this chunk. Modes that ran before and no longer do
  // (their partials have risen past the top of the band) are let go: their states are cleared, so
  // that nothing they held rings again when the pitch comes back down, and the resonator can rest.
  void LetGoStoppedModes(int32_t modes) {
    for (int32_t i = modes; i < run_modes_; ++i) modes_[i].set_state(0.0f, 0.0f);
    run_modes_ = modes;
  }

  // Runs kGroups lane groups of mode filters over n <= kBlockSize samples of x (the input copied
  // into every lane) and steps their states s1, s2. Writes each sample's band-pass outputs, times
  // the modes' pick-up weights when kWeighted (amplitudes that hold through the block).
  template <int kGroups, bool kWeighted>
  static void RunModes(const Float4* const* x, const Float4* g, const Float4* r, const Float4* h, const Float4* weights,
                       Float4* s1, Float4* s2, Float4 (*band_pass)[kBlockSize], size_t n);

  // RunModes with groups 2k and 2k + 1 side by side in one vector of eight.
  template <int kGroups, bool kWeighted>
  static void RunModesWide(const Float4* const* x, const Float4* g, const Float4* r, const Float4* h,
                           const Float4* weights, Float4* s1, Float4* s2, Float4 (*band_pass)[kBlockSize], size_t n);

  // RunModes for a pass of 1 to GroupsPerPass(width) groups.
  template <bool kWeighted>
  static void RunPass(BK::VectorWidth width, int32_t groups, const Float4* const* x, const Float4* g, const Float4* r,
                      const Float4* h, const Float4* weights, Float4* s1, Float4* s2, Float4 (*band_pass)[kBlockSize],
                      size_t n);

  // The settings the mode coefficients were computed from, as bits: -0 is not 0, and a NaN
  // matches itself.
  struct FilterSettings {
    uint32_t frequency, structure, brightness, damping;
    int32_t resolution;
    bool operator==(const FilterSettings&) const = default;
  };

  float frequency_ = 220.0f / 48000.0f;
  float structure_ = 0.25f;
  float brightness_ = 0.5f;
  float position_ = 0.999f;
  float previous_position_ = 0.0f;
  float damping_ = 0.3f;
  int32_t resolution_ = kMaxModes;
  StateVariableFilter modes_[kMaxModes];
  // Modes 0 .. run_modes_ - 1 ran in the last chunk; every mode above them holds exact zeros.
  int32_t run_modes_ = 0;

  // The modes' coefficients four to a lane group (group q holds modes 4q .. 4q + 3; lanes past
  // the resolution hold their filters' own), the number of modes that sound, and the settings
  // they belong to (none yet while filters_valid_ is false).
  Float4 g_[kMaxGroups], r_[kMaxGroups], h_[kMaxGroups];
  int32_t sounding_modes_ = 0;
  FilterSettings filter_settings_ = {};
  bool filters_valid_ = false;

  // Pick-up weights of the modes for a position held through a chunk, four to a lane group (0
  // past the modes that run), and the position (as bits) and number of modes they belong to.
  Float4 weights_[kMaxGroups];
  uint32_t weights_position_ = 0;
  int32_t weights_modes_ = -1;
};

}  // namespace reso
