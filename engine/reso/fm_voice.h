#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/reso/chamberlin_filter.h"

namespace reso {

// Two-operator phase-modulation voice: a sine modulator drives the phase of a sine carrier. Its
// loudness and modulation depth follow two envelopes, driven either by the excitation signal
// (a three-band envelope follower tracks level and spectral balance) or by an internal trigger
// fired at each strum. Above damping 0.9 the envelopes give way to a steady drone that needs no
// excitation. Frequencies are in cycles per sample of the engine's fixed 48 kHz rate.
class FMVoice {
 public:
  FMVoice() { Init(); }

  void Init();

  // Settings, written by the resonator part before each chunk.
  void set_frequency(float carrier_frequency) { frequency_ = carrier_frequency; }
  void set_ratio(float ratio) { ratio_ = ratio; }                        // 0..1, picks the modulator interval
  void set_brightness(float brightness) { brightness_ = brightness; }    // 0..1, modulation depth
  void set_damping(float damping) { damping_ = damping; }                // 0..1, envelope decay times
  void set_feedback_amount(float amount) { feedback_amount_ = amount; }  // 0..1, 0.5 = none

  // Internal excitation: both envelopes jump to full scale.
  void TriggerInternalEnvelope() {
    amplitude_envelope_ = 1.0f;
    brightness_envelope_ = 1.0f;
  }

  // Renders n samples from the excitation `in`; `out` is carrier plus half the modulator, `aux`
  // half the modulator alone. Both are overwritten.
  void Process(const float* in, float* out, float* aux, size_t n);

  // Whether Rest may stand in for Process from now on with every bit kept: the drone is off
  // (damping up to 0.9) and the gain, the amplitude envelope and the follower hold exact zeros, so
  // that silent excitation keeps the output at zero whatever the settings do.
  bool MayRest() const;
  // Instead of Process on n samples of silent excitation: the same steps, the output dropped (the
  // modulator's sine left out while the modulation index stays at 0, where the carrier does not
  // hear it).
  void Rest(size_t n);
  // Rest of `count` voices, each as its own Rest.
  static void Rest(FMVoice* const* voices, size_t count, size_t n);

  // Renders `count` voices (at most kMaxVoices) at once, voice v from in[v] into out[v] and
  // aux[v], each exactly as its own Process would. Their sample loops run interleaved: each
  // voice's operators form a long chain of dependent steps per sample, and the voices' chains
  // overlap.
  static constexpr size_t kMaxVoices = 4;
  static void Process(FMVoice* const* voices, size_t count, const float* const* in, float* const* out,
                      float* const* aux, size_t n);

 private:
  // Samples per block of the inner loop (longer chunks run in several).
  static constexpr size_t kBlockSize = 24;

  struct Chunk;  // one voice's settings and ramps through a chunk
  // Works out this voice's settings and ramps through a chunk of n samples; returns whether the
  // frequency feedback is in use.
  bool BeginChunk(Chunk& c, size_t n);
  struct State;  // one voice's running state, held in locals by the loop

  // Renders samples offset .. offset + n - 1 (n <= kBlockSize) of kVoices voices, the feedback
  // paths that no voice uses in this block left out.
  template <bool kFrequencyFeedback, bool kPhaseFeedback, size_t kVoices>
  static void Run(FMVoice* const* voices, Chunk* chunks, const float* const* in, float* const* out, float* const* aux,
                  size_t offset, size_t n);
  struct Lanes;  // up to four voices' running state, one to a lane
  // Renders 2 to 4 voices through a chunk in lanes (a block whose phase steps are out of the
  // lanes' range voice by voice).
  static void RunLanes(FMVoice* const* voices, size_t count, Chunk* chunks, bool frequency_feedback_used,
                       const float* const* in, float* const* out, float* const* aux, size_t n);
  // Renders samples offset .. offset + n - 1 (n <= kBlockSize) of kVoices voices from their
  // chunks' ramps of this block.
  template <size_t kVoices>
  static void RunBlock(FMVoice* const* voices, Chunk* chunks, bool frequency_feedback_used, bool phase_feedback_used,
                       const float* const* in, float* const* out, float* const* aux, size_t offset, size_t n);
  // Renders a block of n samples of silent excitation from the chunk's ramps of the block, as
  // Process does, and drops them.
  void RunBlockSilently(Chunk& c, bool frequency_feedback_used, bool phase_feedback_used, size_t n);
  template <size_t kVoices>
  static void ProcessVoices(FMVoice* const* voices, const float* const* in, float* const* out, float* const* aux,
                            size_t n);

  float frequency_;
  float ratio_;
  float brightness_;
  float damping_;
  float feedback_amount_;

  float previous_carrier_frequency_;
  float previous_modulator_frequency_;
  float previous_brightness_;
  float previous_feedback_;

  float amplitude_envelope_;
  float brightness_envelope_;
  float gain_;
  float fm_amount_;  // modulation index, slewed

  uint32_t carrier_phase_;
  uint32_t modulator_phase_;
  float previous_sample_;  // one-pole smoothed carrier, the source of both feedback paths

  // Envelope follower: two Chamberlin splits at 160 Hz and 1.6 kHz make low, mid and high bands.
  ChamberlinFilter low_split_;
  ChamberlinFilter high_split_;
  float attack_[3];
  float decay_[3];
  float band_levels_[3];
  float centroid_;

  // Values derived from damping and ratio, and the settings (as bits) they were derived from.
  static constexpr uint32_t kNoSetting = 0xFFFFFFFFu;
  uint32_t derived_damping_;
  uint32_t derived_ratio_;
  float amplitude_decay_, brightness_decay_;  // per-sample release coefficients of the envelopes
  float modulator_ratio_;                     // modulator frequency over carrier frequency
};

}  // namespace reso
