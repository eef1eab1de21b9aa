// Strings of several voices run side by side against the same strings run one after another.
//
// The resonator part prepares each voice's string in voice order (other users of the shared
// random source draw in between) and runs the prepared ones together. Every string must come
// out with the bits Process gives it, and the shared random source must end where it would.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/reso/random.h"
#include "engine/reso/string_model.h"
#include "tests/support/bit_compare.h"
#include "tests/support/vector_widths.h"

namespace reso {
namespace {

constexpr size_t kVoices = 4;
constexpr int kChunks = 200;

struct Case {
  std::string name;
  // Per voice: frequency in Hz and dispersion at the first and second half of a 40-chunk cycle.
  std::array<float, kVoices> hz;
  std::array<float, kVoices> dispersion_a;
  std::array<float, kVoices> dispersion_b;
  size_t n;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"steady curved bridges", {110, 165, 220, 330}, {-0.4f, -0.4f, -0.4f, -0.4f}, {-0.4f, -0.4f, -0.4f, -0.4f}, 24},
      {"bridges ramping", {110, 147, 196, 262}, {-0.4f, -0.1f, -0.9f, -0.3f}, {-0.2f, -0.6f, -0.05f, -0.3f}, 24},
      {"ramps through zero and into stiffness",
       {110, 147, 196, 262},
       {-0.3f, 0.0f, 0.5f, -0.6f},
       {0.4f, -0.2f, 0.9f, 0.0f},
       24},
      {"one voice below 23 Hz", {12, 110, 220, 440}, {-0.5f, -0.5f, -0.5f, -0.5f}, {-0.3f, -0.3f, -0.3f, -0.3f}, 24},
      {"bridges jumping into shaking stiffness",
       {110, 147, 196, 262},
       {-0.4f, -0.3f, -0.5f, -0.2f},
       {0.9f, 0.95f, -0.5f, 0.8f},
       24},
      {"short chunks", {110, 165, 220, 330}, {-0.4f, -0.7f, -0.2f, -0.5f}, {-0.6f, -0.7f, -0.1f, 0.2f}, 7},
      {"high notes", {2500, 3000, 1800, 4000}, {-0.4f, -0.2f, -0.9f, -0.6f}, {-0.4f, -0.3f, -0.9f, -0.5f}, 24},
  };
  return cases;
}

// One voice's string with its own buffers.
struct Voice {
  String string;
  std::vector<float> out = std::vector<float>(24);
  std::vector<float> aux = std::vector<float>(24);
};

class StringSideBySide : public ::testing::TestWithParam<Case> {};

void CompareSideBySideWithOneAfterAnother(const Case& c) {
  static std::array<Voice, kVoices> side, alone;  // static: the lines are 12 KiB each
  for (size_t v = 0; v < kVoices; ++v) {
    side[v].string.Init(true);
    alone[v].string.Init(true);
  }
  std::vector<float> input(24);
  uint32_t noise = 3;
  uint32_t random_state = 777u;
  for (int k = 0; k < kChunks; ++k) {
    for (size_t i = 0; i < c.n; ++i) input[i] = (k % 20 == 0 ? 0.5f : 0.001f) * tolvane::test::NextNoise(noise);
    const bool first_half = (k / 20) % 2 == 0;
    for (size_t v = 0; v < kVoices; ++v) {
      for (std::array<Voice, kVoices>* voices : {&side, &alone}) {
        String& string = (*voices)[v].string;
        string.set_frequency(c.hz[v] / 48000.0f);
        string.set_dispersion(first_half ? c.dispersion_a[v] : c.dispersion_b[v]);
        string.set_brightness(0.3f + 0.1f * static_cast<float>(v));
        string.set_damping(0.6f + 0.1f * static_cast<float>(k % 3));
        string.set_position(0.2f + 0.15f * static_cast<float>(v));
        std::fill((*voices)[v].out.begin(), (*voices)[v].out.end(), 0.125f);
        std::fill((*voices)[v].aux.begin(), (*voices)[v].aux.end(), -0.125f);
      }
    }

    // One after another, with draws of another user (a plucker) before each string.
    dsp::Random::Seed(random_state);
    for (size_t v = 0; v < kVoices; ++v) {
      for (size_t d = 0; d < v + static_cast<size_t>(k % 5); ++d)
        dsp::Random::Seed(dsp::Random::Next(dsp::Random::state()));
      alone[v].string.Process(input.data(), alone[v].out.data(), alone[v].aux.data(), c.n);
    }
    const uint32_t alone_state = dsp::Random::state();

    // Prepared in the same order, the prepared ones run together.
    dsp::Random::Seed(random_state);
    String::CurvedBridgePlan plans[kVoices];
    size_t prepared = 0;
    for (size_t v = 0; v < kVoices; ++v) {
      for (size_t d = 0; d < v + static_cast<size_t>(k % 5); ++d)
        dsp::Random::Seed(dsp::Random::Next(dsp::Random::state()));
      if (side[v].string.PrepareCurvedBridge(c.n, plans[prepared])) {
        plans[prepared].in = input.data();
        plans[prepared].out = side[v].out.data();
        plans[prepared].aux = side[v].aux.data();
        ++prepared;
      } else {
        side[v].string.Process(input.data(), side[v].out.data(), side[v].aux.data(), c.n);
      }
    }
    String::RunCurvedBridges(plans, prepared, c.n);
    ASSERT_EQ(alone_state, dsp::Random::state()) << "chunk " << k << ": shared random source";
    random_state = alone_state;

    for (size_t v = 0; v < kVoices; ++v) {
      ASSERT_TRUE(tolvane::test::SameSamples(side[v].out.data(), alone[v].out.data(), c.n))
          << "out, voice " << v << ", chunk " << k;
      ASSERT_TRUE(tolvane::test::SameSamples(side[v].aux.data(), alone[v].aux.data(), c.n))
          << "aux, voice " << v << ", chunk " << k;
    }
  }
}

// At every vector width the machine offers.
TEST_P(StringSideBySide, SameBitsAsOneAfterAnother) {
  tolvane::test::ForEachVectorWidth([this](BK::VectorWidth) { CompareSideBySideWithOneAfterAnother(GetParam()); });
}

INSTANTIATE_TEST_SUITE_P(Settings, StringSideBySide, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return tolvane::test::TestName(info.param.name);
                         });

}  // namespace
}  // namespace reso
