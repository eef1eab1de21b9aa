#include "engine/effects/reverb/stormy_reverb.h"

#include <numbers>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/reso/random.h"
#include "tests/support/audio_analysis.h"

namespace Tolvane {
namespace {

using tolvane::test::AllFinite;
using tolvane::test::AllZero;
using tolvane::test::DecayTime;
using tolvane::test::PeakAbs;
using tolvane::test::Rms;
using tolvane::test::ToneMagnitude;

constexpr double kRate = 48000.0;

struct Settings {
  float size = 0.5f, damping = 0.5f, width = 1.0f, modulation = 0.35f;
  bool freeze = false;
};

// The reverb frame's settings for "Stormy".
void Apply(StormyReverb& s, const Settings& v) {
  s.mRoomSize = 0.94f * v.size + 0.05f;
  s.mDiffusion = 0.5f * v.width + 0.3f;
  s.mAmount = 1.0f;
  if (v.freeze) {
    s.mInputGain = 0.0f;
    s.mDecay = 1.0f;
    s.mLowPass = 1.0f;
    s.mHighPass = 0.0f;
    s.mModDepth = 0.0f;
    s.mModSpeed = 0.0f;
  } else {
    s.mInputGain = 0.5f;
    s.mDecay = 0.72f * v.size + 0.25f;
    s.mLowPass = std::clamp(0.9f * (1.0f - v.damping) + 0.03f, 0.03f, 0.93f);
    s.mHighPass = std::clamp(0.12f * (1.0f - v.damping) + 0.01f, 0.01f, 0.2f);
    s.mModDepth = v.modulation * (72.0f * v.size + 6.0f);
    s.mModSpeed = v.modulation * (0.22f * v.size + 0.04f);
  }
  s.mFrozen = v.freeze ? 1 : 0;
}

// A reverb with its own ring, both on the heap.
struct Rig {
  std::vector<uint16_t> ring = std::vector<uint16_t>(StormyReverb::kRingSize);
  std::unique_ptr<StormyReverb> reverb = std::make_unique<StormyReverb>();

  explicit Rig(const Settings& settings, uint32_t seed = 1) {
    dsp::Random::Seed(seed);
    reverb->Init(ring.data());
    Apply(*reverb, settings);
    reverb->mRoomSizeSmoothed = reverb->mRoomSize;
  }

  // Left output of `frames` frames; `input(i)` gives both input channels of frame i.
  template <typename Input>
  std::vector<float> Render(size_t frames, Input input) {
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i) {
      float l = input(i, 0), r = input(i, 1);
      reverb->Process(&l, &r, 1);
      out[i] = l;
    }
    return out;
  }
  std::vector<float> RenderSilence(size_t frames) {
    return Render(frames, [](size_t, int) { return 0.0f; });
  }
};

// White noise in [-amplitude, amplitude] plus an offset, independent per channel.
struct Noise {
  std::mt19937 generator;
  std::uniform_real_distribution<float> unit;
  float offset;
  Noise(float amplitude, float dc = 0.0f, uint32_t seed = 3)
      : generator(seed), unit(-amplitude, amplitude), offset(dc) {}
  float operator()(size_t, int) { return unit(generator) + offset; }
};

TEST(StormyReverb, SilenceAfterInitIsExact) {
  Rig rig(Settings{});
  EXPECT_TRUE(AllZero(rig.RenderSilence(48000)));
}

// Init and Clear each restart the nine modulators with targets 2r - 1 from nine fresh draws of the
// shared random source.
TEST(StormyReverb, InitAndClearDrawNineTargetsEach) {
  const uint32_t seed = 12345;
  dsp::Random::Seed(seed);
  std::vector<float> expected;
  for (int k = 0; k < 18; ++k) expected.push_back(2.0f * dsp::Random::GetFloat() - 1.0f);
  const uint32_t afterEighteen = dsp::Random::state();

  Rig rig(Settings{}, seed);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(rig.reverb->mModulators[k].target, expected[k]) << k;
  rig.reverb->Clear();
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(rig.reverb->mModulators[k].target, expected[9 + k]) << k;
    EXPECT_EQ(rig.reverb->mModulators[k].previous, 0.0f);
    EXPECT_EQ(rig.reverb->mModulators[k].phase, 0.0f);
  }
  EXPECT_EQ(dsp::Random::state(), afterEighteen);
}

class StormyFreeze : public ::testing::TestWithParam<float> {};

// A tail with a DC offset in its input is frozen, then either left alone or fed loud noise. The
// frozen tail keeps its level for seconds, ignores the new input completely and keeps its mean
// near zero.
TEST_P(StormyFreeze, HoldsTheTailShutsTheInputAndKeepsNoOffset) {
  const float size = GetParam();
  Settings playing;
  playing.size = size;
  Settings frozen = playing;
  frozen.freeze = true;
  const size_t fill = 24000, hold = 5 * 48000, window = 24000;

  Rig quiet(playing), loud(playing);
  quiet.Render(fill, Noise(0.5f, 0.3f));
  loud.Render(fill, Noise(0.5f, 0.3f));
  ASSERT_EQ(quiet.ring, loud.ring);
  Apply(*quiet.reverb, frozen);
  Apply(*loud.reverb, frozen);
  const std::vector<float> held = quiet.RenderSilence(hold);
  const std::vector<float> fed = loud.Render(hold, Noise(1.0f, 0.5f, 9));

  // No new input: the rings stay identical (the outputs differ only by rounding, since the engine
  // mixes its input back out at zero share).
  EXPECT_EQ(quiet.ring, loud.ring);
  for (size_t i = 0; i < hold; i += 997) ASSERT_NEAR(fed[i], held[i], 1e-5f) << i;

  const double first = Rms(held.data(), window);
  ASSERT_GT(first, 0.05);
  for (size_t start = window; start + window <= hold; start += window) {
    SCOPED_TRACE(start);
    const float* w = held.data() + start;
    double mean = 0.0;
    for (size_t i = 0; i < window; ++i) mean += w[i];
    mean /= static_cast<double>(window);
    EXPECT_GT(Rms(w, window), 0.5 * first);  // within 6 dB after up to 5 s
    EXPECT_LT(std::fabs(mean), 0.02);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, StormyFreeze, ::testing::Values(0.2f, 0.8f));

struct DecayCase {
  float size, damping;
};

class StormyDecay : public ::testing::TestWithParam<DecayCase> {};

// Each loop pass multiplies the tail by `decay` (the filters and the clipper only take away), so
// 60 dB take 60 / (-20 log10 decay^2) round trips through both loops. A round trip lasts at least
// the two long delays and at most that plus the allpasses' longest group delay,
// (1 + kap) / (1 - kap) times their lengths, plus the modulation.
TEST_P(StormyDecay, TailFallsSixtyDecibelsWithinTheLoopBound) {
  const DecayCase c = GetParam();
  Settings settings;
  settings.size = c.size;
  settings.damping = c.damping;
  Rig rig(settings);
  const double room = 0.94 * c.size + 0.05;
  const double decay = 0.72 * c.size + 0.25;
  const double kap = 0.8;  // width 1
  const double depth = 0.35 * (72.0 * c.size + 6.0);
  const double roundTrips = 60.0 / (-40.0 * std::log10(decay));
  const double shortest = room * (3410 + 4781);
  const double longest = shortest + (1 + kap) / (1 - kap) * room * (1252 + 1737 + 1512 + 1362) + 4 * depth;
  const double lower = roundTrips * shortest / kRate, upper = roundTrips * longest / kRate;

  const size_t burst = 4800;
  Noise noise(0.5f);
  const std::vector<float> out = rig.Render(burst + static_cast<size_t>((upper + 0.5) * kRate),
                                            [&](size_t i, int ch) { return i < burst ? noise(i, ch) : 0.0f; });
  const double t60 = DecayTime(out, kRate, 60.0, 2400, burst);
  ASSERT_GT(t60, 0.0) << "never fell by 60 dB";
  EXPECT_LE(t60, upper);
  EXPECT_GE(t60, lower);
}

INSTANTIATE_TEST_SUITE_P(Settings, StormyDecay,
                         ::testing::Values(DecayCase{0.0f, 0.0f}, DecayCase{0.0f, 1.0f}, DecayCase{0.5f, 0.0f},
                                           DecayCase{0.5f, 1.0f}));

// Everything the ring returns lies within [-1, 1); the only path that scales with the input is the
// diffusers' direct path, so the output stays finite and within a fixed multiple of the input.
// Non-finite input enters as silence and leaves the loops working.
TEST(StormyReverb, LoudOrBrokenInputKeepsTheOutputFiniteAndBounded) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float amplitude : {1.0f, 1000.0f}) {
    SCOPED_TRACE(amplitude);
    Settings settings;
    settings.size = 1.0f;
    settings.damping = 0.0f;
    Rig rig(settings);
    rig.reverb->mShimmerAmount = 0.35f;
    rig.reverb->mShifterRatio = 2.0f;
    const std::vector<float> out = rig.Render(96000, Noise(amplitude));
    EXPECT_TRUE(AllFinite(out));
    EXPECT_LT(PeakAbs(out), 2.0 * amplitude + 8.0);

    // A burst of infinities and NaNs, then silence: the tail goes on and stays finite.
    const std::vector<float> after =
        rig.Render(48000, [&](size_t i, int ch) { return i < 64 ? (ch == 0 ? inf : nan) : 0.0f; });
    EXPECT_TRUE(AllFinite(std::vector<float>(after.begin() + 64, after.end())));
    EXPECT_GT(Rms(after.data() + 24000, 24000), 1e-3);
  }
}

// Shimmer feeds the loops through a pitch shifter: an octave up puts energy an octave above a tone.
TEST(StormyReverb, ShimmerAddsTheShiftedPitchToTheTail) {
  auto octaveInTail = [](float amount) {
    Settings settings;
    settings.size = 0.7f;
    settings.damping = 0.0f;
    settings.modulation = 0.0f;
    Rig rig(settings);
    rig.reverb->mShimmerAmount = amount;
    rig.reverb->mShifterRatio = amount > 0.0f ? 2.0f : 1.0f;
    const size_t tone = 9600;
    const std::vector<float> out = rig.Render(tone + 48000, [&](size_t i, int) {
      return i < tone ? 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 400.0 * i / kRate)) : 0.0f;
    });
    return ToneMagnitude(out, 800.0, kRate, tone + 4800, tone + 28800) /
           ToneMagnitude(out, 400.0, kRate, tone + 4800, tone + 28800);
  };
  const double plain = octaveInTail(0.0f), shimmer = octaveInTail(0.35f);
  EXPECT_GT(shimmer, 10.0 * plain) << "plain " << plain << " shimmer " << shimmer;
}

}  // namespace
}  // namespace Tolvane
