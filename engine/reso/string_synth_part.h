#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/rest_gate.h"
#include "engine/reso/attack_decay_envelope.h"
#include "engine/reso/chorus.h"
#include "engine/reso/ensemble.h"
#include "engine/reso/note_smoother.h"
#include "engine/reso/patch.h"
#include "engine/reso/peak_limiter.h"
#include "engine/reso/performance_state.h"
#include "engine/reso/reverb.h"
#include "engine/reso/state_variable_filter.h"
#include "engine/reso/string_synth_oscillator.h"

namespace reso {

// The string machine of engine models 6-11: every note is a chord of organ-like voices, each voice
// three oscillators an octave apart (f, 2f, 4f) mixing a filtered square and a sawtooth. The patch
// brightness picks the mixture (registration), the voices of a chord alternate between the two
// outputs, an attack-decay envelope per chord group follows the strums (damping sets its times;
// near the top it holds, a sustained organ), and one effect colours the result: formant filter,
// chorus, reverb, second formant filter, ensemble or second reverb, with position as its amount.
//
// With polyphony 1, 2 or 4 there are as many chord groups of 8, 6 or 3 notes; a strum hands the
// next group the new chord while the previous one decays at its old pitch. A group that has not
// been struck since Init is silent, even where damping holds the envelopes of the others.
//
// Frequencies are in cycles per sample of a fixed 48000 Hz rate.
class StringSynthPart {
 public:
  static constexpr int kMaxPolyphony = 4;
  static constexpr int kNumVoices = 12;
  static constexpr int kNumEffects = 6;
  static constexpr size_t kMaxChunkSize = 24;

  enum Effect : int32_t {
    kFormant,
    kChorus,
    kReverb,
    kFormant2,
    kEnsemble,
    kReverb2,
  };

  // Polyphony 1, effect 4 (ensemble). The reverb, chorus and ensemble share the caller's
  // 32768-word memory, zeroed here when the pointer is not null.
  void Init(uint16_t* reverb_buffer);

  // 1..4; added groups start a hundredth of a semitone apart from group 0. Groups left out by a
  // lower polyphony are let go at once: they come back silent, as if never struck.
  void set_polyphony(int32_t polyphony);
  // 0..5. A change to another family (formant, chorus/ensemble, reverb) clears the shared memory
  // at the next Process.
  void set_effect(int32_t effect);

  // Renders n <= 24 frames into out and aux (both overwritten); `in` is added dry. Where may_rest
  // is set and the part may rest (see MayRest), it rests instead: the envelopes, the oscillators'
  // phases and low-passes and the effect's clocks move through the same steps, and out and aux
  // get the bits Process would write. Returns whether it rested.
  bool Process(const PerformanceState& state, const Patch& patch, const float* in, float* out, float* aux, size_t n,
               bool may_rest = false);

  // Six oscillator gains (square and saw of oscillators 1, 2, 3) for a brightness of 0..1,
  // normalised to a sum of `gain`.
  static void ComputeRegistration(float gain, float brightness, float* amplitudes);

  int32_t polyphony() const { return polyphony_; }
  int32_t effect() const { return effect_; }
  int32_t active_group() const { return active_group_; }
  float group_tonic(int group) const { return groups_[group].tonic; }
  uint16_t* reverb_memory() const { return reverb_.memory(); }

 private:
  struct Voice {
    StringSynthOscillator oscillator[3];
  };

  struct Group {
    float tonic;  // semitones
    AttackDecayEnvelope envelope;
    int32_t chord;
    uint8_t struck;  // the group has started a note since Init
  };

  // Envelope flags of a group per chunk.
  static constexpr uint8_t kRisingEdge = 1;
  static constexpr uint8_t kFallingEdge = 2;
  static constexpr uint8_t kGate = 4;

  // The oscillators of a chunk: the lanes of the fundamentals and the octaves, and the rows each
  // output takes, in order.
  struct OscillatorPlan {
    StringSynthOscillatorLane fundamentals[kNumVoices];
    StringSynthOscillatorLane octaves[kNumVoices * 2];
    const float* out_rows[kNumVoices * 3];
    const float* aux_rows[kNumVoices * 3];
    int num_fundamentals = 0;
    int num_octaves = 0;
    int num_out_rows = 0;
    int num_aux_rows = 0;
    uint64_t running = 0;  // bit 3 x voice + k: oscillator k of the voice runs
  };

  void ForgetCachedValues();
  // Steps the envelopes of groups[0..polyphony) by one chunk.
  void ProcessEnvelopes(Group* groups, float damping, const uint8_t* flags, float* values);
  // The oscillators of every chord note of the groups, each writing into its row of `rows`.
  void PlanVoices(const Group* groups, const PerformanceState& state, const Patch& patch, const float* envelopes,
                  float (*rows)[kMaxChunkSize], OscillatorPlan& plan);
  // Notes the oscillators that run in this chunk (OscillatorPlan::running). Those that ran before
  // and no longer do (risen past the top of their band, or left out of a smaller chord) are let
  // go: their gains go to 0, so that they come back fading in from silence rather than from the
  // level they had when they stopped, and the part can rest while they stand.
  void LetGoStoppedOscillators(uint64_t running);
  // Runs the oscillators of every chord note of the sounding groups and adds them into out and aux.
  // Resting, the oscillators only step (every gain is 0) and nothing is added.
  void RenderVoices(const PerformanceState& state, const Patch& patch, const float* envelopes, float* out, float* aux,
                    size_t n, bool rest);
  void ProcessFormantFilter(float vowel, float shift, float resonance, float* out, float* aux, size_t n);
  // Whether the chunk may rest with every bit kept: its input is +0, every envelope of this chunk
  // and every oscillator gain is 0 (the oscillators then add only zeros), and the formant filters,
  // where they are the effect, hold exact zeros.
  bool MayRest(const float* in, const float* envelopes, size_t n) const;
  // Whether the chorus or the ensemble rests through this chunk of n frames: the part rests (it
  // feeds them +0) and has fed them +0 for as long as their lines are, so that every word holds a
  // zero.
  bool LineEffectRests(bool part_rests, size_t n);

  Voice voices_[kNumVoices] = {};
  Group groups_[kMaxPolyphony] = {};
  StateVariableFilter formant_filter_[3];
  Ensemble ensemble_;
  Reverb reverb_;
  Chorus chorus_;
  PeakLimiter limiter_;
  BK::RestGate line_effect_gate_;
  int32_t active_group_ = 0;
  int32_t polyphony_ = 1;
  int32_t acquisition_delay_ = 0;
  int32_t effect_ = kEnsemble;
  NoteSmoother note_smoother_;
  uint8_t clear_memory_ = 0;
  // The oscillators that ran in the last chunk, as OscillatorPlan::running; every other one has
  // gains of 0.
  uint64_t running_oscillators_ = 0;
  // Values that follow their inputs alone, kept with the inputs they came from: the frequency
  // ratio of each voice's note and the envelope rates of a damping.
  float voice_notes_[kNumVoices] = {};
  float voice_ratios_[kNumVoices] = {};
  float envelope_damping_ = 0.0f;
  float attack_rate_ = 0.0f;
  float decay_rate_ = 0.0f;
};

}  // namespace reso
