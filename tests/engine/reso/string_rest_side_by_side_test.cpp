// Resting strings run side by side against the same strings resting one after another.
//
// Strings are prepared in turn (their draws skipped on the shared random source), the prepared
// noises then run together. After some chunks of rest every string runs again with input: every
// buffer must come out with the bits the strings rested one by one give it, and the shared source
// must stand where it stands after them.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/reso/random.h"
#include "engine/reso/string_model.h"
#include "tests/support/bit_compare.h"

namespace reso {
namespace {

constexpr size_t kStrings = 10;
constexpr int kCycles = 6;
constexpr int kPlayedChunks = 60;  // long enough for the lowest loop to come round several times
constexpr int kRestingChunks = 30;

struct Case {
  std::string name;
  size_t count;                       // strings
  std::array<float, kStrings> hz;     // while playing
  std::array<float, kStrings> hz_b;   // while resting
  std::array<bool, kStrings> shakes;  // dispersion (and its noise) on
  bool ramps;                         // damping and brightness move every chunk
  size_t n;                           // frames per chunk; 0 cycles through 1..24
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"four voices with noise, steady",
       4,
       {110, 165, 220, 330},
       {110, 165, 220, 330},
       {true, true, true, true},
       false,
       24},
      {"ten strings, some without noise, ramping",
       10,
       {110, 147, 196, 262, 330, 392, 440, 523, 587, 659},
       {98, 175, 233, 294, 349, 415, 466, 554, 622, 698},
       {true, false, true, true, false, true, true, true, true, false},
       true,
       24},
      {"strings below 23 Hz among them, chunks of every size",
       6,
       {12, 110, 220, 8, 440, 660},
       {110, 15, 220, 330, 9, 660},
       {true, true, false, true, true, true},
       true,
       0},
      {"one string, short chunks", 1, {220}, {247}, {true}, true, 7},
  };
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct Strings {
  std::array<String, kStrings> strings;
  std::array<std::array<float, 24>, kStrings> out;
  std::array<std::array<float, 24>, kStrings> aux;
  uint32_t random = 0;
};

void Configure(Strings& set, const Case& c, int k, bool resting) {
  for (size_t s = 0; s < c.count; ++s) {
    String& string = set.strings[s];
    const float step = c.ramps ? static_cast<float>(k % 7) : 0.0f;
    string.set_frequency((resting ? c.hz_b[s] : c.hz[s]) / 48000.0f);
    string.set_dispersion(0.95f + 0.005f * static_cast<float>(s));
    string.set_brightness(0.3f + 0.05f * step + 0.02f * static_cast<float>(s));
    string.set_damping(0.5f + 0.04f * step);
    string.set_position(0.3f);
  }
}

// One resting chunk of every string of the set, their noises side by side.
void RestSideBySide(Strings& set, const Case& c, int k, size_t n) {
  Configure(set, c, k, true);
  dsp::Random::Seed(set.random);
  String::RestPlan plans[kStrings];
  size_t prepared = 0;
  for (size_t s = 0; s < c.count; ++s) {
    if (set.strings[s].PrepareRest(n, plans[prepared])) ++prepared;
  }
  set.random = dsp::Random::state();
  dsp::Random::Seed(0);  // the noises need no shared source
  String::RunRestNoises(plans, prepared);
}

// One played chunk of every string of the set, from its own place in the shared random source.
void PlayChunk(Strings& set, const Case& c, int k, const float* input, size_t n) {
  Configure(set, c, k, false);
  dsp::Random::Seed(set.random);
  for (size_t s = 0; s < c.count; ++s) {
    set.out[s].fill(0.0f);
    set.aux[s].fill(0.0f);
    set.strings[s].Process(input, set.out[s].data(), set.aux[s].data(), n);
  }
  set.random = dsp::Random::state();
}

class RestingStringsSideBySide : public ::testing::TestWithParam<Case> {};

TEST_P(RestingStringsSideBySide, SameBitsAsOneAfterAnother) {
  const Case& c = GetParam();
  static Strings side, alone;  // static: the lines are 12 KiB each
  for (Strings* set : {&side, &alone}) {
    for (size_t s = 0; s < kStrings; ++s) set->strings[s].Init(c.shakes[s]);
    set->random = dsp::Random::kInitialState;
  }
  std::array<float, 24> input;
  uint32_t noise = 9;
  int k = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    for (int chunk = 0; chunk < kPlayedChunks; ++chunk, ++k) {
      const size_t n = c.n != 0 ? c.n : static_cast<size_t>(k % 24) + 1;
      for (size_t i = 0; i < n; ++i) input[i] = (chunk == 0 ? 0.5f : 0.0f) * tolvane::test::NextNoise(noise);
      for (Strings* set : {&side, &alone}) {
        PlayChunk(*set, c, k, input.data(), n);
      }
      for (size_t s = 0; s < c.count; ++s) {
        ASSERT_TRUE(tolvane::test::SameSamples(side.out[s].data(), alone.out[s].data(), n))
            << "out " << s << ", chunk " << k;
        ASSERT_TRUE(tolvane::test::SameSamples(side.aux[s].data(), alone.aux[s].data(), n))
            << "aux " << s << ", chunk " << k;
      }
      ASSERT_EQ(side.random, alone.random) << "chunk " << k;
    }
    for (int chunk = 0; chunk < kRestingChunks; ++chunk, ++k) {
      const size_t n = c.n != 0 ? c.n : static_cast<size_t>(k % 24) + 1;
      Configure(alone, c, k, true);
      dsp::Random::Seed(alone.random);
      for (size_t s = 0; s < c.count; ++s) alone.strings[s].Rest(n);
      alone.random = dsp::Random::state();

      RestSideBySide(side, c, k, n);
    }
  }
}

// Against strings that run through silence instead of resting, from Init on: the rests move the
// settings, draw and filter the noise as Process does, so the notes after them sound the same (the
// ramps' ends may differ from Process in the last bits, hence the small tolerance).
TEST_P(RestingStringsSideBySide, RestsAsStringsRunningThroughSilence) {
  const Case& c = GetParam();
  static Strings side, running;
  std::array<float, 24> input;
  const std::array<float, 24> silence = {};
  uint32_t noise = 9;
  int k = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    for (Strings* set : {&side, &running}) {
      for (size_t s = 0; s < kStrings; ++s) set->strings[s].Init(c.shakes[s]);
    }
    for (int chunk = 0; chunk < kRestingChunks; ++chunk, ++k) {
      const size_t n = c.n != 0 ? c.n : static_cast<size_t>(k % 24) + 1;
      Configure(running, c, k, true);
      dsp::Random::Seed(running.random);
      for (size_t s = 0; s < c.count; ++s)
        running.strings[s].Process(silence.data(), running.out[s].data(), running.aux[s].data(), n);
      running.random = dsp::Random::state();

      RestSideBySide(side, c, k, n);
      ASSERT_EQ(side.random, running.random) << "chunk " << k;
    }
    for (int chunk = 0; chunk < kPlayedChunks; ++chunk, ++k) {
      const size_t n = c.n != 0 ? c.n : static_cast<size_t>(k % 24) + 1;
      for (size_t i = 0; i < n; ++i) input[i] = (chunk == 0 ? 0.5f : 0.0f) * tolvane::test::NextNoise(noise);
      for (Strings* set : {&side, &running}) {
        PlayChunk(*set, c, k, input.data(), n);
      }
      for (size_t s = 0; s < c.count; ++s) {
        for (size_t i = 0; i < n; ++i) {
          ASSERT_NEAR(side.out[s][i], running.out[s][i], 1e-6f) << "out " << s << ", chunk " << k;
          ASSERT_NEAR(side.aux[s][i], running.aux[s][i], 1e-6f) << "aux " << s << ", chunk " << k;
        }
      }
      ASSERT_EQ(side.random, running.random) << "chunk " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, RestingStringsSideBySide, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return tolvane::test::TestName(info.param.name);
                         });

TEST(RandomSkip, SkipsAsManyStepsAsNextTakes) {
  for (const uint32_t start : {0u, 33u, 0xdeadbeefu, 0xffffffffu}) {
    uint32_t state = start;
    for (size_t n = 0; n <= 100; ++n) {
      EXPECT_EQ(dsp::Random::Skip(start, n), state) << "start " << start << ", " << n << " steps";
      state = dsp::Random::Next(state);
    }
  }
}

}  // namespace
}  // namespace reso
