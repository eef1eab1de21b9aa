#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/reso/dc_block_filter.h"
#include "engine/reso/fm_voice.h"
#include "engine/reso/note_smoother.h"
#include "engine/reso/patch.h"
#include "engine/reso/peak_limiter.h"
#include "engine/reso/performance_state.h"
#include "engine/reso/plucker.h"
#include "engine/reso/recursive_cosine.h"
#include "engine/reso/resonator.h"
#include "engine/reso/reverb.h"
#include "engine/reso/state_variable_filter.h"
#include "engine/reso/string_model.h"

namespace reso {

// The resonator engine for models 0-5, with polyphony 1, 2 or 4:
//  0 modal resonator, 1 sympathetic strings, 2 string with dispersion, 3 FM voice,
//  4 sympathetic strings tuned to chords, 5 string with dispersion and reverb.
//
// Per chunk of at most 24 frames it smooths the incoming note, hands a new resonator voice the
// note at each strum (the voice it leaves keeps ringing at its old pitch), low-passes the
// excitation of the active voice (the others get a filter almost closed, so they only ring out),
// runs every voice's model, mixes the voices to two outputs, adds the internal reverb for model 5
// and ends with a per-model gain and a peak limiter.
//
// Frequencies are in cycles per sample of a fixed 48000 Hz rate.
class Part {
 public:
  static constexpr int kMaxPolyphony = 4;
  static constexpr int kNumStrings = 8;
  static constexpr size_t kMaxChunkSize = 24;
  static constexpr int kNumModels = 6;

  enum Model : int32_t {
    kModal,
    kSympatheticStrings,
    kString,
    kFM,
    kSympatheticStringsQuantized,
    kStringAndReverb,
  };

  // Model 0, polyphony 1, resonators to be configured before the next chunk. The reverb of model
  // 5 runs on the caller's 32768-word memory, zeroed here when the pointer is not null.
  void Init(uint16_t* reverb_buffer);

  // Takes effect at the next Process, which re-initialises the new model's resonators.
  void set_model(int32_t model);
  // 1..4; added voices start a twentieth of a semitone apart from voice 0. Voices left out by a
  // lower polyphony have their excitation filters cleared at once.
  void set_polyphony(int32_t polyphony);

  // Renders n <= 24 frames into out and aux (both overwritten). With may_rest (for an input of
  // exact zeros) the voices rest where that keeps every bit: the modal and FM voices whose state
  // holds exact zeros skip their sound and move only what follows the clock, through the same
  // set-up as a chunk that sounds; the mix and the limiter run as ever, on silence. Returns
  // whether the voices rested.
  bool Process(const PerformanceState& state, const Patch& patch, const float* in, float* out, float* aux, size_t n,
               bool may_rest = false);

  int32_t model() const { return model_; }
  int32_t polyphony() const { return polyphony_; }
  int32_t active_voice() const { return active_voice_; }
  float voice_note(int voice) const { return note_[voice]; }
  uint16_t* reverb_memory() const { return reverb_.memory(); }

  // Notes (semitones) of `count` sympathetic strings around `note`. A parameter of 2 or more
  // selects chord (parameter - 2) from the chord table for the current polyphony; below 2 the
  // parameter (structure, 0..1) spreads the strings over intervals from unison to two octaves,
  // and the last (count - 1) / 2 strings are slightly detuned copies of the first ones.
  void ComputeSympatheticStringsNotes(float tonic, float note, float parameter, float* destination, size_t count) const;

  static const float model_gains_[8];

 private:
  void ConfigureResonators();
  // Low-passes every voice's excitation buffer with its excitation filter.
  void FilterExcitation(size_t n);
  // Strings per voice: 8 / polyphony for the sympathetic models, else 1.
  size_t StringCount() const {
    const bool sympathetic = model_ == kSympatheticStrings || model_ == kSympatheticStringsQuantized;
    return sympathetic ? static_cast<size_t>(kNumStrings / polyphony_) : 1;
  }
  // Sets up the resonator of `voice` for the chunk; Process renders all resonators together.
  void RenderModalVoice(int voice, const PerformanceState& state, const Patch& patch, float frequency,
                        float filter_cutoff, size_t n);
  // Sets up the FM voice of `voice` for the chunk; Process renders all FM voices together.
  void RenderFMVoice(int voice, const PerformanceState& state, const Patch& patch, float frequency, float filter_cutoff,
                     size_t n);
  // Models 1 and 4: every voice's excitation chain (the excitation low-pass included) and strings,
  // into voice_out_ and voice_aux_.
  void RenderSympatheticVoices(const PerformanceState& state, const Patch& patch, const float* frequencies,
                               const float* cutoffs, size_t n);
  // Models 2 and 5: every voice's string at once, into voice_out_ and voice_aux_.
  // `low_pass`: the excitation low-pass is still to run (FilterExcitation has not).
  void RenderOneStringVoices(const PerformanceState& state, const Patch& patch, const float* frequencies,
                             const float* cutoffs, bool low_pass, size_t n);
  // The frequencies of a sympathetic-string voice's strings.
  void ComputeSympatheticFrequencies(int voice, const PerformanceState& state, const Patch& patch,
                                     float* frequencies);
  // A string voice's excitation chain: the excitation low-pass over its input (when `low_pass`),
  // the plucker's burst shaped from `noise` (null: a silent chunk) and added when `pluck`, the DC
  // blocker.
  void ExciteStringVoice(int voice, bool low_pass, bool pluck, const float* noise, size_t n);
  // ExciteStringVoice for every voice marked in `voices`, four at a time on lanes.
  void ExciteStringVoicesSideBySide(const bool* voices, bool low_pass, bool pluck, const float* const* noises,
                                    size_t n);
  // Sets string k of a voice for this chunk and returns the input it takes.
  const float* ConfigureString(int voice, size_t k, const PerformanceState& state, const Patch& patch, float frequency);
  // Whether every voice may rest through this chunk (after its set-up): the modal or FM voice
  // holds exact zeros and its excitation is exact zeros.
  bool VoicesMayRest(size_t n) const;

  uint8_t dirty_ = 1;
  int32_t model_ = kModal;
  int32_t active_voice_ = 0;
  int32_t ping_step_ = 0;
  int32_t polyphony_ = 1;
  // Every one-string voice's string ran side by side in the last chunk: the next chunk is expected
  // to do the same, and its excitation low-pass waits to run in one loop with the rest of the
  // excitation chain. (Either way gives the same result; only the speed differs.)
  bool strings_side_by_side_ = false;

  Resonator resonator_[kMaxPolyphony];
  String string_[kNumStrings];  // string i belongs to voice i mod polyphony
  RecursiveCosine string_vibrato_[kNumStrings];
  FMVoice fm_voice_[kMaxPolyphony];
  StateVariableFilter excitation_filter_[kMaxPolyphony];
  DcBlockFilter excitation_dc_blocker_[kMaxPolyphony];
  Plucker plucker_[kMaxPolyphony];

  float note_[kMaxPolyphony] = {};
  NoteSmoother note_smoother_;

  // Each sympathetic-string voice's last frequencies and what they were worked out from.
  struct SympatheticInputs {
    float tonic;
    float note;
    float parameter;
    float count;
    float polyphony;
  };
  struct SympatheticFrequencies {
    bool valid = false;
    SympatheticInputs inputs = {};
    float frequencies[kNumStrings] = {};
  };
  SympatheticFrequencies sympathetic_frequencies_[kMaxPolyphony];

  // One excitation buffer per voice, so that the voices' excitation filters run side by side.
  float resonator_input_[kMaxPolyphony][kMaxChunkSize] = {};
  // What each voice's first string feeds its sympathetic strings.
  float sympathetic_input_[kMaxPolyphony][kMaxChunkSize] = {};
  float noise_burst_buffer_[kMaxChunkSize] = {};
  // Each voice's output in every model, mixed afterwards.
  float voice_out_[kMaxPolyphony][kMaxChunkSize] = {};
  float voice_aux_[kMaxPolyphony][kMaxChunkSize] = {};

  Reverb reverb_;
  PeakLimiter limiter_;
};

}  // namespace reso
