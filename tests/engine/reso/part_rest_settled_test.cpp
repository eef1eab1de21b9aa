// A resting part whose state and patch hold skips the set-up of its voices and strings: what
// follows the clock must still move, and a change of the state or the patch must be followed.
//
// A part is struck and rests long enough to settle, something changes halfway through the rest,
// then it is struck again and plays. Its twin rests with the tonic at +0 and -0 by turns (the same
// value, other bits), so that none of its rests skips the set-up: both must give the same bits
// and leave the shared random source in the same place.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <xmmintrin.h>

#include "engine/reso/part.h"
#include "engine/reso/random.h"
#include "tests/support/bit_compare.h"

namespace reso {
namespace {

constexpr int kRestingChunks = 4000;  // the change comes halfway through
constexpr int kLongRestingChunks = 40000;  // for the FM voices' followers to come to rest
constexpr int kPlayedChunks = 200;

struct Case {
  std::string name;
  int model;
  int polyphony;
  std::function<void(PerformanceState&, Patch&)> change;
  int resting_chunks = kRestingChunks;
};

const std::vector<Case>& Cases() {
  const auto none = [](PerformanceState&, Patch&) {};
  static const std::vector<Case> cases = {
      {"modal resonators, four voices", Part::kModal, 4, [](PerformanceState&, Patch& p) { p.damping = 0.3f; }},
      {"sympathetic strings", Part::kSympatheticStrings, 1, none},
      {"sympathetic strings, structure moves", Part::kSympatheticStrings, 2,
       [](PerformanceState&, Patch& p) { p.structure = 0.7f; }},
      {"sympathetic strings in chords, note glides", Part::kSympatheticStringsQuantized, 4,
       [](PerformanceState& s, Patch&) { s.note += 0.3f; }},
      {"sympathetic strings in chords, chord changes", Part::kSympatheticStringsQuantized, 2,
       [](PerformanceState& s, Patch&) { s.chord = 3; }},
      {"sympathetic strings, exciter off", Part::kSympatheticStrings, 1,
       [](PerformanceState& s, Patch&) { s.internal_exciter = 0; }},
      {"string with shaking dispersion, position moves", Part::kString, 2,
       [](PerformanceState&, Patch& p) { p.position = 0.8f; }},
      {"string with curved bridge, brightness moves", Part::kString, 1,
       [](PerformanceState&, Patch& p) { p.brightness = 0.9f; }},
      {"string and reverb, four voices, damping moves", Part::kStringAndReverb, 4,
       [](PerformanceState&, Patch& p) { p.damping = 0.8f; }},
      {"FM voices with frequency feedback, four voices, note glides", Part::kFM, 4,
       [](PerformanceState& s, Patch&) { s.note += 0.3f; }, kLongRestingChunks},
      {"FM voices with frequency feedback, brightness moves", Part::kFM, 2,
       [](PerformanceState&, Patch& p) { p.brightness = 0.9f; }, kLongRestingChunks},
      {"FM voice with phase feedback, position moves", Part::kFM, 1,
       [](PerformanceState&, Patch& p) { p.position = 0.4f; }, kLongRestingChunks},
  };
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct Played {
  std::vector<float> out, aux;
  uint32_t random = 0;
};

// Strike, rest (the change halfway), strike again and play; `twin` rests with the tonic's sign
// changing every chunk.
Played Play(const Case& c, bool twin) {
  struct FlushedMode {  // denormals flushed, as on the audio thread: the plucks die away
    unsigned saved = _mm_getcsr();
    FlushedMode() { _mm_setcsr(saved | 0x8040u); }
    ~FlushedMode() { _mm_setcsr(saved); }
  } mode;
  dsp::Random::Seed(dsp::Random::kInitialState);
  auto part = std::make_unique<Part>();
  auto memory = std::make_unique<std::array<uint16_t, Reverb::kMemorySize>>();
  part->Init(memory->data());
  part->set_model(c.model);
  part->set_polyphony(c.polyphony);
  PerformanceState state = {};
  state.internal_exciter = 1;
  state.note = 57.0f;
  state.fm = 0.5f;
  state.chord = 7;
  Patch patch = c.name.find("phase feedback") != std::string::npos ? Patch{0.4f, 0.5f, 0.1f, 0.6f}
                : c.name.find("FM") != std::string::npos       ? Patch{0.4f, 0.5f, 0.1f, 0.3f}
                : c.name.find("curved") != std::string::npos   ? Patch{0.1f, 0.5f, 0.5f, 0.3f}
                : c.name.find("shaking") != std::string::npos ? Patch{0.9f, 0.5f, 0.5f, 0.3f}
                                                              : Patch{0.4f, 0.5f, 0.5f, 0.3f};
  std::array<float, Part::kMaxChunkSize> impulse = {}, silence = {}, out, aux;
  impulse[0] = 1.0f;
  Played played;
  auto chunk = [&](int k, bool strum, bool resting) {
    const size_t n = k % 3 == 2 ? 16 : 24;  // the chunks of 64-frame blocks
    state.strum = strum;
    state.tonic = twin && resting && (k & 1) ? -0.0f : 0.0f;
    if (resting && part->Rest(state, patch, n)) return;
    part->Process(state, patch, strum ? impulse.data() : silence.data(), out.data(), aux.data(), n);
    if (resting) return;
    played.out.insert(played.out.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    played.aux.insert(played.aux.end(), aux.begin(), aux.begin() + static_cast<std::ptrdiff_t>(n));
  };
  int k = 0;
  chunk(k++, true, false);
  for (int i = 0; i < c.resting_chunks; ++i, ++k) {
    if (i == c.resting_chunks / 2) c.change(state, patch);
    chunk(k, false, true);
  }
  chunk(k++, true, false);
  for (int i = 0; i < kPlayedChunks; ++i, ++k) chunk(k, false, false);
  played.random = dsp::Random::state();
  return played;
}

class PartRestSettled : public ::testing::TestWithParam<Case> {};

TEST_P(PartRestSettled, SameBitsAsRestsThatSetUpEveryChunk) {
  const Played skipping = Play(GetParam(), false);
  const Played setting_up = Play(GetParam(), true);
  ASSERT_EQ(skipping.out.size(), setting_up.out.size());
  EXPECT_TRUE(tolvane::test::SameSamples(skipping.out.data(), setting_up.out.data(), skipping.out.size()));
  EXPECT_TRUE(tolvane::test::SameSamples(skipping.aux.data(), setting_up.aux.data(), skipping.aux.size()));
  EXPECT_EQ(skipping.random, setting_up.random);
  float peak = 0.0f;
  for (float x : skipping.out) peak = std::max(peak, std::fabs(x));
  EXPECT_GT(peak, 1e-4f);  // the second strike sounds
}

INSTANTIATE_TEST_SUITE_P(Models, PartRestSettled, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return tolvane::test::TestName(info.param.name);
                         });

}  // namespace
}  // namespace reso
