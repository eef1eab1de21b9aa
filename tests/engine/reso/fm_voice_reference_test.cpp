// The FM voice's optimised loop against a plain per-sample reference of the same voice.
//
// The engine keeps the state in locals, folds the powers of two of the phase conversions into the
// values it converts and leaves out the feedback paths that a chunk does not use; the reference
// below does none of that. Each sample follows the voice step by step, with the same float
// operations, so the two must agree bit for bit over a table of settings that reaches every branch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/reso/chamberlin_filter.h"
#include "engine/reso/fm_voice.h"
#include "engine/reso/parameter_ramp.h"
#include "engine/reso/tables.h"
#include "tests/support/bit_compare.h"
#include "tests/support/voice_group.h"

namespace reso {
namespace {

// Restates FMVoice sample by sample. Each call computes constants from the public settings, then
// ramps carrier, modulator, brightness and feedback from the previous call's values. Per sample, a
// three-band level follower drives two envelopes and a slewed modulation index, and two
// table-lookup sine operators run with feedback. The private fields carry all the state from one
// call to the next.
class ReferenceFMVoice {
 public:
  float frequency = 220.0f / 48000.0f;
  float ratio = 0.5f;
  float brightness = 0.5f;
  float damping = 0.5f;
  float feedback_amount = 0.0f;

  // The cascade splits the input at 160 Hz and 1600 Hz, both with resonance 0.5.
  ReferenceFMVoice() {
    low_split_.SetFrequencyAndResonance(160.0f / 48000.0f, 0.5f);
    high_split_.SetFrequencyAndResonance(1600.0f / 48000.0f, 0.5f);
  }

  // A strum sets both envelopes to 1; the voice's TriggerInternalEnvelope must have the same
  // effect for the strum cases to match.
  void Trigger() { amplitude_envelope_ = brightness_envelope_ = 1.0f; }

  void Process(const float* in, float* out, float* aux, size_t n) {
    // A zero-length chunk returns before any ramp is built. The previous values therefore stay as
    // they were, and the next chunk ramps from them.
    if (n == 0) return;
    // Damping 0.9 or below gives 1; damping 0.95 gives 0.5; damping 1 gives 0, where the envelopes
    // no longer shape the index or gain.
    const float envelope_amount = std::min(1.0f, 10.0f * (1.0f - damping));
    // Both decay times grow with damping, and the amplitude decay's 96 semitones widen its range
    // more than brightness's 84.
    const float amplitude_decay = Decay(0.1f * dsp::SemitonesToRatio(96.0f * damping) * 48000.0f);
    const float brightness_decay = Decay(0.1f * dsp::SemitonesToRatio(84.0f * damping) * 48000.0f);
    // Negative ratios clamp to 0, and ratios of 1 and above take the quantizer table's last entry
    // directly.
    const float r = ratio > 0.0f ? ratio : 0.0f;
    const float interval =
        r >= 1.0f ? lut_fm_frequency_quantizer.back() : dsp::Interpolate(lut_fm_frequency_quantizer, r, 128.0f);
    // The modulator is capped at half a cycle per sample however high the carrier goes.
    const float modulator_frequency = std::min(frequency * dsp::SemitonesToRatio(interval), 0.5f);
    // Amount 0..1 maps to feedback -1..1. Below 0, q = 0.5 f^2 bends the modulator frequency
    // (amount 0.45 gives f = -0.1, q = 0.005). Above 0, phase feedback is used instead.
    const float feedback = 2.0f * (feedback_amount - 0.5f);
    const float q = feedback < 0.0f ? 0.5f * feedback * feedback : 0.0f;
    const int count = static_cast<int>(n);
    // Each ramp steps from the stored previous value to the new one over count samples and leaves
    // the new value stored for the next call.
    ParameterRamp carrier_ramp(previous_carrier_frequency_, frequency, count);
    ParameterRamp modulator_ramp(previous_modulator_frequency_, modulator_frequency, count);
    ParameterRamp brightness_ramp(previous_brightness_, brightness, count);
    ParameterRamp feedback_ramp(previous_feedback_, feedback, count);

    for (size_t i = 0; i < n; ++i) {
      // Follower.
      const float x = in[i];
      const float high = high_split_.Process(x);
      // The 1600 Hz filter's low-pass feeds the 160 Hz filter. The bands are the slow filter's
      // low-pass, its Process result and the fast filter's Process result.
      const float mid = low_split_.Process(high_split_.lp());
      const float bands[3] = {low_split_.lp(), mid, high};
      for (int b = 0; b < 3; ++b) {
        const float level = std::fabs(bands[b]);
        // Each band has an asymmetric one-pole follower, with faster attack and decay constants
        // for higher bands.
        levels_[b] += (level > levels_[b] ? kAttack[b] : kDecay[b]) * (level - levels_[b]);
      }
      const float sum = levels_[0] + levels_[1] + levels_[2];
      // Mid counts half and high fully against the total. The 0.001 keeps silence from dividing by
      // zero, and in that case balance is 0.
      const float balance = (0.5f * levels_[1] + levels_[2]) / (sum + 0.001f);
      centroid_ += (balance > centroid_ ? 0.05f : 0.001f) * (balance - centroid_);

      // Envelopes.
      const float brightness_target = centroid_ * 2.0f * sum * (2.0f - sum);
      amplitude_envelope_ += (sum > amplitude_envelope_ ? 0.05f : amplitude_decay) * (sum - amplitude_envelope_);
      brightness_envelope_ += (brightness_target > brightness_envelope_ ? 0.01f : brightness_decay) *
                              (brightness_target - brightness_envelope_);

      // Modulation index.
      const float b = brightness_ramp.Next();
      const float w = b * b;
      // For w = 0.25 the range is 0 to 0.5; for w = 0.81 it is 0.62 to 1.
      const float fm_min = w < 0.5f ? 0.0f : 2.0f * w - 1.0f;
      const float fm_max = w < 0.5f ? 2.0f * w : 1.0f;
      const float fm_target =
          std::max(2.0f * (fm_min + fm_max * (0.5f + envelope_amount * (brightness_envelope_ - 0.5f))), 0.0f);
      const float slew = 0.005f + 0.015f * fm_max;
      // The index moves at most 0.005 to 0.02 per sample, faster for brighter settings.
      fm_amount_ += std::clamp(fm_target - fm_amount_, -slew, slew);

      // Operators.
      modulator_phase_ += CyclesToPhase(modulator_ramp.Next() * (1.0f + previous_sample_ * q));
      const float r = feedback_ramp.Next();
      // This value is ramped, unlike q. Amount 0.8 gives r = 0.6 and a feedback of 0.25 * 0.36 =
      // 0.09.
      const float modulator_feedback = r > 0.0f ? 0.25f * r * r : 0.0f;
      const float modulator = Sine(modulator_phase_ + OffsetToPhase(modulator_feedback * previous_sample_));
      carrier_phase_ += CyclesToPhase(carrier_ramp.Next());
      const float carrier = Sine(carrier_phase_ + OffsetToPhase(fm_amount_ * modulator));

      // The gain heads toward 1 + envelope_amount * (envelope - 1), faster as the modulation index
      // grows.
      gain_ += (0.005f + 0.045f * fm_amount_) * (1.0f + envelope_amount * (amplitude_envelope_ - 1.0f) - gain_);
      out[i] = (carrier + 0.5f * modulator) * gain_;
      aux[i] = 0.5f * modulator * gain_;
      // The smoothed carrier feeds both feedback paths on the next sample.
      previous_sample_ += 0.1f * (carrier - previous_sample_);
    }
  }

 private:
  static constexpr float kAttack[3] = {0.0033333f, 0.0105409f, 0.1290994f};
  static constexpr float kDecay[3] = {0.0007454f, 0.0033333f, 0.0105409f};

  static float Decay(float rt60) { return 1.0f - std::pow(0.001f, 1.0f / rt60); }

  // u32 of the value's 64-bit integer part; 0 beyond 9e18 and for NaN.
  static uint32_t CyclesToPhase(float cycles) {
    // One cycle is 2^32 phase units. The int64 cast then the uint32 cast wrap the value modulo
    // 2^32, so 1.25 cycles gives a quarter turn and -0.25 gives three quarters.
    const float scaled = cycles * 4294967296.0f;
    if (!(std::fabs(scaled) < 9.0e18f)) return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(scaled));
  }
  static uint32_t OffsetToPhase(float v) {
    // Adding 4 whole cycles keeps the value positive for v above -4, and those 4 cycles vanish
    // modulo 2^32 after the multiply by 8. For example, v = 0.25 gives 4.25 * 2^29 * 8 mod 2^32 =
    // 2^30, a quarter turn.
    const float scaled = (v + 4.0f) * 536870912.0f;
    if (!(std::fabs(scaled) < 9.0e18f)) return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(scaled)) * 8u;
  }
  static float Sine(uint32_t phase) {
    // The top 12 bits pick entry i, and the low 20 bits give the fraction toward entry i + 1.
    const uint32_t i = phase >> 20;
    const float t = static_cast<float>(phase & 0xFFFFFu) * (1.0f / 1048576.0f);
    return lut_sine[i] + (lut_sine[i + 1] - lut_sine[i]) * t;
  }

  // On the first call the ramps start from these values, so they must match the voice's state
  // after Init.
  float previous_carrier_frequency_ = 220.0f / 48000.0f;
  float previous_modulator_frequency_ = 220.0f / 48000.0f;
  float previous_brightness_ = 0.5f;
  float previous_feedback_ = 0.0f;
  float amplitude_envelope_ = 0.0f;
  float brightness_envelope_ = 0.0f;
  float gain_ = 0.0f;
  float fm_amount_ = 0.0f;
  uint32_t carrier_phase_ = 0;
  uint32_t modulator_phase_ = 0;
  float previous_sample_ = 0.0f;
  ChamberlinFilter low_split_;
  ChamberlinFilter high_split_;
  float levels_[3] = {};
  float centroid_ = 0.0f;
};

// hz is divided by 48000 to give cycles per sample; trigger strums both voices before the chunk.
struct Chunk {
  size_t n;
  float hz, ratio, brightness, damping, feedback;
  bool trigger = false;
};

enum class Input { kNoise, kSilence, kLoud, kBursts };

struct Case {
  std::string name;
  Input input;
  std::vector<Chunk> chunks;  // played in turn until kChunks have run
};

// Each parameterised case runs 300 chunks; the group test runs a third of that.
constexpr int kChunks = 300;

// Feedback amounts of 0.5, below 0.5 and above 0.5 reach the no-feedback, frequency-feedback and
// phase-feedback branches.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"no feedback", Input::kNoise, {{24, 220.0f, 0.234375f, 0.6f, 0.5f, 0.5f}}},
      {"frequency feedback", Input::kNoise, {{24, 440.0f, 0.5f, 0.6f, 0.75f, 0.45f}}},
      {"full frequency feedback", Input::kNoise, {{24, 110.0f, 0.75f, 0.9f, 0.3f, 0.0f}}},
      {"phase feedback", Input::kNoise, {{24, 330.0f, 0.46875f, 0.7f, 0.6f, 0.8f}}},
      {"full phase feedback", Input::kNoise, {{24, 55.0f, 0.1f, 1.0f, 0.2f, 1.0f}}},
      {"feedback ramps across the centre",
       Input::kNoise,
       {{24, 220.0f, 0.3f, 0.6f, 0.5f, 0.3f},
        {24, 220.0f, 0.3f, 0.6f, 0.5f, 0.7f},
        {24, 220.0f, 0.3f, 0.6f, 0.5f, 0.5f},
        {24, 220.0f, 0.3f, 0.6f, 0.5f, 0.52f}}},
      {"settings moving, odd chunks",
       Input::kNoise,
       {{5, 150.0f, 0.2f, 0.3f, 0.4f, 0.2f},
        {19, 190.0f, 0.6f, 0.8f, 0.7f, 0.9f},
        {1, 260.0f, 0.9f, 0.5f, 0.95f, 0.5f},
        {0, 260.0f, 0.9f, 0.5f, 0.95f, 0.4f},
        {24, 300.0f, 1.0f, 0.0f, 0.1f, 0.6f}}},
      {"long chunks",
       Input::kNoise,
       {{100, 523.0f, 0.7f, 0.65f, 0.55f, 0.35f}, {57, 523.0f, 0.7f, 0.65f, 0.55f, 0.65f}}},
      {"strums in silence",
       Input::kSilence,
       {{24, 220.0f, 0.55f, 0.6f, 0.75f, 0.45f, true},
        {24, 220.0f, 0.55f, 0.6f, 0.75f, 0.45f},
        {24, 220.0f, 0.55f, 0.6f, 0.75f, 0.45f},
        {24, 220.0f, 0.55f, 0.6f, 0.75f, 0.45f}}},
      {"drone", Input::kSilence, {{24, 220.0f, 0.46875f, 0.8f, 1.0f, 0.7f}}},
      {"loud input", Input::kLoud, {{24, 4000.0f, 1.0f, 1.0f, 0.6f, 1.0f}, {24, 4000.0f, 1.0f, 1.0f, 0.6f, 0.0f}}},
      {"bursts", Input::kBursts, {{24, 880.0f, 0.4f, 0.75f, 0.3f, 0.6f}}},
      // Carriers at and above half the rate wrap (beyond 1.5 cycles per sample, voices rendered
      // together leave their lanes for the block); the modulator is held at half the rate.
      {"high carriers",
       Input::kNoise,
       {{24, 9600.0f, 1.0f, 0.7f, 0.5f, 0.2f},
        {24, 30000.0f, 0.5f, 0.7f, 0.5f, 0.8f},
        {24, 60000.0f, 0.2f, 0.7f, 0.5f, 0.5f},
        {24, 100000.0f, 0.6f, 0.7f, 0.5f, 0.3f}}},
  };
  return cases;
}

float InputSample(Input input, int chunk, uint32_t& noise) {
  switch (input) {
    case Input::kNoise:
      return tolvane::test::NextNoise(noise);
    case Input::kSilence:
      return 0.0f;
    case Input::kLoud:
      return 48.0f * tolvane::test::NextNoise(noise);
    case Input::kBursts:
      // Noise plays for 4 chunks out of every 40. The noise state advances only when a sample is
      // drawn.
      return (chunk % 40 < 4) ? tolvane::test::NextNoise(noise) : 0.0f;
  }
  return 0.0f;
}

// The chunk's settings (and strum) to the voice and its reference.
void Apply(const Chunk& chunk, FMVoice& voice, ReferenceFMVoice& reference) {
  const float frequency = chunk.hz / 48000.0f;
  voice.set_frequency(frequency);
  voice.set_ratio(chunk.ratio);
  voice.set_brightness(chunk.brightness);
  voice.set_damping(chunk.damping);
  voice.set_feedback_amount(chunk.feedback);
  reference.frequency = frequency;
  reference.ratio = chunk.ratio;
  reference.brightness = chunk.brightness;
  reference.damping = chunk.damping;
  reference.feedback_amount = chunk.feedback;
  if (chunk.trigger) {
    voice.TriggerInternalEnvelope();
    reference.Trigger();
  }
}

class FMVoiceReference : public ::testing::TestWithParam<Case> {};

TEST_P(FMVoiceReference, OptimisedLoopMatchesThePerSampleVoiceBitForBit) {
  const Case& c = GetParam();
  FMVoice voice;
  voice.Init();
  ReferenceFMVoice reference;

  std::vector<float> input(128), out(128), aux(128), ref_out(128), ref_aux(128);
  uint32_t noise = 11;
  for (int k = 0; k < kChunks; ++k) {
    // The case's chunks repeat in turn, so "settings moving" also replays its zero-length chunk.
    const Chunk& chunk = c.chunks[static_cast<size_t>(k) % c.chunks.size()];
    Apply(chunk, voice, reference);

    // Only the chunk's n samples are filled; the 128-sample buffers hold the longest chunk, 100.
    for (size_t i = 0; i < chunk.n; ++i) input[i] = InputSample(c.input, k, noise);
    voice.Process(input.data(), out.data(), aux.data(), chunk.n);
    reference.Process(input.data(), ref_out.data(), ref_aux.data(), chunk.n);
    // ASSERT stops at the first differing chunk, since every later chunk would differ as well.
    ASSERT_TRUE(tolvane::test::SameSamples(out.data(), ref_out.data(), chunk.n)) << "out, chunk " << k;
    ASSERT_TRUE(tolvane::test::SameSamples(aux.data(), ref_aux.data(), chunk.n)) << "aux, chunk " << k;
  }
}

// Voices rendered together (their lanes side by side) against each voice's reference alone: voice
// v plays case (first + v) of the table, so that the voices of one call mix feedback kinds, moving
// settings, silence and carriers beyond the lanes' range.
TEST(FMVoiceReference, VoicesTogetherMatchEachVoiceAloneBitForBit) {
  const std::vector<Case>& cases = Cases();
  for (size_t count = 2; count <= FMVoice::kMaxVoices; ++count) {
    for (size_t first = 0; first < cases.size(); ++first) {
      SCOPED_TRACE(testing::Message() << count << " voices from case " << cases[first].name);
      tolvane::test::VoiceGroup<FMVoice> group(count, 128);
      std::vector<ReferenceFMVoice> references(count);
      std::vector<uint32_t> noise(count);
      for (size_t v = 0; v < count; ++v) {
        group.voice(v).Init();
        noise[v] = static_cast<uint32_t>(17 + v);
      }
      for (int k = 0; k < kChunks / 3; ++k) {
        // One chunk length for all voices, as the resonator part renders them.
        const size_t n = cases[first].chunks[static_cast<size_t>(k) % cases[first].chunks.size()].n;
        for (size_t v = 0; v < count; ++v) {
          const Case& c = cases[(first + v) % cases.size()];
          const Chunk& chunk = c.chunks[static_cast<size_t>(k) % c.chunks.size()];
          Apply(chunk, group.voice(v), references[v]);
          // Each voice keeps its own noise state, seeded 17 + v, so the voices get different
          // inputs.
          for (size_t i = 0; i < n; ++i) group.input(v)[i] = InputSample(c.input, k, noise[v]);
        }
        group.Process(n);
        for (size_t v = 0; v < count; ++v) {
          ASSERT_TRUE(group.Matches(v, references[v], n)) << "voice " << v << ", chunk " << k;
        }
      }
    }
  }
}

// Each case is named from its description through TestName.
INSTANTIATE_TEST_SUITE_P(Settings, FMVoiceReference, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return tolvane::test::TestName(info.param.name);
                         });

}  // namespace
}  // namespace reso
