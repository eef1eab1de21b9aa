#include "engine/reso/part.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/rest_gate.h"
#include "engine/reso/tables.h"

namespace reso {

namespace {

constexpr float kSampleRate = 48000.0f;               // the engine's fixed internal rate
constexpr float kA4Frequency = 440.0f / kSampleRate;  // MIDI note 69, cycles per sample

// Pole of the excitation DC blockers: a corner of about 1.6 Hz.
constexpr float kDcBlockerPole = 1.0f - 10.0f / kSampleRate;

// Cutoff of the excitation filter of every voice but the active one: almost closed, so that only
// the active voice is excited while the others ring out.
constexpr float kInactiveCutoff = 10.0f / kSampleRate;
constexpr float kMaxCutoff = 0.499f;

// Recurrence coefficients (2 cos w) of the strings' vibrato oscillators, stepped once per chunk:
// slow, unrelated rates of at most about 0.5 Hz; the last one stands still.
constexpr float kVibratoCoefficients[Part::kNumStrings] = {
    1.99999785f, 1.99999869f, 1.99999905f, 1.99999952f, 1.99999964f, 1.99999976f, 1.99999976f, 2.0f,
};

// Detuning of the sympathetic strings' doubled copies, in semitones.
constexpr float kDetunings[4] = {0.013f, 0.011f, 0.007f, 0.017f};

// A fifth in semitones (12 log2(3/2)).
constexpr float kFifth = 7.01955f;

// S-curve of 0..1 that stays near 0 and 1 and switches steeply at 0.5: the sympathetic strings'
// intervals settle on the anchors and move quickly between them.
float Squash(float t) {
  const bool upper = t >= 0.5f;
  float x = upper ? 2.0f - 2.0f * t : 2.0f * t;
  x *= x;  // ^2
  x *= x;  // ^4
  x *= x;  // ^8
  x *= x;  // ^16
  return upper ? 1.0f - 0.5f * x : 0.5f * x;
}

// Pick-up point of a sympathetic string driven by its voice's first string: it drifts with the
// string's vibrato around the patch position, less so near the ends.
float DrivenStringPosition(const Patch& patch, float vibrato) {
  return patch.position + vibrato * 0.9f * (0.5f - std::fabs(0.5f - patch.position));
}

}  // namespace

const float Part::model_gains_[8] = {1.4f, 1.0f, 1.4f, 0.7f, 1.0f, 1.4f, 0.0f, 0.0f};

void Part::Init(uint16_t* reverb_buffer) {
  dirty_ = 1;
  model_ = kModal;
  active_voice_ = 0;
  ping_step_ = 0;
  polyphony_ = 1;
  for (int v = 0; v < kMaxPolyphony; ++v) {
    note_[v] = 0.0f;
    excitation_filter_[v].Reset();
    excitation_dc_blocker_[v].Init(kDcBlockerPole);
    plucker_[v].Init();
  }
  strings_side_by_side_ = false;
  reverb_.Init(reverb_buffer);
  limiter_.Init();
  note_smoother_.Init(0.05f);  // 10 ms
}

void Part::set_model(int32_t model) {
  model = std::clamp(model, 0, kNumModels - 1);
  if (model != model_) {
    model_ = model;
    dirty_ = 1;
  }
}

void Part::set_polyphony(int32_t polyphony) {
  polyphony = std::clamp(polyphony, 1, kMaxPolyphony);
  for (int32_t v = polyphony_; v < polyphony; ++v) note_[v] = note_[0] + 0.05f * static_cast<float>(v);
  // The voices that stop running let go of their excitation chains, which would otherwise stand
  // still and feed what they held into the voice when the polyphony comes back up. (Resonators,
  // FM voices, strings and pluckers are set up anew at the next chunk.)
  for (int32_t v = polyphony; v < polyphony_; ++v) {
    excitation_filter_[v].set_state(0.0f, 0.0f);
    excitation_dc_blocker_[v].Reset();
  }
  polyphony_ = polyphony;
  dirty_ = 1;
}

void Part::ConfigureResonators() {
  if (!dirty_) return;
  switch (model_) {
    case kSympatheticStrings:
    case kString:
    case kSympatheticStringsQuantized:
    case kStringAndReverb: {
      const bool dispersion = model_ == kString || model_ == kStringAndReverb;
      for (int i = 0; i < kNumStrings; ++i) {
        string_[i].Init(dispersion);
        string_vibrato_[i].InitCoefficient(kVibratoCoefficients[i]);
      }
      for (int v = 0; v < polyphony_; ++v) plucker_[v].Init();
      break;
    }
    case kModal: {
      // Modes shared out between the voices, an even number each, minus 4 for headroom:
      // 60, 28 and 12 modes for 1, 2 and 4 voices.
      const int32_t resolution = ((64 / polyphony_) & ~1) - 4;
      for (int v = 0; v < polyphony_; ++v) {
        resonator_[v].Init();
        resonator_[v].set_resolution(resolution);
      }
      break;
    }
    case kFM:
      for (int v = 0; v < polyphony_; ++v) fm_voice_[v].Init();
      break;
    default:
      break;
  }
  if (active_voice_ >= polyphony_) active_voice_ = 0;
  dirty_ = 0;
}

namespace {

// Runs kVoices excitation filters side by side over their buffers. Each filter is a serial chain
// of about 30 cycles per sample; interleaving independent chains lets them overlap.
template <int kVoices>
void LowPassSideBySide(StateVariableFilter* filters, float (*buffers)[Part::kMaxChunkSize], size_t n) {
  StateVariableFilter local[kVoices];
  for (int v = 0; v < kVoices; ++v) local[v] = filters[v];
  for (size_t i = 0; i < n; ++i) {
    for (int v = 0; v < kVoices; ++v) buffers[v][i] = local[v].ProcessLowPass(buffers[v][i]);
  }
  for (int v = 0; v < kVoices; ++v) {
    // What died away ends at exact zero (see Part::VoicesMayRest).
    float s1 = local[v].s1(), s2 = local[v].s2();
    BK::LetGoBelowFloor(s1, s2);
    local[v].set_state(s1, s2);
    filters[v] = local[v];
  }
}

}  // namespace

void Part::FilterExcitation(size_t n) {
  switch (polyphony_) {
    case 1:
      LowPassSideBySide<1>(excitation_filter_, resonator_input_, n);
      break;
    case 2:
      LowPassSideBySide<2>(excitation_filter_, resonator_input_, n);
      break;
    case 3:
      LowPassSideBySide<3>(excitation_filter_, resonator_input_, n);
      break;
    default:
      LowPassSideBySide<4>(excitation_filter_, resonator_input_, n);
      break;
  }
}

void Part::ComputeSympatheticStringsNotes(float tonic, float note, float parameter, float* destination,
                                          size_t count) const {
  count = std::min(count, static_cast<size_t>(kNumStrings));
  if (parameter >= 2.0f) {
    const int chord = std::clamp(static_cast<int>(std::min(parameter - 2.0f, 10.0f)), 0, 10);
    const float* row = chords[polyphony_ - 1][chord];
    for (size_t i = 0; i < count; ++i) destination[i] = row[i] + note;
    return;
  }
  if (!(parameter > 0.0f)) parameter = 0.0f;  // also NaN

  // Intervals the strings move between as the parameter rises: the tonic, then octaves, fifths
  // and the twelfth around the note.
  const float anchors[9] = {
      tonic,        note - 12.0f,          note - kFifth, note,         note + kFifth,
      note + 12.0f, note + 12.0f + kFifth, note + 24.0f,  note + 24.0f,
  };
  const size_t detuned = (count - 1) / 2;
  const size_t first = count - detuned;
  destination[0] = note;
  for (size_t i = 1; i < first; ++i) {
    const float x = parameter * 7.0f;
    parameter += 0.2f * (1.0f - parameter);  // each further string sits higher up the anchors
    const int j = std::clamp(static_cast<int>(x), 0, 7);
    const float t = Squash(std::clamp(x - static_cast<float>(j), 0.0f, 1.0f));
    destination[i] = anchors[j] + (anchors[j + 1] - anchors[j]) * t;
  }
  for (size_t i = 0; i < first; ++i) {
    if (i + first < count) destination[i + first] = destination[i] + kDetunings[i % 4];
  }
}

bool Part::Process(const PerformanceState& state, const Patch& patch, const float* in, float* out, float* aux,
                   size_t n, bool may_rest) {
  n = std::min(n, kMaxChunkSize);
  ConfigureResonators();

  const bool strum = state.strum != 0;
  const float note = note_smoother_.Process(state.note, strum);
  if (strum) {
    // The voice being left keeps ringing at the note it was playing; notes that arrive together
    // strum one after another, so it may have taken its note only one chunk ago.
    if (polyphony_ > 1 && (polyphony_ & 1)) {
      active_voice_ = kPingPattern[ping_step_];
      ping_step_ = (ping_step_ + 1) % 8;
    } else {
      active_voice_ = (active_voice_ + 1) % polyphony_;
    }
  }
  note_[active_voice_] = note;

  std::fill(out, out + n, 0.0f);
  std::fill(aux, aux + n, 0.0f);

  // Excitation of every voice: the input for the active voice, silence for the others, band-
  // limited by the voice's excitation filter (all filters run together, see FilterExcitation).
  const float brightness = patch.brightness;
  const float cutoff_shape = brightness * (2.0f - brightness);
  const bool strings = model_ != kModal && model_ != kFM;
  const size_t string_count = StringCount();
  float frequencies[kMaxPolyphony];
  float cutoffs[kMaxPolyphony];
  for (int v = 0; v < polyphony_; ++v) {
    const float voice_note = note_[v] + state.tonic + state.fm;
    const float frequency = dsp::SemitonesToRatio(voice_note - 69.0f) * kA4Frequency;

    // With the internal exciter the input is an impulse source and the filter follows the note
    // (four octaves either way of it with brightness); an external input gets a fixed band.
    float range, resonance;
    if (state.internal_exciter) {
      range = frequency * dsp::SemitonesToRatio((cutoff_shape - 0.5f) * 96.0f);
      resonance = 1.5f;
    } else {
      range = 0.4f * dsp::SemitonesToRatio((cutoff_shape - 1.0f) * 108.0f);
      resonance = 0.8f;
    }
    const float cutoff = std::min(v == active_voice_ ? range : kInactiveCutoff, kMaxCutoff);
    excitation_filter_[v].SetFrequencyAndResonance<FrequencyApproximation::kOneTerm>(cutoff, resonance);
    frequencies[v] = frequency;
    cutoffs[v] = cutoff;

    float* input = resonator_input_[v];
    if (v == active_voice_ && in != nullptr) {
      std::copy(in, in + n, input);
    } else {
      std::fill(input, input + kMaxChunkSize, 0.0f);  // whole buffer: a fixed-size fill is a few stores
    }
    if (v != active_voice_) continue;
    if (model_ == kModal && state.internal_exciter && state.strum) {
      // An impulse whose height makes up for the filter's narrow band at low cutoffs.
      input[0] += 0.25f * dsp::SemitonesToRatio(cutoff * cutoff * 24.0f) / cutoff;
    } else if (strings) {
      // Keeps the total energy put into the strings independent of their number.
      const float gain = 1.0f / std::sqrt(2.0f * static_cast<float>(string_count));
      for (size_t i = 0; i < n; ++i) input[i] *= gain;
    }
  }
  // The sympathetic-string models, and the one-string models whose strings all ran side by side
  // in the last chunk, filter their excitation as they render (RenderSympatheticVoices,
  // RenderOneStringVoices), in one loop with the rest of its chain.
  const bool one_string = model_ == kString || model_ == kStringAndReverb;
  const bool sympathetic = model_ == kSympatheticStrings || model_ == kSympatheticStringsQuantized;
  const bool low_pass_later = sympathetic || (one_string && strings_side_by_side_);
  if (model_ != kFM && !low_pass_later) FilterExcitation(n);

  // The modal and FM voices render together (the resonators' mode filters, the FM voices' sample
  // loops side by side), the strings side by side where they can, each voice into its buffers.
  const bool together = model_ == kModal || model_ == kFM;
  bool rest = false;
  if (together) {
    const float* inputs[kMaxPolyphony];
    float* outs[kMaxPolyphony];
    float* auxes[kMaxPolyphony];
    Resonator* resonators[kMaxPolyphony];
    FMVoice* fm_voices[kMaxPolyphony];
    for (int v = 0; v < polyphony_; ++v) {
      if (model_ == kModal) {
        RenderModalVoice(v, state, patch, frequencies[v], cutoffs[v], n);
      } else {
        RenderFMVoice(v, state, patch, frequencies[v], cutoffs[v], n);
      }
      resonators[v] = &resonator_[v];
      fm_voices[v] = &fm_voice_[v];
      inputs[v] = resonator_input_[v];
      outs[v] = voice_out_[v];
      auxes[v] = voice_aux_[v];
    }
    const size_t voices = static_cast<size_t>(polyphony_);
    rest = may_rest && !strum && VoicesMayRest(n);
    if (rest && model_ == kModal) {
      for (int v = 0; v < polyphony_; ++v) resonator_[v].Rest();
    } else if (rest) {
      FMVoice::Rest(fm_voices, voices, n);
    } else if (model_ == kModal) {
      Resonator::Process(resonators, voices, inputs, outs, auxes, n);
    } else {
      FMVoice::Process(fm_voices, voices, inputs, outs, auxes, n);
    }
  } else if (one_string) {
    RenderOneStringVoices(state, patch, frequencies, cutoffs, low_pass_later, n);
  } else {
    RenderSympatheticVoices(state, patch, frequencies, cutoffs, n);
  }

  for (int v = 0; v < polyphony_ && !rest; ++v) {
    const float* voice_out = voice_out_[v];
    const float* voice_aux = voice_aux_[v];

    if (polyphony_ == 1) {
      for (size_t i = 0; i < n; ++i) {
        out[i] += voice_out[i];
        aux[i] += voice_aux[i];
      }
    } else {
      // Even voices to the left, odd voices to the right.
      float* destination = (v & 1) ? aux : out;
      for (size_t i = 0; i < n; ++i) destination[i] += voice_out[i] - voice_aux[i];
    }
  }

  if (model_ == kStringAndReverb) {
    // Position crossfades the loop and pick-up signals: 0.5 is mono, 1 keeps them apart.
    const float p = patch.position;
    for (size_t i = 0; i < n; ++i) {
      const float l = out[i];
      const float r = aux[i];
      out[i] = p * l + (1.0f - p) * r;
      aux[i] = p * r + (1.0f - p) * l;
    }
    reverb_.set_amount(0.1f + 0.5f * patch.damping);
    reverb_.set_diffusion(0.625f);
    reverb_.set_time(0.35f + 0.63f * patch.damping);
    reverb_.set_input_gain(0.2f);
    reverb_.set_lp(0.3f + 0.6f * patch.brightness);
    reverb_.Process(out, aux, n);
    for (size_t i = 0; i < n; ++i) aux[i] = -aux[i];
  }

  limiter_.Process(out, aux, static_cast<int>(n), model_gains_[model_]);
  return rest;
}

bool Part::VoicesMayRest(size_t n) const {
  for (int v = 0; v < polyphony_; ++v) {
    const bool may_rest = model_ == kModal ? resonator_[v].MayRest() : fm_voice_[v].MayRest();
    if (!may_rest || !BK::IsZero(resonator_input_[v], n)) return false;
  }
  return true;
}

void Part::RenderModalVoice(int voice, const PerformanceState& /*state*/, const Patch& patch, float frequency,
                            float /*filter_cutoff*/, size_t /*n*/) {
  // The strike impulse and the excitation filter have been applied in Process.
  Resonator& resonator = resonator_[voice];
  resonator.set_frequency(frequency);
  resonator.set_structure(patch.structure);
  resonator.set_brightness(patch.brightness * patch.brightness);
  resonator.set_position(patch.position);
  resonator.set_damping(patch.damping);
}

void Part::RenderFMVoice(int voice, const PerformanceState& state, const Patch& patch, float frequency,
                         float /*filter_cutoff*/, size_t /*n*/) {
  FMVoice& fm_voice = fm_voice_[voice];
  if (state.internal_exciter && state.strum && voice == active_voice_) fm_voice.TriggerInternalEnvelope();
  fm_voice.set_frequency(frequency);
  fm_voice.set_ratio(patch.structure);
  fm_voice.set_brightness(patch.brightness);
  fm_voice.set_damping(patch.damping);
  fm_voice.set_feedback_amount(patch.position);
}

void Part::ComputeSympatheticFrequencies(int voice, const PerformanceState& state, const Patch& patch,
                                         float* frequencies) {
  const size_t count = StringCount();
  const float parameter = model_ == kSympatheticStrings ? patch.structure : static_cast<float>(state.chord + 2);
  // The frequencies follow from these alone: while they hold (bit for bit), the last ones stand.
  const SympatheticInputs inputs = {state.tonic + state.fm, state.tonic + note_[voice] + state.fm, parameter,
                                    static_cast<float>(count), static_cast<float>(polyphony_)};
  SympatheticFrequencies& last = sympathetic_frequencies_[voice];
  if (!last.valid || std::memcmp(&last.inputs, &inputs, sizeof(inputs)) != 0) {
    float notes[kNumStrings];
    ComputeSympatheticStringsNotes(inputs.tonic, inputs.note, parameter, notes, count);
    for (size_t k = 0; k < count; ++k) last.frequencies[k] = dsp::SemitonesToRatio(notes[k] - 69.0f) * kA4Frequency;
    last.inputs = inputs;
    last.valid = true;
  }
  std::copy(last.frequencies, last.frequencies + count, frequencies);
}

const float* Part::ConfigureString(int voice, size_t k, const PerformanceState& state, const Patch& patch,
                                   float frequency) {
  const size_t count = StringCount();
  const int i = voice + static_cast<int>(k) * polyphony_;
  // Structure below 0.24 bends the string towards a curved bridge (negative dispersion), above
  // 0.26 stiffens it; around 0.25 it is an ideal string.
  const float structure = patch.structure;
  float dispersion = 0.0f;
  if (structure < 0.24f) {
    dispersion = (structure - 0.24f) * 4.166f;
  } else if (structure > 0.26f) {
    dispersion = (structure - 0.26f) * 1.35135f;
  }

  float brightness = patch.brightness;
  float damping = patch.damping;
  float position = patch.position;
  float glide = 1.0f;
  const float* input = resonator_input_[voice];
  const float vibrato = string_vibrato_[i].Next();
  if (model_ == kStringAndReverb) damping *= 2.0f - damping;
  if (k > 0 && state.internal_exciter) {
    // The sympathetic strings are driven by the first string, not by the exciter: they are
    // brighter, ring longer, have their pick-up drifting slowly, and glide to their pitches.
    brightness *= 2.0f - brightness;
    brightness *= 2.0f - brightness;
    damping = 0.7f + 0.27f * patch.damping;
    position = DrivenStringPosition(patch, vibrato);
    glide = dsp::SemitonesToRatio((brightness - 1.0f) * 36.0f);
    input = sympathetic_input_[voice];
  }
  String& string = string_[i];
  string.set_dispersion(dispersion);
  string.set_frequency(string.frequency() + glide * (frequency - string.frequency()));
  string.set_brightness(brightness);
  string.set_position(position);
  string.set_damping(damping + static_cast<float>(k) / static_cast<float>(count) * (0.95f - damping));
  return input;
}

namespace {

// Runs the prepared plans side by side and the others through Process, each after the plans
// before it (plans may add into the same buffers).
void RunPlainStringsInOrder(const String::PlainPlan* plans, const bool* prepared, size_t count, size_t n) {
  size_t first = 0;
  for (size_t p = 0; p < count; ++p) {
    if (prepared[p]) continue;
    String::RunPlain(plans + first, p - first, n);
    plans[p].string->Process(plans[p].in, plans[p].out, plans[p].aux, n);
    first = p + 1;
  }
  String::RunPlain(plans + first, count - first, n);
}

}  // namespace

// The sympathetic-string models: every voice's strings into voice_out_ and voice_aux_. A voice's
// first string drives its others, so the first strings of all voices run side by side, then all
// the driven ones; within a voice they add into its buffers in string order, as one after another.
void Part::RenderSympatheticVoices(const PerformanceState& state, const Patch& patch, const float* frequencies,
                                   const float* cutoffs, size_t n) {
  // The excitation (scaled in Process): the pluckers draw their bursts in voice order, then every
  // voice's excitation low-pass, burst and DC blocker run side by side.
  const bool pluck = state.internal_exciter != 0;
  float string_frequencies[kMaxPolyphony][kNumStrings];
  float noises[kMaxPolyphony][kMaxChunkSize];
  const float* voice_noises[kMaxPolyphony] = {};
  const bool every_voice[kMaxPolyphony] = {true, true, true, true};
  for (int v = 0; v < polyphony_; ++v) {
    ComputeSympatheticFrequencies(v, state, patch, string_frequencies[v]);
    if (pluck) {
      if (v == active_voice_ && state.strum) plucker_[v].Trigger(frequencies[v], 8.0f * cutoffs[v], patch.position);
      if (plucker_[v].DrawBurst(noises[v], n)) voice_noises[v] = noises[v];
    }
    std::fill(voice_out_[v], voice_out_[v] + kMaxChunkSize, 0.0f);
    std::fill(voice_aux_[v], voice_aux_[v] + kMaxChunkSize, 0.0f);
  }
  ExciteStringVoicesSideBySide(every_voice, true, pluck, voice_noises, n);
  // Every string prepared for running side by side; a string that cannot be runs through Process.
  const size_t count = StringCount();
  String::PlainPlan drivers[kMaxPolyphony];
  String::PlainPlan driven[kNumStrings];
  bool driver_prepared[kMaxPolyphony];
  bool driven_prepared[kNumStrings];
  size_t driven_count = 0;
  auto prepare = [&](int voice, size_t k, String::PlainPlan& plan) {
    String& string = string_[voice + static_cast<int>(k) * polyphony_];
    plan.string = &string;
    plan.in = ConfigureString(voice, k, state, patch, string_frequencies[voice][k]);
    plan.out = voice_out_[voice];
    plan.aux = voice_aux_[voice];
    return string.PreparePlain(n, plan);
  };
  for (int v = 0; v < polyphony_; ++v) driver_prepared[v] = prepare(v, 0, drivers[v]);
  for (int v = 0; v < polyphony_; ++v) {
    for (size_t k = 1; k < count; ++k, ++driven_count)
      driven_prepared[driven_count] = prepare(v, k, driven[driven_count]);
  }

  const size_t voices = static_cast<size_t>(polyphony_);
  RunPlainStringsInOrder(drivers, driver_prepared, voices, n);
  const float gain = 0.2f / static_cast<float>(count);
  for (size_t v = 0; v < voices; ++v) {
    for (size_t s = 0; s < n; ++s) sympathetic_input_[v][s] = (voice_out_[v][s] - voice_aux_[v][s]) * gain;
  }
  RunPlainStringsInOrder(driven, driven_prepared, driven_count, n);
}

// The one-string models with polyphony: every voice's string, in voice order as one voice after
// another would take them (pluckers and strings share the random source), into voice_out_ and
// voice_aux_.
// Pluckers draw their bursts and strings on the curved-bridge loop are prepared in that order;
// the prepared voices' excitation chains and then their strings run side by side.
void Part::RenderOneStringVoices(const PerformanceState& state, const Patch& patch, const float* frequencies,
                                 const float* cutoffs, bool low_pass, size_t n) {
  const bool pluck = state.internal_exciter != 0;
  String::CurvedBridgePlan plans[kMaxPolyphony];
  size_t prepared = 0;
  float noises[kMaxPolyphony][kMaxChunkSize];
  bool bursts[kMaxPolyphony] = {};
  bool side_by_side[kMaxPolyphony] = {};
  for (int v = 0; v < polyphony_; ++v) {
    if (pluck) {
      if (v == active_voice_ && state.strum) plucker_[v].Trigger(frequencies[v], 8.0f * cutoffs[v], patch.position);
      bursts[v] = plucker_[v].DrawBurst(noises[v], n);
    }
    const float* input = ConfigureString(v, 0, state, patch, frequencies[v]);
    std::fill(voice_out_[v], voice_out_[v] + kMaxChunkSize, 0.0f);
    std::fill(voice_aux_[v], voice_aux_[v] + kMaxChunkSize, 0.0f);
    String::CurvedBridgePlan& plan = plans[prepared];
    if (string_[v].PrepareCurvedBridge(n, plan)) {
      plan.in = input;
      plan.out = voice_out_[v];
      plan.aux = voice_aux_[v];
      ++prepared;
      side_by_side[v] = true;
    } else {
      // The string may draw from the shared source as it runs: its input is needed now.
      ExciteStringVoice(v, low_pass, pluck, bursts[v] ? noises[v] : nullptr, n);
      string_[v].Process(input, voice_out_[v], voice_aux_[v], n);
    }
  }
  const float* voice_noises[kMaxPolyphony] = {};
  for (int v = 0; v < polyphony_; ++v) voice_noises[v] = bursts[v] ? noises[v] : nullptr;
  ExciteStringVoicesSideBySide(side_by_side, low_pass, pluck, voice_noises, n);
  String::RunCurvedBridges(plans, prepared, n);
  strings_side_by_side_ = prepared == static_cast<size_t>(polyphony_);
}

void Part::ExciteStringVoice(int voice, bool low_pass, bool pluck, const float* noise, size_t n) {
  float* input = resonator_input_[voice];
  if (low_pass) excitation_filter_[voice].ProcessLowPass(input, input, static_cast<int>(n));
  if (pluck) {
    if (noise != nullptr) {
      plucker_[voice].Shape(noise, noise_burst_buffer_, n);
    } else {
      std::fill(noise_burst_buffer_, noise_burst_buffer_ + n, 0.0f);
    }
    for (size_t i = 0; i < n; ++i) input[i] += noise_burst_buffer_[i];
  }
  excitation_dc_blocker_[voice].Process(input, static_cast<int>(n));
}

namespace {

// What the excitation chains add between the low-pass and the DC blocker: nothing (no plucker), the
// pluckers' bursts (on every lane, or on some, the others skipping their silent combs), or the
// bursts of pluckers that have all died away, which are exact zeros (+0, whose addition still turns
// a -0 into +0).
enum class Bursts { kNone, kEveryLane, kSomeLanes, kSilent };

// The excitation chains of four voices on lanes, each lane with the bits of Part::ExciteStringVoice:
// the excitation low-pass (kLowPass), the plucker's burst added (kBursts), the DC blocker. The
// recurrences of all four voices overlap.
template <bool kLowPass, Bursts kBursts>
void ExciteOnLanes(float* const* buffers, const float* const* noises, Plucker::FourLanes* bursts, Float4 g, Float4 r,
                   Float4 h, Float4& s1, Float4& s2, Float4 pole, Float4& x1, Float4& y1, size_t n) {
  auto step = [&](Float4 e, Float4 noise) __attribute__((always_inline)) {
    if constexpr (kLowPass) {
      Float4 bp;
      StateVariableFilter::Step(Float4(e), g, r, h, s1, s2, bp, e);
    }
    if constexpr (kBursts == Bursts::kEveryLane) e += bursts->template Next<false>(noise);
    if constexpr (kBursts == Bursts::kSomeLanes) e += bursts->template Next<true>(noise);
    if constexpr (kBursts == Bursts::kSilent) e += Broadcast(0.0f);
    const Float4 y = e - x1 + pole * y1;
    x1 = e;
    y1 = y;
    return y;
  };
  // Four samples of the four buffers at a time, turned into four samples of lanes and back.
  auto load = [](const float* const* rows, size_t i, Float4* columns) __attribute__((always_inline)) {
    for (size_t l = 0; l < 4; ++l) std::memcpy(&columns[l], rows[l] + i, sizeof(Float4));
    Transpose(columns[0], columns[1], columns[2], columns[3]);
  };
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Float4 x[4], noise[4] = {};
    load(buffers, i, x);
    if constexpr (kBursts == Bursts::kEveryLane || kBursts == Bursts::kSomeLanes) load(noises, i, noise);
    for (size_t k = 0; k < 4; ++k) x[k] = step(x[k], noise[k]);
    Transpose(x[0], x[1], x[2], x[3]);
    for (size_t l = 0; l < 4; ++l) std::memcpy(buffers[l] + i, &x[l], sizeof(Float4));
  }
  for (; i < n; ++i) {
    const Float4 y = step(Float4{buffers[0][i], buffers[1][i], buffers[2][i], buffers[3][i]},
                          Float4{noises[0][i], noises[1][i], noises[2][i], noises[3][i]});
    for (size_t l = 0; l < 4; ++l) buffers[l][i] = y[l];
  }
}

}  // namespace

void Part::ExciteStringVoicesSideBySide(const bool* voices, bool low_pass, bool pluck, const float* const* noises,
                                        size_t n) {
  // Lanes without a voice run zeros through filters at rest into a scratch buffer.
  float scratch[4][kMaxChunkSize] = {};
  static constexpr float kSilence[kMaxChunkSize] = {};
  float* buffers[4];
  const float* lane_noises[4];
  Plucker* pluckers[4] = {};
  Float4 g = Broadcast(1.0f), r = Broadcast(1.0f), h = Broadcast(1.0f), pole = Broadcast(1.0f);
  Float4 s1 = Broadcast(0.0f), s2 = Broadcast(0.0f), x1 = Broadcast(0.0f), y1 = Broadcast(0.0f);
  bool any = false;
  bool sounding = false;  // a plucker's burst has not died away
  for (int l = 0; l < 4; ++l) {
    buffers[l] = scratch[l];
    lane_noises[l] = kSilence;
    if (l >= polyphony_ || !voices[l]) continue;
    any = true;
    buffers[l] = resonator_input_[l];
    if (noises[l] != nullptr) {
      lane_noises[l] = noises[l];
      pluckers[l] = &plucker_[l];
      sounding = true;
    }
    const StateVariableFilter& filter = excitation_filter_[l];
    g[l] = filter.g();
    r[l] = filter.r();
    h[l] = filter.h();
    s1[l] = filter.s1();
    s2[l] = filter.s2();
    const DcBlockFilter& blocker = excitation_dc_blocker_[l];
    pole[l] = blocker.pole();
    x1[l] = blocker.x1();
    y1[l] = blocker.y1();
  }
  if (!any) return;
  auto excite = [&]<Bursts kBursts>(Plucker::FourLanes* bursts) {
    if (low_pass) {
      ExciteOnLanes<true, kBursts>(buffers, lane_noises, bursts, g, r, h, s1, s2, pole, x1, y1, n);
    } else {
      ExciteOnLanes<false, kBursts>(buffers, lane_noises, bursts, g, r, h, s1, s2, pole, x1, y1, n);
    }
  };
  if (pluck && sounding) {
    Plucker::FourLanes bursts(pluckers);
    if (bursts.EveryLane()) {
      excite.template operator()<Bursts::kEveryLane>(&bursts);
    } else {
      excite.template operator()<Bursts::kSomeLanes>(&bursts);
    }
    bursts.Commit();
  } else if (pluck) {
    excite.template operator()<Bursts::kSilent>(nullptr);
  } else {
    excite.template operator()<Bursts::kNone>(nullptr);
  }
  for (int l = 0; l < 4; ++l) {
    if (buffers[l] != resonator_input_[l]) continue;
    if (low_pass) excitation_filter_[l].set_state(s1[l], s2[l]);
    excitation_dc_blocker_[l].set_state(x1[l], y1[l]);
  }
}

}  // namespace reso
