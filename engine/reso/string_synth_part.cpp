#include "engine/reso/string_synth_part.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <iterator>
#include <limits>

#include "engine/base/rest_gate.h"
#include "engine/reso/float_lanes.h"
#include "engine/reso/tables.h"
#include "engine/base/clamp.h"

namespace reso {

namespace {

constexpr float kSampleRate = 48000.0f;               // the engine's fixed internal rate
constexpr float kA4Frequency = 440.0f / kSampleRate;  // MIDI note 69, cycles per sample
constexpr float kChunksPerSecond = 2000.0f;           // 24-frame chunks at 48000 Hz

// Oscillators at or above this frequency are not run (cycles per sample, 12 kHz at 48 kHz);
// from kFadeStart up their square fades out, as its harmonics would alias first.
constexpr float kMaxFrequency = 0.25f;
constexpr float kFadeStart = 0.17f;

// Chord notes outside the first octave and a half above the group's note are played softer.
constexpr float kOuterNoteAmplitude = 0.7f;

// Chunks between a strum and the moment the new group takes the smoothed note and the chord.
constexpr int32_t kAcquisitionDelay = 2;

// destination[i] += rows[0][i], then rows[1][i] and so on: each sample in a register while its
// rows are added, in their order.
void AddRows(const float* const* rows, int count, float* destination, size_t n) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Float4 x;
    __builtin_memcpy(&x, destination + i, sizeof(x));
    for (int r = 0; r < count; ++r) {
      Float4 y;
      __builtin_memcpy(&y, rows[r] + i, sizeof(y));
      x += y;
    }
    __builtin_memcpy(destination + i, &x, sizeof(x));
  }
  for (; i < n; ++i) {
    float x = destination[i];
    for (int r = 0; r < count; ++r) x += rows[r][i];
    destination[i] = x;
  }
}

}  // namespace

void StringSynthPart::Init(uint16_t* reverb_buffer) {
  for (Voice& voice : voices_) {
    for (StringSynthOscillator& oscillator : voice.oscillator) oscillator.Init();
  }
  for (Group& group : groups_) {
    group.tonic = 0.0f;
    group.envelope.Init();
    group.chord = 0;
    group.struck = 0;
  }
  for (StateVariableFilter& filter : formant_filter_) filter.Reset();
  limiter_.Init();
  active_group_ = 0;
  polyphony_ = 1;
  acquisition_delay_ = 0;
  effect_ = kEnsemble;
  clear_memory_ = 0;
  running_oscillators_ = 0;
  ForgetCachedValues();
  note_smoother_.Init(0.1f);  // 5 ms
  reverb_.Init(reverb_buffer);
  chorus_.Init(reverb_buffer);
  ensemble_.Init(reverb_buffer);
  line_effect_gate_.SetMemory(std::max(Chorus::kMemorySize, Ensemble::kMemorySize));
  line_effect_gate_.Clear();
}

void StringSynthPart::ForgetCachedValues() {
  // NaN equals nothing: the first chunk works every value out.
  const float none = std::numeric_limits<float>::quiet_NaN();
  std::fill(std::begin(voice_notes_), std::end(voice_notes_), none);
  envelope_damping_ = none;
}

void StringSynthPart::set_polyphony(int32_t polyphony) {
  polyphony = std::clamp(polyphony, 1, kMaxPolyphony);
  for (int32_t g = polyphony_; g < polyphony; ++g) {
    groups_[g].tonic = groups_[0].tonic + 0.01f * static_cast<float>(g);
  }
  // The groups that stop running are let go: their envelopes stand still until the polyphony comes
  // back up, and would then sound again from where they stopped. They come back as groups that
  // have never been struck, silent until their next strum. (Their oscillators are let go by
  // LetGoStoppedOscillators at the next chunk.)
  for (int32_t g = polyphony; g < polyphony_; ++g) {
    groups_[g].envelope.Init();
    groups_[g].struck = 0;
  }
  if (active_group_ >= polyphony) active_group_ = 0;
  polyphony_ = polyphony;
}

void StringSynthPart::set_effect(int32_t effect) {
  effect = std::clamp(effect, 0, kNumEffects - 1);
  if (effect % 3 != effect_ % 3) clear_memory_ = 1;
  if (effect != effect_) line_effect_gate_.Wake();  // the words of the other effect's lines
  effect_ = effect;
}

void StringSynthPart::ComputeRegistration(float gain, float brightness, float* amplitudes) {
  const float x = BK::Clamp01(brightness) * 9.999f;
  const int row = std::min(static_cast<int>(x), 9);
  const float fraction = x - static_cast<float>(row);
  float sum = 0.0f;
  for (int i = 0; i < 6; ++i) {
    const float a = registrations[row][i];
    const float b = registrations[row + 1][i];
    amplitudes[i] = a + (b - a) * fraction;
    sum += amplitudes[i];
  }
  for (int i = 0; i < 6; ++i) amplitudes[i] = amplitudes[i] * gain / sum;  // every row sums to at least 1
}

void StringSynthPart::ProcessEnvelopes(Group* groups, float damping, const uint8_t* flags, float* values) {
  // Attack 5 ms up to damping 0.5, then longer by up to 8 octaves; decay 0.18 s, longer by 7
  // octaves at damping 1. Above damping 0.98 the envelope is held up towards a sustain of 1.
  // The rates follow damping alone: worked out again only when it moves.
  if (!(damping == envelope_damping_)) {
    envelope_damping_ = damping;
    const float attack_semitones = damping < 0.5f ? 0.0f : 192.0f * (damping - 0.5f);
    const float attack_time = 0.005f * dsp::SemitonesToRatio(attack_semitones);
    const float decay_time = 0.18f * dsp::SemitonesToRatio(84.0f * damping);
    attack_rate_ = 1.0f / (attack_time * kChunksPerSecond);
    decay_rate_ = 1.0f / (decay_time * kChunksPerSecond);
  }
  const float attack_rate = attack_rate_;
  const float decay_rate = decay_rate_;
  const float hold = damping >= 0.98f ? std::min(55.0f * (damping - 0.98f), 1.0f) : 0.0f;
  for (int g = 0; g < polyphony_; ++g) {
    AttackDecayEnvelope& envelope = groups[g].envelope;
    envelope.set_rates(attack_rate, decay_rate);
    const float value = envelope.Process((flags[g] & kRisingEdge) != 0);
    // Only a group that has played holds: the others stay silent until their first note.
    values[g] = groups[g].struck ? value + (1.0f - value) * hold : value;
  }
}

void StringSynthPart::ProcessFormantFilter(float vowel, float shift, float resonance, float* out, float* aux,
                                           size_t n) {
  // Position morphs through the five vowels.
  const float v = BK::Clamp01(vowel) * 3.999f;
  const int index = static_cast<int>(v);
  const float t = v - static_cast<float>(index);
  // The three band-passes run side by side in the first three lanes; the fourth stays silent.
  Float4 g = Broadcast(0.0f), r = Broadcast(0.0f), h = Broadcast(1.0f);
  Float4 s1 = Broadcast(0.0f), s2 = Broadcast(0.0f);
  for (int k = 0; k < 3; ++k) {
    const float a = formants[index][k];
    const float b = formants[index + 1][k];
    const float frequency = (a + (b - a) * t) * shift / kSampleRate;
    StateVariableFilter& filter = formant_filter_[k];
    filter.SetFrequencyAndResonance<FrequencyApproximation::kOneTerm>(frequency, resonance);
    g[k] = filter.g();
    r[k] = filter.r();
    h[k] = filter.h();
    s1[k] = filter.s1();
    s2[k] = filter.s2();
  }
  // Share of each formant in the left and right outputs: the low formant leans right, the high
  // one left. Each output sums the formants from the low one up.
  const Float4 out_gains = {0.1f, 0.25f, 0.4f, 0.0f};
  const Float4 aux_gains = {0.4f, 0.25f, 0.1f, 0.0f};
  for (size_t i = 0; i < n; ++i) {
    Float4 band, low;
    StateVariableFilter::Step(Broadcast(out[i] + aux[i]), g, r, h, s1, s2, band, low);
    const Float4 o = out_gains * band;
    const Float4 a = aux_gains * band;
    out[i] = 0.0f + o[0] + o[1] + o[2];
    aux[i] = 0.0f + a[0] + a[1] + a[2];
  }
  for (int k = 0; k < 3; ++k) {
    // What died away ends at exact zero (see MayRest).
    float a = s1[k], b = s2[k];
    BK::LetGoBelowFloor(a, b);
    formant_filter_[k].set_state(a, b);
  }
}

bool StringSynthPart::MayRest(const float* in, const float* envelopes, size_t n) const {
  if (in != nullptr && !BK::IsPositiveZero(in, n)) return false;
  for (int g = 0; g < polyphony_; ++g) {
    if (envelopes[g] != 0.0f) return false;
  }
  for (const Voice& voice : voices_) {
    for (const StringSynthOscillator& oscillator : voice.oscillator) {
      if (oscillator.square_gain != 0.0f || oscillator.saw_gain != 0.0f) return false;
    }
  }
  if (effect_ == kFormant || effect_ == kFormant2) {
    for (const StateVariableFilter& filter : formant_filter_) {
      if (filter.s1() != 0.0f || filter.s2() != 0.0f) return false;
    }
  }
  return true;
}

bool StringSynthPart::LineEffectRests(bool part_rests, size_t n) {
  if (line_effect_gate_.Decide(part_rests)) return true;
  line_effect_gate_.Ran(part_rests, static_cast<int64_t>(n));
  return false;
}

void StringSynthPart::PlanVoices(const Group* groups, const PerformanceState& state, const Patch& patch,
                                 const float* envelopes, float (*rows)[kMaxChunkSize], OscillatorPlan& plan) {
  const int chord_size = std::min(12 / polyphony_, 8);
  for (int g = 0; g < polyphony_; ++g) {
    const Group& group = groups[g];
    // A silent group's gains are 0 whatever the registration (every table entry is at least 0).
    float registration[6] = {};
    if (envelopes[g] != 0.0f) ComputeRegistration(0.25f * envelopes[g], patch.brightness, registration);
    const float* offsets = string_synth_chords[polyphony_ - 1][group.chord];
    for (int j = 0; j < chord_size; ++j) {
      const float offset = offsets[j];
      const float amplitude = offset >= 0.0f && offset <= 17.0f ? 1.0f : kOuterNoteAmplitude;
      const float note_j = group.tonic + state.tonic + state.fm + offset;
      // A voice's pitch is worked out again only when its note moves.
      const int voice = g * chord_size + j;
      if (!(note_j == voice_notes_[voice])) {
        voice_notes_[voice] = note_j;
        voice_ratios_[voice] = dsp::SemitonesToRatio(note_j - 69.0f);
      }
      const float frequency = voice_ratios_[voice] * kA4Frequency;
      const bool to_out = ((g + j) & 1) != 0;

      float square_gains[3] = {registration[0], registration[2], registration[4]};
      float saw_gains[3] = {registration[1], registration[3], registration[5]};
      int oscillators = 3;
      if (polyphony_ > 1 && j < 2) {
        // The two lowest notes of a small chord leave out the top octave and give its share to
        // the middle one.
        square_gains[1] += square_gains[2];
        saw_gains[1] += saw_gains[2];
        oscillators = 2;
      }

      // The oscillators that run are always the first ones: the octaves above 0.25 cycles per
      // sample drop out, their phases frozen and their gains let go (LetGoStoppedOscillators).
      // Oscillator 1 glides to its new frequency over the chunk; the octaves jump.
      float oscillator_frequency = frequency;
      for (int k = 0; k < oscillators && oscillator_frequency < kMaxFrequency; ++k, oscillator_frequency *= 2.0f) {
        float square_gain = amplitude * square_gains[k];
        if (oscillator_frequency >= kFadeStart) square_gain *= 1.0f - 12.5f * (oscillator_frequency - kFadeStart);
        float* row = rows[voice * 3 + k];
        const StringSynthOscillatorLane lane = {
            &voices_[voice].oscillator[k], {oscillator_frequency, k == 0, square_gain, amplitude * saw_gains[k]}, row};
        plan.running |= uint64_t{1} << (3 * voice + k);
        if (k == 0) {
          plan.fundamentals[plan.num_fundamentals++] = lane;
        } else {
          plan.octaves[plan.num_octaves++] = lane;
        }
        if (to_out) {
          plan.out_rows[plan.num_out_rows++] = row;
        } else {
          plan.aux_rows[plan.num_aux_rows++] = row;
        }
      }
    }
  }
}

void StringSynthPart::LetGoStoppedOscillators(uint64_t running) {
  static_assert(kNumVoices * 3 <= 64, "one bit per oscillator");
  for (uint64_t stopped = running_oscillators_ & ~running; stopped != 0; stopped &= stopped - 1) {
    const int index = std::countr_zero(stopped);
    StringSynthOscillator& oscillator = voices_[index / 3].oscillator[index % 3];
    oscillator.square_gain = 0.0f;
    oscillator.saw_gain = 0.0f;
  }
  running_oscillators_ = running;
}

void StringSynthPart::RenderVoices(const PerformanceState& state, const Patch& patch, const float* envelopes,
                                   float* out, float* aux, size_t n, bool rest) {
  if (n == 0) return;
  // Every running oscillator gets a row of its own output; the rows are then added into their
  // destinations in the order of voices and, within a voice, of oscillators 1, 2, 3, which keeps
  // the sums of one oscillator after the other.
  alignas(16) float rows[kNumVoices * 3][kMaxChunkSize];
  OscillatorPlan plan;
  PlanVoices(groups_, state, patch, envelopes, rows, plan);
  LetGoStoppedOscillators(plan.running);
  if (rest) {
    // Every gain is 0: the rows would add zeros to the +0 of out and aux.
    RestStringSynthOscillators(plan.fundamentals, plan.num_fundamentals, true, n);
    RestStringSynthOscillators(plan.octaves, plan.num_octaves, false, n);
    return;
  }
  RenderStringSynthOscillators(plan.fundamentals, plan.num_fundamentals, true, n);
  RenderStringSynthOscillators(plan.octaves, plan.num_octaves, false, n);
  AddRows(plan.out_rows, plan.num_out_rows, out, n);
  AddRows(plan.aux_rows, plan.num_aux_rows, aux, n);
}

bool StringSynthPart::Process(const PerformanceState& state, const Patch& patch, const float* in, float* out,
                              float* aux, size_t n, bool may_rest) {
  n = std::min(n, kMaxChunkSize);

  uint8_t flags[kMaxPolyphony] = {0, 0, 0, 0};
  const bool strum = state.strum != 0;
  const float note = note_smoother_.Process(state.note, strum);
  if (strum) {
    // The group being left keeps sounding the chord it was playing. The new group starts on the
    // new note at once, so that a group left by the next strum of a block chord (one chunk
    // later, before its acquisition delay has run out) still plays its own note.
    flags[active_group_] = kFallingEdge;
    active_group_ = (active_group_ + 1) % polyphony_;
    flags[active_group_] = kRisingEdge;
    groups_[active_group_].tonic = note;
    groups_[active_group_].chord = std::clamp(state.chord, 0, 10);
    groups_[active_group_].struck = 1;
    acquisition_delay_ = kAcquisitionDelay;
  } else if (acquisition_delay_ > 0) {
    --acquisition_delay_;
  } else {
    groups_[active_group_].tonic = note;
    groups_[active_group_].chord = std::clamp(state.chord, 0, 10);
    flags[active_group_] |= kGate;
  }

  float envelopes[kMaxPolyphony];
  ProcessEnvelopes(groups_, patch.damping, flags, envelopes);

  if (in != nullptr) {
    std::copy(in, in + n, out);
    std::copy(in, in + n, aux);
  } else {
    std::fill(out, out + n, 0.0f);
    std::fill(aux, aux + n, 0.0f);
  }

  const bool rest = may_rest && !strum && MayRest(in, envelopes, n);
  RenderVoices(state, patch, envelopes, out, aux, n, rest);

  if (clear_memory_) {
    reverb_.ClearMemory();
    clear_memory_ = 0;
  }

  const float position = patch.position;
  switch (effect_) {
    case kFormant:
      // Resting, the filters hold zeros and are fed +0: they would write +0 and keep their zeros.
      if (!rest) ProcessFormantFilter(position, 1.0f, 25.0f, out, aux, n);
      break;
    case kFormant2:
      if (!rest) ProcessFormantFilter(position, 1.1f, 10.0f, out, aux, n);
      break;
    case kChorus:
      chorus_.set_amount(position);
      chorus_.set_depth(384.0f * (0.15f + 0.5f * position));
      if (LineEffectRests(rest, n)) {
        chorus_.Rest(n);
      } else {
        chorus_.Process(out, aux, n);
      }
      break;
    case kReverb:
    case kReverb2: {
      const bool second = effect_ == kReverb2;
      reverb_.set_amount(0.5f * position);
      reverb_.set_diffusion(0.625f);
      reverb_.set_time(second ? 0.3f + 0.6f * position : 0.5f + 0.49f * position);
      reverb_.set_input_gain(0.2f);
      reverb_.set_lp(second ? 0.6f : 0.3f);
      reverb_.Process(out, aux, n);
      break;
    }
    case kEnsemble:
    default:
      ensemble_.set_amount(position * (2.0f - position));
      ensemble_.set_depth(128.0f * (0.2f + 0.8f * position * position));
      if (LineEffectRests(rest, n)) {
        ensemble_.Rest(n);
      } else {
        ensemble_.Process(out, aux, n);
      }
      break;
  }

  for (size_t i = 0; i < n; ++i) aux[i] = -aux[i];
  limiter_.Process(out, aux, static_cast<int>(n), 1.0f);
  return rest;
}

}  // namespace reso
