#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/reso/chorus.h"
#include "engine/reso/ensemble.h"
#include "tests/support/audio_analysis.h"

namespace reso {
namespace {

using tolvane::test::AllFinite;

std::vector<float> Noise(size_t n, float amplitude, uint32_t seed) {
  std::vector<float> x(n);
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = amplitude * (static_cast<float>(seed) * (2.0f / 4294967296.0f) - 1.0f);
  }
  return x;
}

// Runs one effect over a stereo pair in 24-frame chunks, as the string-synth part does, on a
// fresh zeroed memory the size of the voice's shared one.
template <typename Effect>
void RunEffect(float amount, float depth, std::vector<float>& left, std::vector<float>& right) {
  std::vector<uint16_t> memory(32768, 0);
  Effect effect;
  effect.Init(memory.data());
  effect.set_amount(amount);
  effect.set_depth(depth);
  for (size_t i = 0; i < left.size(); i += 24) {
    const size_t n = std::min<size_t>(24, left.size() - i);
    effect.Process(left.data() + i, right.data() + i, n);
  }
}

using Runner = void (*)(float, float, std::vector<float>&, std::vector<float>&);

// Depths the string-synth part gives at patch position 1.
constexpr float kChorusDepth = 384.0f * (0.15f + 0.5f);   // 249.6 samples
constexpr float kEnsembleDepth = 128.0f * (0.2f + 0.8f);  // 128 samples

struct EffectCase {
  const char* name;
  Runner run;
  float depth;
  double wet_bound;  // largest wet value at amount 1 for a memory clipped at +-1
};

const EffectCase kEffects[] = {
    {"chorus", &RunEffect<Chorus>, kChorusDepth, 2.0},
    {"ensemble", &RunEffect<Ensemble>, kEnsembleDepth, 0.99},
};

TEST(ChorusEnsemble, AmountZeroLeavesBothChannelsUnchanged) {
  for (const EffectCase& c : kEffects) {
    SCOPED_TRACE(c.name);
    const std::vector<float> in_left = Noise(9600, 0.9f, 1), in_right = Noise(9600, 0.9f, 2);
    std::vector<float> left = in_left, right = in_right;
    c.run(0.0f, c.depth, left, right);
    EXPECT_EQ(left, in_left);
    EXPECT_EQ(right, in_right);
  }
}

struct ArrivalCase {
  const char* name;
  Runner run;
  float depth;
  int earliest, latest;  // expected extremes of the echo delays, in samples
  int tolerance;
};

// Clicks every 2048 samples on both channels for 5.2 s (a full cycle of every modulation sine);
// the wet echoes of each click are found in the output (amount 1, so between clicks the output is
// the wet signal alone). Their delays sweep the range the depth implies and stay inside the line.
TEST(ChorusEnsemble, EchoDelaysSweepTheRangeTheDepthImplies) {
  const ArrivalCase cases[] = {
      // A tap at a delay of D samples reads the words at floor(D) and floor(D) + 1, so the
      // extremes are floor(lowest D) and floor(highest D) + 1.
      // Chorus: taps around 800 and 1200 samples, swinging +-depth.
      {"chorus still", &RunEffect<Chorus>, 0.0f, 800, 1200, 0},
      {"chorus deep", &RunEffect<Chorus>, kChorusDepth, 550, 1450, 6},
      // Ensemble: taps around 1024 samples, swinging +-(depth + depth / 10).
      {"ensemble still", &RunEffect<Ensemble>, 0.0f, 1024, 1024, 0},
      {"ensemble deep", &RunEffect<Ensemble>, kEnsembleDepth, 883, 1165, 4},
  };
  const size_t spacing = 2048, clicks = 122;
  for (const ArrivalCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> left(spacing * clicks, 0.0f), right(spacing * clicks, 0.0f);
    for (size_t k = 0; k < clicks; ++k) left[k * spacing] = right[k * spacing] = 0.5f;
    c.run(1.0f, c.depth, left, right);
    int earliest = 1 << 30, latest = -1;
    for (size_t k = 0; k < clicks; ++k) {
      for (size_t d = 1; d < spacing && k * spacing + d < left.size(); ++d) {
        const size_t i = k * spacing + d;
        if (left[i] != 0.0f || right[i] != 0.0f) {
          earliest = std::min(earliest, static_cast<int>(d));
          latest = std::max(latest, static_cast<int>(d));
        }
      }
    }
    EXPECT_NEAR(earliest, c.earliest, c.tolerance);
    EXPECT_NEAR(latest, c.latest, c.tolerance);
    // Never outside the range, whatever the modulation does.
    EXPECT_GE(earliest, c.earliest - 1);
    EXPECT_LE(latest, c.latest + 1);
  }
}

// Input far beyond full scale: the 16-bit memory clips the wet path, the dry path keeps its level.
TEST(ChorusEnsemble, LoudInputStaysFiniteAndOnlyTheWetPathClips) {
  for (const EffectCase& c : kEffects) {
    SCOPED_TRACE(c.name);
    const float amount = 0.5f;
    const std::vector<float> in_left = Noise(48000, 1000.0f, 3), in_right = Noise(48000, 1000.0f, 4);
    std::vector<float> left = in_left, right = in_right;
    c.run(amount, c.depth, left, right);
    EXPECT_TRUE(AllFinite(left));
    EXPECT_TRUE(AllFinite(right));
    double wet_peak = 0.0;
    for (size_t i = 0; i < left.size(); ++i) {
      wet_peak = std::max(wet_peak, std::fabs(double(left[i]) - (1.0 - 0.5 * amount) * in_left[i]));
      wet_peak = std::max(wet_peak, std::fabs(double(right[i]) - (1.0 - 0.5 * amount) * in_right[i]));
    }
    EXPECT_LE(wet_peak, amount * c.wet_bound + 1e-3);
    EXPECT_GT(wet_peak, 0.5 * amount * c.wet_bound);  // the clipped wet signal is there
  }
}

}  // namespace
}  // namespace reso
