/*
 * Unit tests for the reso DSP building blocks: the state-variable filter's tangent approximations,
 * response and unit-damping step, the Chamberlin band-pass, the DC blocker, the recursive cosine,
 * the fixed delay line with its cursor and allpass, the peak limiter and the parameter ramp. Each
 * test builds fresh objects and drives them with impulses, tones, constants or pseudo-random
 * noise. Outputs are compared with closed-form values within tolerances, or bit for bit with a
 * plain per-sample computation written in the test itself. The tests share no state, so they can
 * run in any order.
 */
#include <numbers>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <xmmintrin.h>

#include "engine/reso/chamberlin_filter.h"
#include "engine/reso/dc_block_filter.h"
#include "engine/reso/fixed_delay_line.h"
#include "engine/reso/parameter_ramp.h"
#include "engine/reso/peak_limiter.h"
#include "engine/reso/recursive_cosine.h"
#include "engine/reso/state_variable_filter.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/bit_compare.h"

namespace reso {
namespace {

using tolvane::test::ToneMagnitude;

// A default-constructed filter must already hold the coefficients of the one-term setup at
// frequency 0.01 and resonance 100. The one-term g of 0.0314275 sits just above tan(0.01 pi) =
// 0.0314263.
TEST(StateVariableFilter, ResetStateIsTheOneTermSetupAtOneHundredthResonance100) {
  StateVariableFilter reset;
  StateVariableFilter set;
  set.SetFrequencyAndResonance<FrequencyApproximation::kOneTerm>(0.01f, 100.0f);
  EXPECT_NEAR(set.g(), 0.0314275f, 1e-6f);
  EXPECT_NEAR(set.h(), 0.9987f, 1e-4f);
  EXPECT_NEAR(reset.g(), set.g(), 1e-6f);
  EXPECT_NEAR(reset.r(), set.r(), 1e-7f);
  EXPECT_NEAR(reset.h(), set.h(), 1e-4f);
}

TEST(StateVariableFilter, TangentApproximations) {
  struct Case {
    float f;
    float one, two, six;
  };
  // Expected values of the polynomials; tan(pi f) itself is 0.0314 and 1 at these points.
  const Case cases[] = {
      {0.01f, 0.0314275f, 0.0314263f, 0.0314263f},
      {0.25f, 0.9664f, 0.9978f, 0.9976f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    EXPECT_NEAR(TanPi<FrequencyApproximation::kOneTerm>(c.f), c.one, 2e-4f);
    EXPECT_NEAR(TanPi<FrequencyApproximation::kTwoTerm>(c.f), c.two, 2e-4f);
    EXPECT_NEAR(TanPi<FrequencyApproximation::kSixTerm>(c.f), c.six, 2e-4f);
  }
  // The six-term form stays within 0.5 % of tan(pi f) up to a quarter of the rate.
  for (float f = 0.001f; f < 0.25f; f += 0.01f)
    EXPECT_NEAR(TanPi<FrequencyApproximation::kSixTerm>(f) / std::tan(std::numbers::pi_v<float> * f), 1.0f, 5e-3f) << f;
}

TEST(StateVariableFilter, LowPassPassesBelowAndCutsAboveTheCorner) {
  const double rate = 48000.0, corner = 1000.0;
  // Each probe builds a fresh filter, low-passes 9600 samples (0.2 s) of a unit sine in place and
  // measures the tone over the last 4800 samples, after the start-up transient. Dividing by 0.5
  // scales the reading so that an unfiltered unit sine gives 1, as the 100 Hz expectation shows.
  auto gain_at = [&](double hz) {
    StateVariableFilter svf;
    svf.SetFrequencyAndResonance<FrequencyApproximation::kSixTerm>(static_cast<float>(corner / rate), 0.7071f);
    std::vector<float> x(9600);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
    svf.ProcessLowPass(x.data(), x.data(), static_cast<int>(x.size()));
    return ToneMagnitude(x, hz, rate, 4800) / 0.5;
  };
  EXPECT_NEAR(gain_at(100.0), 1.0, 0.02);
  EXPECT_NEAR(gain_at(corner), std::sqrt(0.5), 0.02);  // -3 dB at the corner, Butterworth Q
  // Two octaves above the corner, a second-order low-pass falls as (corner / f)^2 = (1/4)^2 =
  // 1/16, about -24 dB.
  EXPECT_NEAR(gain_at(4 * corner), 1.0 / 16.0, 0.01);  // 12 dB per octave above it
}

TEST(StateVariableFilter, UnitDampingStepIsTheGeneralStepBitForBit) {
  // Filters set with resonance 1 (r exactly 1), from a quiet one to one near the top.
  for (const float f : {0.0f, 0.001f, 0.05f, 0.499f}) {
    SCOPED_TRACE(f);
    StateVariableFilter general, unit;
    general.SetFrequencyAndResonance<FrequencyApproximation::kOneTerm>(f, 1.0f);
    unit.SetFrequencyAndResonance<FrequencyApproximation::kOneTerm>(f, 1.0f);
    // The fast path can only match bit for bit when the general step multiplies by an r that is
    // exactly 1.
    ASSERT_EQ(unit.r(), 1.0f);
    for (int i = 0; i < 4000; ++i) {
      // Bursts of 40 samples in every 97: (i * 7919) % 201 - 100 lies in -100..100, so the values
      // are hundredths in -1..1. The silent gaps between bursts also compare the decaying tails.
      const float x = i % 97 < 40 ? static_cast<float>((i * 7919) % 201 - 100) * 0.01f : 0.0f;
      EXPECT_EQ(unit.ProcessLowPassUnitDamping(x), general.ProcessLowPass(x));
    }
    // The states are compared after the loop, so a difference that has not yet reached the output
    // still fails.
    EXPECT_EQ(unit.s1(), general.s1());
    EXPECT_EQ(unit.s2(), general.s2());
  }
}

TEST(ChamberlinFilter, BandPassRingsAtItsFrequency) {
  ChamberlinFilter filter;
  // A resonance of 50 keeps the impulse ringing over most of the 0.2 s, so the zero-crossing count
  // measures the band-pass frequency to within 2 Hz.
  filter.SetFrequencyAndResonance(500.0f / 48000.0f, 50.0f);
  std::vector<float> out(9600);
  for (size_t i = 0; i < out.size(); ++i) {
    filter.Process(i == 0 ? 1.0f : 0.0f);
    out[i] = filter.bp();
  }
  EXPECT_NEAR(tolvane::test::ZeroCrossingFrequency(out, 48000.0), 500.0, 2.0);
}

TEST(DcBlockFilter, RemovesAConstantOffset) {
  DcBlockFilter filter;
  // The coefficient is 1 - 10/48000, about 0.99979. After two seconds of a constant 1, the output
  // must have fallen below 0.01.
  filter.Init(1.0f - 10.0f / 48000.0f);
  float y = 0.0f;
  for (int i = 0; i < 48000 * 2; ++i) y = filter.Process(1.0f);
  EXPECT_LT(std::fabs(y), 0.01f);
}

TEST(RecursiveCosine, SequencesAtCharacteristicFrequencies) {
  struct Case {
    float fr;
    float k;
    std::vector<float> outputs;
  };
  // The expectations fit k = 2 cos(2 pi fr) and outputs (1 + cos(2 pi fr n)) / 2 for n = 0, 1, ...
  // For example, at fr 0.25 the cosine runs 1, 0, -1, 0, 1, which gives 1, 0.5, 0, 0.5, 1.
  const Case cases[] = {
      {0.0f, 2.0f, {1, 1, 1, 1, 1}},
      {0.5f, -2.0f, {1, 0, 1, 0, 1}},
      {0.25f, 0.0f, {1, 0.5f, 0, 0.5f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fr);
    RecursiveCosine osc;
    osc.Init(c.fr);
    EXPECT_FLOAT_EQ(osc.k(), c.k);
    for (float expected : c.outputs) EXPECT_NEAR(osc.Next(), expected, 1e-6f);
  }
}

TEST(FixedDelayLine, ReadsAtIntegerAndFractionalDelays) {
  FixedDelayLine<float, 16> line;
  line.Init();
  // The writes are 1, 4, ..., 64, and delay d reads the d-th newest, so Read(3) is 6^2 = 36.
  // ReadLinear(2.25) lies a quarter of the way from delay 2 (49) toward delay 3 (36).
  for (int i = 1; i <= 8; ++i) line.Write(static_cast<float>(i * i));  // newest is 64 at delay 1
  EXPECT_EQ(line.Read(1), 64.0f);
  EXPECT_EQ(line.Read(3), 36.0f);
  EXPECT_EQ(line.Read(), 64.0f);  // default delay 1
  EXPECT_FLOAT_EQ(line.ReadLinear(2.25f), 49.0f + (36.0f - 49.0f) * 0.25f);
  // At whole delays the Hermite read must return the stored sample itself, with no interpolation
  // error.
  for (int d = 1; d <= 6; ++d) EXPECT_EQ(line.ReadHermite(static_cast<float>(d)), line.Read(d)) << d;
  // Samples of a quadratic are interpolated exactly by the cubic.
  EXPECT_NEAR(line.ReadHermite(2.5f), 6.5f * 6.5f, 1e-4f);
  // Indices wrap: after 16 more writes the oldest cells are overwritten in order.
  for (int i = 0; i < 16; ++i) line.Write(static_cast<float>(100 + i));
  // The 16 new values 100..115 fill every cell of the 16-cell line, so delay 16 reaches the oldest
  // of them, 100.
  EXPECT_EQ(line.Read(16), 100.0f);
}

TEST(FixedDelayLine, CursorReadsAndWritesAsTheLine) {
  // A line and a copy driven through a cursor stay equal, and the cubic worked out ahead around a
  // whole delay reads as the Hermite read at any fraction past it.
  FixedDelayLine<float, 16> line, copy;
  line.Init();
  copy.Init();
  // Writes through the cursor change only the cursor's position until Commit. Until then, copy's
  // own reads still see its state from before the loop.
  auto cursor = copy.cursor();
  for (int i = 0; i < 40; ++i) {
    const float x = static_cast<float>((i * 37) % 23) - 11.0f;
    // Allpass both reads and writes, so each step keeps the line and the cursor's view holding the
    // same samples.
    EXPECT_EQ(cursor.Allpass(x, 5, 0.3f), line.Allpass(x, 5, 0.3f)) << i;
    for (const float d : {1.0f, 2.75f, 7.5f, 14.125f}) {
      using Tap = FixedDelayLine<float, 16>::Tap;
      EXPECT_EQ(cursor.ReadHermite(d), line.ReadHermite(d));
      // Tap(d) splits the delay into a whole part i and a fraction t. HermiteAround(i) sets up the
      // cubic once, and At(t) evaluates it.
      EXPECT_EQ(cursor.ReadLinear(Tap(d)), line.ReadLinear(d));
      EXPECT_EQ(cursor.HermiteAround(Tap(d).i).At(Tap(d).t), line.ReadHermite(d));
    }
  }
  // Commit hands the cursor's write position back to copy; only then can copy's reads match line
  // at every delay.
  copy.Commit(cursor);
  for (size_t d = 0; d < 16; ++d) EXPECT_EQ(copy.Read(d), line.Read(d)) << d;
}

TEST(FixedDelayLine, AllpassIsLossless) {
  FixedDelayLine<float, 256> line;
  line.Init();
  double energy = 0.0;
  for (int i = 0; i < 4096; ++i) {
    // 4096 samples give the 37-sample loop about 110 passes, so the impulse's energy has almost
    // all left the line by the end.
    const float y = line.Allpass(i == 0 ? 1.0f : 0.0f, 37, 0.6f);
    energy += static_cast<double>(y) * y;
  }
  EXPECT_NEAR(energy, 1.0, 1e-4);
}

TEST(PeakLimiter, SoftLimitAndSettling) {
  // These values fit x (27 + x^2) / (27 + 9 x^2): at 1 this is 28/36, at 3 it is 108/108 = 1, and
  // at 0.8 it is about 0.675.
  EXPECT_NEAR(SoftLimit(1.0f), 28.0f / 36.0f, 1e-6f);
  EXPECT_NEAR(SoftLimit(3.0f), 1.0f, 1e-6f);
  PeakLimiter limiter;
  limiter.Init();
  std::vector<float> left(48000, 1.0f), right(48000, 1.0f);
  // With a pre-gain of 2, both channels read 2 and their difference reads 0, so the peak settles
  // at 2. The gain then becomes 1/2, and the output is SoftLimit(0.8 * 0.5 * 2) = SoftLimit(0.8).
  limiter.Process(left.data(), right.data(), 48000, 2.0f);
  EXPECT_NEAR(limiter.peak(), 2.0f, 1e-3f);
  EXPECT_NEAR(left.back(), SoftLimit(0.8f), 1e-4f);
  EXPECT_NEAR(SoftLimit(0.8f), 0.675f, 1e-3f);
  EXPECT_EQ(left.back(), right.back());
}

// The limiter's block loop against the plain per-sample limiter, bit for bit: swells above unity
// and back, in calls of every length around the lanes and the blocks.
TEST(PeakLimiter, BlocksGiveTheBitsOfThePerSampleLimiter) {
  std::vector<float> left(6000), right(6000);
  uint32_t noise = 9;
  for (size_t i = 0; i < left.size(); ++i) {
    // (i / 700) % 3 cycles 0, 1, 2, so every 700 samples the level steps through 0, 4 and 8 and
    // then back to silence.
    const float swell = 4.0f * static_cast<float>((i / 700) % 3);
    left[i] = swell * tolvane::test::NextNoise(noise);
    right[i] = swell * tolvane::test::NextNoise(noise);
  }
  std::vector<float> plain_left = left, plain_right = right;
  // The reference restates the limiter. The peak starts at 0.5 and must equal the limiter's state
  // after Init for the bits to agree.
  float peak = 0.5f;
  const float pre_gain = 1.4f;
  for (size_t i = 0; i < left.size(); ++i) {
    const float l = plain_left[i] * pre_gain;
    const float r = plain_right[i] * pre_gain;
    // The detector also watches |r - l|, so wide stereo material is limited even when each channel
    // alone is lower.
    const float p = std::max({std::fabs(l), std::fabs(r), std::fabs(r - l)});
    // The one-pole follower rises fast (0.05 per sample) and falls very slowly (0.00002). Gain
    // stays at 1 until the peak passes unity, then becomes 1 / peak.
    peak += (p > peak ? 0.05f : 0.00002f) * (p - peak);
    const float gain = peak <= 1.0f ? 1.0f : 1.0f / peak;
    plain_left[i] = SoftLimit(0.8f * gain * l);
    plain_right[i] = SoftLimit(0.8f * gain * r);
  }
  PeakLimiter limiter;
  limiter.Init();
  size_t done = 0;
  // n % 70 + 1 cycles the call lengths 1, 2, ..., 70, 1, ..., so the calls start and end at every
  // offset within the limiter's lanes and blocks.
  for (int n = 1; done < left.size(); n = n % 70 + 1) {
    const size_t count = std::min<size_t>(static_cast<size_t>(n), left.size() - done);
    limiter.Process(left.data() + done, right.data() + done, static_cast<int>(count), pre_gain);
    done += count;
  }
  EXPECT_TRUE(tolvane::test::SameSamples(left.data(), plain_left.data(), left.size()));
  EXPECT_TRUE(tolvane::test::SameSamples(right.data(), plain_right.data(), right.size()));
  // The follower state carried across all the calls must also end at the same bits.
  EXPECT_TRUE(tolvane::test::SameBits(limiter.peak(), peak));
}

TEST(ParameterRamp, ReachesTheTargetOnTheLastSampleAndStoresIt) {
  float stored = 1.0f;
  std::vector<float> values;
  {
    // The ramp goes from 1 to 3 in 4 steps of 0.5: 1.5, 2, 2.5, 3. Once the ramp leaves scope,
    // stored holds the target.
    ParameterRamp ramp(stored, 3.0f, 4);
    for (int i = 0; i < 4; ++i) values.push_back(ramp.Next());
  }
  EXPECT_FLOAT_EQ(values[0], 1.5f);
  EXPECT_FLOAT_EQ(values[3], 3.0f);
  EXPECT_EQ(stored, 3.0f);
}

}  // namespace
}  // namespace reso
