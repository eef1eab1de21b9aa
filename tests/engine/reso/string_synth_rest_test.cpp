// A string-synth part that rests through silence against one that never rests: the chord struck
// after the rest must sound the same, bit for bit where the effect holds nothing but zeros, and
// within -140 dB where resting drops what the formant filters or the reverb still hold.
//
// The resting part moves its silent oscillators on without their output, held side by side while
// their plan stays, and through the full plan while the note moves (a vibrato, a glide).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/reso/random.h"
#include "engine/reso/string_synth_part.h"
#include "tests/support/bit_compare.h"
#include "tests/support/vector_widths.h"

namespace reso {
namespace {

using tolvane::test::SameSamples;
using tolvane::test::TestName;

constexpr double kPi = 3.14159265358979323846;
constexpr float kQuiet = 1e-7f;         // -140 dB
constexpr size_t kQuietFrames = 48000;  // longer than any effect's memory

struct Case {
  const char* name;
  int effect;
  int polyphony;
  float damping;
  int tail_chunks;             // for the first chord to die away
  int rest_chunks;             // chunks of silence after its tail
  float vibrato;               // semitones of a 5 Hz vibrato on the note, all through
  float glide;                 // semitones the note moves half way through the rest
  std::vector<size_t> chunks;  // chunk sizes, repeated
  bool alternate_widths;       // the vector width changes from chunk to chunk
  bool bit_exact;              // else within -140 dB
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<size_t> kCallback = {24, 24, 16};  // a 64-frame callback
const std::vector<size_t> kOdd = {7, 24, 1, 13, 24, 3};

const Case kCases[] = {
    {"formant, short rest", StringSynthPart::kFormant, 4, 0.5f, 12000, 40, 0.0f, 0.0f, kCallback, false, false},
    {"formant, long rest", StringSynthPart::kFormant, 4, 0.5f, 12000, 30000, 0.0f, 0.0f, kCallback, false, false},
    {"chorus, short rest", StringSynthPart::kChorus, 4, 0.5f, 12000, 40, 0.0f, 0.0f, kCallback, false, true},
    {"chorus, long rest", StringSynthPart::kChorus, 4, 0.5f, 12000, 30000, 0.0f, 0.0f, kCallback, false, true},
    {"chorus, vibrato", StringSynthPart::kChorus, 4, 0.5f, 12000, 3000, 0.4f, 0.0f, kCallback, false, true},
    {"reverb, short rest", StringSynthPart::kReverb, 4, 0.3f, 36000, 40, 0.0f, 0.0f, kCallback, false, false},
    {"reverb, long rest", StringSynthPart::kReverb, 4, 0.3f, 36000, 30000, 0.0f, 0.0f, kCallback, false, false},
    {"second formant, two groups, long rest", StringSynthPart::kFormant2, 2, 0.5f, 12000, 30000, 0.0f, 0.0f, kCallback,
     false, false},
    {"ensemble, one group, short rest", StringSynthPart::kEnsemble, 1, 0.5f, 12000, 40, 0.0f, 0.0f, kCallback, false,
     true},
    {"ensemble, one group, long rest", StringSynthPart::kEnsemble, 1, 0.5f, 12000, 30000, 0.0f, 0.0f, kCallback, false,
     true},
    {"ensemble, glide during the rest", StringSynthPart::kEnsemble, 4, 0.5f, 12000, 3000, 0.0f, 7.0f, kCallback, false,
     true},
    {"ensemble, odd chunk sizes", StringSynthPart::kEnsemble, 2, 0.5f, 12000, 5000, 0.0f, 0.0f, kOdd, false, true},
    {"ensemble, widths alternating", StringSynthPart::kEnsemble, 4, 0.5f, 12000, 3000, 0.2f, 0.0f, kCallback, true,
     true},
    {"second reverb, long rest", StringSynthPart::kReverb2, 4, 0.3f, 36000, 30000, 0.0f, 0.0f, kCallback, false, false},
};

struct Played {
  std::vector<float> out, aux;  // from the second chord on
  int rested_chunks = 0;
};

// First chord, its tail, the rest, then a second chord. With mayRest the part rests once its
// output has stayed below -140 dB for longer than the effect's memory, as the voice lets it.
Played Play(const Case& c, bool mayRest) {
  dsp::Random::Seed(dsp::Random::kInitialState);
  auto memory = std::make_unique<std::array<uint16_t, Reverb::kMemorySize>>();
  auto part = std::make_unique<StringSynthPart>();
  part->Init(memory->data());
  part->set_effect(c.effect);
  part->set_polyphony(c.polyphony);
  const Patch patch = {0.4f, 0.6f, c.damping, 0.55f};
  PerformanceState state = {};
  state.note = 55.0f;
  state.chord = 2;
  const BK::VectorWidth widest = BK::ActiveVectorWidth();
  const std::vector<float> silence(24, 0.0f);
  float out[24], aux[24];
  Played played;
  size_t quiet = 0, frames = 0, chunk = 0;

  const auto render = [&](bool strum, bool keep, bool rest) {
    const size_t n = c.chunks[chunk++ % c.chunks.size()];
    if (c.alternate_widths) BK::SetActiveVectorWidth(chunk % 2 ? BK::VectorWidth::kBaseline : widest);
    state.fm = c.vibrato * static_cast<float>(std::sin(2.0 * kPi * 5.0 * static_cast<double>(frames) / 48000.0));
    frames += n;
    state.strum = strum ? 1 : 0;
    if (rest && mayRest && quiet >= kQuietFrames && part->Rest(state, patch, n)) {
      ++played.rested_chunks;
      return;
    }
    part->Process(state, patch, silence.data(), out, aux, n);
    const bool silent = std::all_of(out, out + n, [](float x) { return std::fabs(x) < kQuiet; }) &&
                        std::all_of(aux, aux + n, [](float x) { return std::fabs(x) < kQuiet; });
    quiet = silent && !strum ? std::min(quiet + n, kQuietFrames) : 0;
    if (keep) {
      played.out.insert(played.out.end(), out, out + n);
      played.aux.insert(played.aux.end(), aux, aux + n);
    }
  };

  render(true, false, false);
  for (int i = 0; i < 1000; ++i) render(false, false, false);
  // The tail dies away, then the rest: the same number of chunks on either side.
  for (int i = 0; i < c.tail_chunks + c.rest_chunks; ++i) {
    if (i == c.tail_chunks + c.rest_chunks / 2) state.note += c.glide;
    render(false, false, true);
  }
  state.note = 62.0f;
  state.chord = 5;
  render(true, true, false);
  for (int i = 0; i < 800; ++i) render(false, true, false);
  BK::SetActiveVectorWidth(widest);
  return played;
}

double LargestDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double largest = 0.0;
  for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::fabs(static_cast<double>(a[i]) - b[i]));
  return largest;
}

class StringSynthRestTest : public ::testing::TestWithParam<Case> {};

TEST_P(StringSynthRestTest, ChordAfterTheRestSoundsAsInAPartThatNeverRested) {
  const Case& c = GetParam();
  tolvane::test::ForEachVectorWidth([&](BK::VectorWidth) {
    const Played rested = Play(c, true);
    const Played running = Play(c, false);
    EXPECT_EQ(running.rested_chunks, 0);
    // The part rested for most of the silence.
    EXPECT_GT(rested.rested_chunks, c.rest_chunks / 2);
    ASSERT_EQ(rested.out.size(), running.out.size());
    EXPECT_GT(*std::max_element(running.out.begin(), running.out.end()), 1e-3f);
    if (c.bit_exact) {
      EXPECT_TRUE(SameSamples(rested.out.data(), running.out.data(), running.out.size()));
      EXPECT_TRUE(SameSamples(rested.aux.data(), running.aux.data(), running.aux.size()));
    }
    EXPECT_LT(LargestDifference(rested.out, running.out), kQuiet);
    EXPECT_LT(LargestDifference(rested.aux, running.aux), kQuiet);
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, StringSynthRestTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return TestName(info.param.name); });

}  // namespace
}  // namespace reso
