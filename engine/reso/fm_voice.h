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
    quiet_.held = false;
    steady_.kind = SteadyRest::kNone;
  }

  // Renders n samples from the excitation `in`; `out` is carrier plus half the modulator, `aux`
  // half the modulator alone. Both are overwritten.
  void Process(const float* in, float* out, float* aux, size_t n);

  // Whether Rest may stand in for Process with this feedback setting (held, not ramping from
  // another). Both feedback paths feed the carrier's smoothed copy back into the modulator, so
  // with either the copy has to follow the carrier: with the frequency feedback (below 0.5) the
  // voice rests while its modulation index is 0, the carrier then not hearing the modulator; with
  // the phase feedback (above 0.5) while the loop from the copy through the modulator and the
  // carrier back to the copy contracts clearly at the current index, so that the copy forgets
  // where it started within kFeedbackSourceMemory samples.
  bool CanRest(float feedback_amount) const;

  // Instead of Process on n samples of silent excitation once the output has died away, with the
  // same state after it as Process would leave (bit for bit but for the case below): the settings,
  // the phases, the follower, the envelopes, the modulation index, the gain and the carrier's
  // smoothed copy move on; of the operators only what the phases and the copy need is evaluated.
  // Once everything but the phases and the copy holds still and the settings do too, the phase
  // feedback's copy is left behind and rebuilt, when next needed, from the operators' last
  // kFeedbackSourceMemory samples (exact after a shorter rest; after a longer one the copy
  // rebuilt from a stale start, which the contracting loop brings onto the same bits).
  void Rest(size_t n);
  static constexpr uint32_t kFeedbackSourceMemory = 1024;
  // Whether the last Rest found the voice quiet through settings that held still: a Rest with the
  // same settings then moves only the phases, the smoothed copy and the envelopes, and leaves
  // CanRest's answer as it was.
  bool RestsSteadily() const { return steady_.kind != SteadyRest::kNone; }
  // Rest of `count` voices at once, each exactly as its own Rest.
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
  // Rest of this voice through a chunk, block by block.
  void RestBlocks(Chunk& c, bool frequency_feedback, size_t n);
  // Rest of voices under the frequency feedback at index 0 through a steady quiet chunk, side by
  // side, each with its steady steps.
  struct CarrierRun {
    FMVoice* voice;
    uint32_t carrier_increment;
    float modulator_step, frequency_feedback;
  };
  static void RunCarriers(const CarrierRun* runs, size_t count, size_t n);
  // Whether only the phases, the smoothed copy and unheard envelopes move through the block.
  static bool Quiet(const State& s, const Chunk& c);
  // The envelopes of a quiet voice through n samples.
  static void DecayEnvelopes(State& s, const Chunk& c, size_t n);
  void DecayEnvelopes(size_t n);
  // Works out how this voice rests through a chunk whose settings hold still, if it is quiet
  // (steady_); returns false where it rests block by block instead.
  bool PlanSteadyRest(const Chunk& c, bool frequency_feedback);
  // Renders a block of n samples of silent excitation from the chunk's ramps of the block, as
  // Process does, and drops them.
  void RunBlockSilently(Chunk& c, bool frequency_feedback_used, bool phase_feedback_used, size_t n);
  // Rest of a block whose state holds still but for the phases and the smoothed copy, under the
  // phase feedback alone: the phases jump, the copy is left behind (deferred_ below).
  void DeferFeedbackSource(uint32_t carrier_increment, uint32_t modulator_increment, float feedback_depth, size_t n);
  // Brings the smoothed copy up to date after DeferFeedbackSource.
  void CatchUpFeedbackSource();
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

  // The smoothed copy left behind at rest: the samples it lags (at most kFeedbackSourceMemory; 0
  // when up to date) and the steady steps of those samples.
  struct DeferredSource {
    uint32_t pending;
    uint32_t carrier_increment, modulator_increment;
    float feedback_depth;  // of the phase feedback, in offset units (2^29 per cycle)
    float index;           // modulation index in offset units
  };
  DeferredSource deferred_;
  // Whether the last rested block was quiet (see Quiet), for the damping and brightness (as bits)
  // it was found with: it stays so while they hold and the voice rests on; and whether the
  // envelopes have come as close to their targets as they do.
  struct QuietSettings {
    bool held, envelopes_held;
    uint32_t damping, brightness;
  };
  QuietSettings quiet_;
  // How the last chunk rested on a quiet voice through settings that held still, with those
  // settings (as bits) and the steps it took: a chunk with the same settings rests the same way.
  struct SteadyRest {
    enum Kind : uint8_t { kNone, kPhases, kDeferredSource, kCarrier } kind;
    uint32_t frequency, ratio, brightness, damping, feedback_amount;
    uint32_t carrier_increment, modulator_increment;
    float modulator_step, frequency_feedback, feedback_depth;
    bool Holds(const FMVoice& v) const;
  };
  SteadyRest steady_;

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
