#include "engine/reso/reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/audio_analysis.h"
#include "tests/support/vector_widths.h"

namespace reso {
namespace {

using tolvane::test::AllFinite;
using tolvane::test::AllZero;
using tolvane::test::DecayRate;
using tolvane::test::PeakAbs;
using tolvane::test::Rms;

constexpr double kRate = 48000.0;

// Uniform noise in [-amplitude, amplitude) from a fixed seed.
std::vector<float> Noise(size_t n, float amplitude, uint32_t seed) {
  std::vector<float> x(n);
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = amplitude * (static_cast<float>(seed) * (2.0f / 4294967296.0f) - 1.0f);
  }
  return x;
}

struct Settings {
  float amount = 1.0f;
  float input_gain = 0.2f;
  float time = 0.7f;
  float diffusion = 0.625f;
  float lp = 1.0f;
  float modulation_scale = 1.0f;
};

// A reverb on its own memory, set up the way its owners do it.
struct Rig {
  explicit Rig(const Settings& s, bool with_memory = true) : memory(Reverb::kMemorySize, 0x5a5a) {
    reverb.Init(with_memory ? memory.data() : nullptr);
    reverb.set_amount(s.amount);
    reverb.set_input_gain(s.input_gain);
    reverb.set_time(s.time);
    reverb.set_diffusion(s.diffusion);
    reverb.set_lp(s.lp);
    reverb.set_modulation_scale(s.modulation_scale);
  }

  // Runs the pair through the reverb in calls of `chunk` frames.
  void Run(std::vector<float>& left, std::vector<float>& right, size_t chunk = 24) {
    for (size_t i = 0; i < left.size(); i += chunk) {
      const size_t n = std::min(chunk, left.size() - i);
      reverb.Process(left.data() + i, right.data() + i, n);
    }
  }

  std::vector<uint16_t> memory;
  Reverb reverb;
};

TEST(Reverb, AmountZeroPassesTheInputUnchangedWhileTheTankFills) {
  Settings s;
  s.amount = 0.0f;
  Rig rig(s);
  const std::vector<float> in_left = Noise(9600, 0.8f, 1), in_right = Noise(9600, 0.8f, 2);
  std::vector<float> left = in_left, right = in_right;
  rig.Run(left, right);
  EXPECT_EQ(left, in_left);
  EXPECT_EQ(right, in_right);

  // The tank took the input all the same: opening the amount reveals its tail.
  rig.reverb.set_amount(1.0f);
  std::vector<float> tail_left(4800, 0.0f), tail_right(4800, 0.0f);
  rig.Run(tail_left, tail_right);
  EXPECT_GT(Rms(tail_left), 0.01);
  EXPECT_GT(Rms(tail_right), 0.01);
}

TEST(Reverb, WithoutMemoryItPassesAudioThrough) {
  Rig rig(Settings{}, /*with_memory=*/false);
  EXPECT_EQ(rig.reverb.memory(), nullptr);
  EXPECT_EQ(rig.memory[0], 0x5a5a);  // a null memory at set-up touches nothing
  const std::vector<float> in = Noise(480, 0.5f, 3);
  std::vector<float> left = in, right = in;
  rig.Run(left, right);
  EXPECT_EQ(left, in);
  EXPECT_EQ(right, in);
}

// One trip round the tank, with the modulated reads at their centres: the two cross-reads
// (6261 and 4460 samples) plus the four tank allpasses (each delays by its length - 1 on average).
constexpr double kRoundTripSeconds = (6261 + 4460 + 2181 + 2689 + 2524 + 2196) / kRate;

struct DecayCase {
  const char* name;
  float time;
  float lp;
  float modulation_scale;
  double min_ratio;  // measured RT60 over the RT60 the tank's loop gain implies
  double max_ratio;
};

// Noise burst into the tank; the left output's level is fitted over the first 40 dB of its tail
// and extrapolated to an RT60. With the low-passes open the loop gain is time^2 per round trip.
// The tank allpasses spread the round trip over frequency (their group delay varies about its
// mean), and the slowest modes take over late in the tail: a broadband fit lands up to about 25 %
// above the mean-trip figure, never below it. Modulated reads interpolate, which damps the highs
// on every pass, and a closed low-pass takes energy away: both only shorten the tail.
TEST(Reverb, TailDecaysWithinTheTimeItsSettingsImply) {
  const DecayCase cases[] = {
      {"short", 0.5f, 1.0f, 0.0f, 0.95, 1.3},
      {"long", 0.85f, 1.0f, 0.0f, 0.95, 1.3},
      {"modulated", 0.7f, 1.0f, 1.0f, 0.6, 1.05},
      {"dark", 0.85f, 0.3f, 1.0f, 0.3, 1.0},
  };
  for (const DecayCase& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    s.time = c.time;
    s.lp = c.lp;
    s.modulation_scale = c.modulation_scale;
    Rig rig(s);
    const size_t burst = 4800, total = 6 * 48000;
    std::vector<float> left = Noise(total, 0.5f, 4), right = Noise(total, 0.5f, 5);
    std::fill(left.begin() + burst, left.end(), 0.0f);
    std::fill(right.begin() + burst, right.end(), 0.0f);
    rig.Run(left, right);
    const double rate = DecayRate(left, kRate, 2400, 40.0, burst + 4800);  // dB per second
    ASSERT_LT(rate, 0.0);
    const double implied_rt60 = 60.0 / (-40.0 * std::log10(c.time)) * kRoundTripSeconds;
    const double ratio = (-60.0 / rate) / implied_rt60;
    EXPECT_GE(ratio, c.min_ratio);
    EXPECT_LE(ratio, c.max_ratio);
  }
}

// Time 1 with the low-passes open and the reads held still is a lossless tank: it keeps ringing.
TEST(Reverb, TimeOneWithOpenLowPassAndStillReadsRingsOn) {
  Settings s;
  s.time = 1.0f;
  s.lp = 1.0f;
  s.modulation_scale = 0.0f;
  Rig rig(s);
  const size_t burst = 4800, total = 6 * 48000;
  std::vector<float> left = Noise(total, 0.5f, 4), right = Noise(total, 0.5f, 5);
  std::fill(left.begin() + burst, left.end(), 0.0f);
  std::fill(right.begin() + burst, right.end(), 0.0f);
  rig.Run(left, right);
  EXPECT_GT(DecayRate(left, kRate, 2400, 40.0, burst + 4800), -1.0);  // dB per second
  const std::vector<float> last_second(left.end() - 48000, left.end());
  EXPECT_GT(Rms(last_second), 0.03);
}

// The modulated reads make the reverb time-variant: an impulse a little later comes out as a
// different tail. With modulation scale 0 the reads sit still and the tail is the same.
TEST(Reverb, ModulationMovesTheTailAndScaleZeroHoldsItStill) {
  const struct {
    float scale;
    double min_difference, max_difference;  // RMS of the difference over RMS of the tail
  } cases[] = {{0.0f, 0.0, 0.0}, {1.0f, 0.05, 2.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    Settings s;
    s.modulation_scale = c.scale;
    const size_t shift = 777, n = 96000;
    Rig early(s), late(s);
    std::vector<float> el(n, 0.0f), er(n, 0.0f), ll(n + shift, 0.0f), lr(n + shift, 0.0f);
    el[0] = er[0] = 0.5f;
    ll[shift] = lr[shift] = 0.5f;
    early.Run(el, er);
    late.Run(ll, lr);
    const std::vector<float> late_left(ll.begin() + shift, ll.end());
    std::vector<float> difference(n);
    for (size_t i = 0; i < n; ++i) difference[i] = el[i] - late_left[i];
    const double ratio = Rms(difference) / Rms(el);
    EXPECT_GE(ratio, c.min_difference);
    EXPECT_LE(ratio, c.max_difference);
  }
}

// The reverb frame calls it one frame at a time, the voice once per chunk; calls of four frames
// or more run stage by stage over blocks. Every call size gives the same bits, in the output and
// in the memory, through a wrap of the write index, with clipping words and with still reads.
TEST(Reverb, CallSizeDoesNotChangeTheOutputOrTheMemory) {
  struct Case {
    const char* name;
    Settings settings;
    float amplitude;
  };
  Settings ringing;
  ringing.time = 1.0f;
  ringing.lp = 1.0f;
  Settings still;
  still.modulation_scale = 0.0f;
  still.lp = 0.3f;
  Settings dry;
  dry.amount = 0.35f;
  dry.diffusion = 0.8f;
  const Case cases[] = {
      {"default", Settings{}, 0.5f},
      {"clipping and ringing", ringing, 8.0f},
      {"still reads", still, 0.5f},
      {"partly dry", dry, 1.0f},
  };
  constexpr size_t kFrames = 40000;  // more than the 32768 words: the write index wraps
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> in_left = Noise(kFrames, c.amplitude, 6), in_right = Noise(kFrames, c.amplitude, 7);
    std::vector<float> reference_left = in_left, reference_right = in_right;
    Rig reference(c.settings);
    reference.Run(reference_left, reference_right, 1);
    // The blocks' stages at every vector width the machine offers.
    tolvane::test::ForEachVectorWidth([&](BK::VectorWidth) {
      for (size_t chunk : {3u, 4u, 5u, 24u, 31u, 32u, 33u, 100u}) {
        SCOPED_TRACE(chunk);
        std::vector<float> left = in_left, right = in_right;
        Rig rig(c.settings);
        rig.Run(left, right, chunk);
        EXPECT_EQ(0, std::memcmp(left.data(), reference_left.data(), kFrames * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(right.data(), reference_right.data(), kFrames * sizeof(float)));
        EXPECT_EQ(rig.memory, reference.memory);
      }
    });
  }
}

TEST(Reverb, ClearSilencesTheTailAtOnce) {
  Settings s;
  s.lp = 0.3f;  // a slow low-pass keeps state of its own
  Rig rig(s);
  std::vector<float> left = Noise(9600, 0.5f, 8), right = Noise(9600, 0.5f, 9);
  rig.Run(left, right);
  rig.reverb.Clear();
  std::vector<float> tail_left(9600, 0.0f), tail_right(9600, 0.0f);
  rig.Run(tail_left, tail_right, 1);
  EXPECT_TRUE(AllZero(tail_left));
  EXPECT_TRUE(AllZero(tail_right));
}

// A loud input into a lossless tank: the 16-bit memory clips, the tail keeps ringing at a level
// bounded by the clipped memory (each branch output is at most about 3), and nothing blows up.
TEST(Reverb, LoudInputStaysFiniteAndTheRingingTankStaysBounded) {
  Settings s;
  s.time = 1.0f;
  s.lp = 1.0f;
  Rig rig(s);
  std::vector<float> left = Noise(48000, 1000.0f, 10), right = Noise(48000, 1000.0f, 11);
  rig.Run(left, right);
  EXPECT_TRUE(AllFinite(left));
  EXPECT_TRUE(AllFinite(right));
  std::vector<float> tail_left(48000, 0.0f), tail_right(48000, 0.0f);
  rig.Run(tail_left, tail_right);
  EXPECT_TRUE(AllFinite(tail_left));
  EXPECT_LE(PeakAbs(tail_left), 6.1);
  EXPECT_LE(PeakAbs(tail_right), 6.1);
  EXPECT_GT(Rms(tail_left), 0.05);  // still ringing a second later
}

}  // namespace
}  // namespace reso
