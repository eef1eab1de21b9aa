// The modal resonator's vector lanes against a plain per-sample reference of the same mode bank.
//
// The engine computes four modes to a lane group, runs eight groups side by side over a block and
// sums the pick-up weighted outputs through transposes; the reference below takes one sample at a
// time and the modes one pair at a time, with the same float operations in the same order, so the
// two must agree bit for bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/reso/recursive_cosine.h"
#include "engine/reso/resonator.h"
#include "engine/reso/state_variable_filter.h"
#include "engine/reso/tables.h"
#include "tests/support/bit_compare.h"
#include "tests/support/vector_widths.h"
#include "tests/support/voice_group.h"

namespace reso {
namespace {

class ReferenceResonator {
 public:
  static constexpr int kMaxModes = 64;

  void Init() {
    for (auto& mode : modes_) mode.Reset();
    previous_position_ = 0.0f;
  }

  float frequency = 220.0f / 48000.0f;
  float structure = 0.25f;
  float brightness = 0.5f;
  float position = 0.999f;
  float damping = 0.3f;
  int32_t resolution = kMaxModes;

  void Process(const float* in, float* out, float* aux, size_t n) {
    const int32_t m = ComputeFilters();
    // The modes that do not run (pairs from 0 while k < m) hold nothing: whatever they rang with
    // when they last ran is let go.
    for (int32_t k = 2 * ((m + 1) / 2); k < kMaxModes; ++k) modes_[k].set_state(0.0f, 0.0f);
    const float step = n > 0 ? (position - previous_position_) / static_cast<float>(n) : 0.0f;
    float pick_up_position = n > 0 ? previous_position_ : position;
    previous_position_ = position;
    for (size_t i = 0; i < n; ++i) {
      pick_up_position += step;
      RecursiveCosine amplitude;
      amplitude.Init(pick_up_position);
      const float x = in[i] * 0.125f;
      float o = 0.0f, a = 0.0f;
      for (int32_t k = 0; k < m; k += 2) {
        // (amplitude first: the engine multiplies in that order, which is the same product)
        o += amplitude.Next() * modes_[k].ProcessBandPass(x);
        a += amplitude.Next() * modes_[k + 1].ProcessBandPass(x);
      }
      out[i] = o;
      aux[i] = a;
    }
  }

 private:
  // A 0..1 parameter read from a 257-entry table, kept inside the table.
  static float LookUp(const std::array<float, 257>& table, float x) {
    return dsp::Interpolate(table, std::clamp(x, 0.0f, 0.99999994f), 256.0f);
  }

  int32_t ComputeFilters() {
    float stiffness = LookUp(lut_stiffness, structure);
    float q = 500.0f * LookUp(lut_4_decades, damping);
    const float soft = 1.0f - structure;
    const float a = (soft * soft) * (soft * soft) * (soft * soft) * (soft * soft);
    const float b = brightness * (1.0f - 0.2f * a);
    float q_loss = 0.15f + 0.85f * b * (2.0f - b);
    const float q_loss_rate = 0.1f * structure * (2.0f - structure);
    float harmonic = frequency;
    float stretch = 1.0f;
    int32_t count = 0;
    for (int32_t i = 0; i < std::min(resolution, kMaxModes); ++i) {
      float p = stretch * harmonic;
      if (p >= 0.49f) {
        p = 0.49f;
      } else {
        count = i + 1;
      }
      const float g = TanPi<FrequencyApproximation::kTwoTerm>(p);
      const float r = 1.0f / (1.0f + p * q);
      modes_[i].SetCoefficients(g, r, 1.0f / (1.0f + r * g + g * g));
      stretch += stiffness;
      stiffness *= stiffness < 0.0f ? 0.93f : 0.98f;
      q_loss += q_loss_rate * (1.0f - q_loss);
      harmonic += frequency;
      q *= q_loss;
    }
    return count;
  }

  StateVariableFilter modes_[kMaxModes];
  float previous_position_ = 0.0f;
};

struct Chunk {
  size_t n;
  float hz, structure, brightness, damping, position;
  int32_t resolution = 0;  // 0: the case's
};

struct Case {
  std::string name;
  int32_t resolution;
  std::vector<Chunk> chunks;  // played in turn until kChunks have run
};

constexpr int kChunks = 200;

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"resolution 60, steady", 60, {{24, 220.0f, 0.25f, 0.5f, 0.5f, 0.3f}}},
      {"resolution 28, steady", 28, {{24, 110.0f, 0.6f, 0.8f, 0.7f, 0.2f}}},
      {"resolution 12, steady", 12, {{24, 55.0f, 0.9f, 0.3f, 0.4f, 0.7f}}},
      {"resolution 60, position ramps",
       60,
       {{24, 220.0f, 0.25f, 0.5f, 0.5f, 0.1f},
        {24, 220.0f, 0.25f, 0.5f, 0.5f, 0.9f},
        {24, 220.0f, 0.25f, 0.5f, 0.5f, 0.5f}}},
      {"resolution 28, position ramps and odd chunks",
       28,
       {{5, 330.0f, 0.1f, 0.5f, 0.8f, 0.0f},
        {19, 330.0f, 0.1f, 0.5f, 0.8f, 0.4f},
        {1, 330.0f, 0.1f, 0.5f, 0.8f, 0.6f},
        {0, 330.0f, 0.1f, 0.5f, 0.8f, 0.6f}}},
      {"resolution 12, position ramps",
       12,
       {{24, 440.0f, 0.3f, 0.9f, 0.2f, 0.2f}, {24, 440.0f, 0.3f, 0.9f, 0.2f, 0.8f}}},
      // High notes: modes above 0.49 cycles are parked there, an odd count runs one of them. The
      // higher note leaves modes that ring at the lower one: they are let go.
      {"high note, few modes sound",
       60,
       {{24, 2500.0f, 0.25f, 0.5f, 0.5f, 0.3f}, {24, 3100.0f, 0.25f, 0.5f, 0.5f, 0.35f}}},
      {"high note, stretched", 28, {{24, 1800.0f, 1.0f, 1.0f, 1.0f, 0.45f}}},
      {"compressed partials, settings moving",
       60,
       {{24, 150.0f, 0.0f, 0.2f, 0.0f, 0.3f},
        {24, 160.0f, 0.2f, 0.4f, 0.3f, 0.3f},
        {24, 170.0f, 0.27f, 0.6f, 0.9f, 0.6f}}},
      // An odd resolution whose modes all sound also runs the mode just past it, with the
      // coefficients that mode had when the resolution was higher; the modes past it are let go
      // and start from silence when the resolution rises again.
      {"resolution falls to an odd count",
       40,
       {{24, 110.0f, 0.3f, 0.5f, 0.6f, 0.3f, 40},
        {24, 110.0f, 0.3f, 0.5f, 0.6f, 0.3f, 13},
        {24, 100.0f, 0.35f, 0.5f, 0.6f, 0.3f, 13},
        {24, 100.0f, 0.35f, 0.5f, 0.6f, 0.3f, 40}}},
  };
  return cases;
}

// The chunk's settings to the resonator and its reference.
void Apply(const Chunk& chunk, Resonator& resonator, ReferenceResonator& reference) {
  const float frequency = chunk.hz / 48000.0f;
  if (chunk.resolution > 0) {
    resonator.set_resolution(chunk.resolution);
    reference.resolution = chunk.resolution;
  }
  resonator.set_frequency(frequency);
  resonator.set_structure(chunk.structure);
  resonator.set_brightness(chunk.brightness);
  resonator.set_damping(chunk.damping);
  resonator.set_position(chunk.position);
  reference.frequency = frequency;
  reference.structure = chunk.structure;
  reference.brightness = chunk.brightness;
  reference.damping = chunk.damping;
  reference.position = chunk.position;
}

void MatchThePerSampleModeBank(const Case& c);

class ResonatorReference : public ::testing::TestWithParam<Case> {};

// At every vector width the machine offers: four modes to a vector, or two groups of four to a
// vector of eight.
TEST_P(ResonatorReference, LanesMatchThePerSampleModeBankBitForBit) {
  tolvane::test::ForEachVectorWidth([this](BK::VectorWidth) { MatchThePerSampleModeBank(GetParam()); });
}

void MatchThePerSampleModeBank(const Case& c) {
  Resonator resonator;
  ReferenceResonator reference;
  resonator.Init();
  reference.Init();
  resonator.set_resolution(c.resolution);
  reference.resolution = c.resolution;

  std::vector<float> input(24), out(24), aux(24), ref_out(24), ref_aux(24);
  uint32_t noise = 7;
  for (int k = 0; k < kChunks; ++k) {
    const Chunk& chunk = c.chunks[static_cast<size_t>(k) % c.chunks.size()];
    Apply(chunk, resonator, reference);

    // A strike at the start, then a faint noise floor.
    for (size_t i = 0; i < chunk.n; ++i) input[i] = (k < 2 ? 1.0f : 0.001f) * tolvane::test::NextNoise(noise);
    resonator.Process(input.data(), out.data(), aux.data(), chunk.n);
    reference.Process(input.data(), ref_out.data(), ref_aux.data(), chunk.n);
    ASSERT_TRUE(tolvane::test::SameSamples(out.data(), ref_out.data(), chunk.n)) << "out, chunk " << k;
    ASSERT_TRUE(tolvane::test::SameSamples(aux.data(), ref_aux.data(), chunk.n)) << "aux, chunk " << k;
  }
}

// Resonators rendered together (their modes side by side) against each one's reference alone:
// voice v plays case (first + v) of the table, so one call mixes resolutions, notes and moving
// positions (while a position moves, the voices render one by one).
TEST(ResonatorReference, VoicesTogetherMatchEachVoiceAloneBitForBit) {
  const std::vector<Case>& cases = Cases();
  tolvane::test::ForEachVectorWidth([&](BK::VectorWidth) {
    for (size_t count = 1; count <= Resonator::kMaxVoices; ++count) {
      for (size_t first = 0; first < cases.size(); ++first) {
        SCOPED_TRACE(testing::Message() << count << " voices from case " << cases[first].name);
        tolvane::test::VoiceGroup<Resonator> group(count, 24);
        std::vector<ReferenceResonator> references(count);
        uint32_t noise = 5;
        for (size_t v = 0; v < count; ++v) {
          group.voice(v).Init();
          references[v].Init();
          const int32_t resolution = cases[(first + v) % cases.size()].resolution;
          group.voice(v).set_resolution(resolution);
          references[v].resolution = resolution;
        }
        for (int k = 0; k < kChunks / 2; ++k) {
          const size_t n = cases[first].chunks[static_cast<size_t>(k) % cases[first].chunks.size()].n;
          for (size_t v = 0; v < count; ++v) {
            const Case& c = cases[(first + v) % cases.size()];
            Apply(c.chunks[static_cast<size_t>(k) % c.chunks.size()], group.voice(v), references[v]);
            for (size_t i = 0; i < n; ++i)
              group.input(v)[i] = (k < 2 ? 1.0f : 0.001f) * tolvane::test::NextNoise(noise);
          }
          group.Process(n);
          for (size_t v = 0; v < count; ++v) {
            ASSERT_TRUE(group.Matches(v, references[v], n)) << "voice " << v << ", chunk " << k;
          }
        }
      }
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Settings, ResonatorReference, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return tolvane::test::TestName(info.param.name);
                         });

}  // namespace
}  // namespace reso
