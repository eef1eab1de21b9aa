// A resting string whose chunks have stopped moving anything but its noise skips their set-up: a
// setting that changes later in the rest must still be followed.
//
// A string rests from Init on, long enough to settle; one setting changes halfway through the
// rest, then it plays. Its twin never skips: a string without dispersion is set up afresh before every resting
// chunk (PreparePlain, which changes nothing but the chunk's settings) and must give the same bits;
// a string with dispersion runs through silence instead (Process) and must sound the same and leave
// the shared random source where it leaves it.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/reso/random.h"
#include "engine/reso/string_model.h"
#include "tests/support/bit_compare.h"

namespace reso {
namespace {

constexpr int kPlayedChunks = 60;
constexpr int kRestingChunks = 40;  // the change comes halfway through

struct Change {
  std::string name;
  std::function<void(String&)> apply;
  size_t n_after;  // frames per chunk after the change; 0: 24 and 16 by turns all through the rest
};

const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"frequency", [](String& s) { s.set_frequency(330.0f / 48000.0f); }, 24},
      {"damping", [](String& s) { s.set_damping(0.9f); }, 24},
      {"brightness", [](String& s) { s.set_brightness(0.9f); }, 24},
      {"position", [](String& s) { s.set_position(0.1f); }, 24},
      {"dispersion", [](String& s) { s.set_dispersion(0.8f); }, 24},
      {"chunk length", [](String&) {}, 7},
      {"damping, chunks of two lengths by turns", [](String& s) { s.set_damping(0.9f); }, 0},
  };
  return changes;
}

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

void Configure(String& s, bool dispersion) {
  s.set_frequency(220.0f / 48000.0f);
  s.set_dispersion(dispersion ? 0.95f : 0.25f);
  s.set_brightness(0.4f);
  s.set_damping(0.6f);
  s.set_position(0.3f);
}

struct Twin {
  String string;
  std::array<float, 24> out{};
  std::array<float, 24> aux{};
  uint32_t random = dsp::Random::kInitialState;
};

// One chunk with the twin's own place in the shared random source.
void Play(Twin& t, const float* input, size_t n) {
  dsp::Random::Seed(t.random);
  t.out.fill(0.0f);
  t.aux.fill(0.0f);
  t.string.Process(input, t.out.data(), t.aux.data(), n);
  t.random = dsp::Random::state();
}

void RestChunk(Twin& t, size_t n) {
  dsp::Random::Seed(t.random);
  t.string.Rest(n);
  t.random = dsp::Random::state();
}

class SettledRestingString : public ::testing::TestWithParam<Change> {};

TEST_P(SettledRestingString, FollowsASettingChangedDuringTheRest) {
  const Change& change = GetParam();
  static Twin resting, fresh;  // static: the lines are 12 KiB each
  for (bool dispersion : {false, true}) {
    for (Twin* t : {&resting, &fresh}) {
      t->string.Init(dispersion);
      Configure(t->string, dispersion);
      t->random = dsp::Random::kInitialState;
    }
    std::array<float, 24> input{};
    const std::array<float, 24> silence{};
    uint32_t noise = 5;
    size_t n = 24;
    for (int k = 0; k < kRestingChunks; ++k) {
      if (k == kRestingChunks / 2) {
        for (Twin* t : {&resting, &fresh}) change.apply(t->string);
        n = change.n_after;
      }
      if (change.n_after == 0) n = k % 2 == 0 ? 24 : 16;
      RestChunk(resting, n);
      if (dispersion) {
        Play(fresh, silence.data(), n);
      } else {
        String::PlainPlan plan;
        fresh.string.PreparePlain(n, plan);
        RestChunk(fresh, n);
      }
    }
    for (int k = 0; k < kPlayedChunks; ++k) {
      for (float& x : input) x = (k == 0 ? 0.5f : 0.0f) * tolvane::test::NextNoise(noise);
      for (Twin* t : {&resting, &fresh}) Play(*t, input.data(), 24);
      if (dispersion) {
        for (size_t i = 0; i < 24; ++i) {
          ASSERT_NEAR(resting.out[i], fresh.out[i], 1e-6f) << "dispersion, chunk " << k;
          ASSERT_NEAR(resting.aux[i], fresh.aux[i], 1e-6f) << "dispersion, chunk " << k;
        }
      } else {
        ASSERT_TRUE(tolvane::test::SameSamples(resting.out.data(), fresh.out.data(), 24)) << "chunk " << k;
        ASSERT_TRUE(tolvane::test::SameSamples(resting.aux.data(), fresh.aux.data(), 24)) << "chunk " << k;
      }
      ASSERT_EQ(resting.random, fresh.random) << "chunk " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, SettledRestingString, ::testing::ValuesIn(Changes()),
                         [](const ::testing::TestParamInfo<Change>& info) {
                           return tolvane::test::TestName(info.param.name);
                         });

}  // namespace
}  // namespace reso
