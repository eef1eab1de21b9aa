/*
 * Checks the lookup tables and helpers that the synth engine reads, each against a value computed
 * directly in double precision: pitch ratios against two to the power of semitones over twelve,
 * table entries against their formulas, and fixed entries of the stiffness, quantizer and chord
 * tables. Interpolation is checked by reading between entries of two of these tables. The random
 * generator is checked against its recurrence computed by hand, and the block fill against draws
 * taken one word at a time.
 */
#include <numbers>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/reso/random.h"
#include "engine/reso/tables.h"

namespace {

// Each ratio is divided by the expected value, so the tolerance is relative. Whole and half
// semitones must hold within about 1e-7, while values off that grid, such as 7.3 and the near-edge
// 127.9, get a looser 3e-4.
TEST(SemitonesToRatio, MatchesTwoToTheTwelfth) {
  struct Case {
    float semitones;
    double ratio;
    double tolerance;  // relative
  };
  const Case cases[] = {
      {0.0f, 1.0, 1e-7},
      {12.0f, 2.0, 1e-7},
      {-0.5f, std::pow(2.0, -1.0 / 24.0), 6e-8},
      {-12.0f, 0.5, 1e-7},
      {7.3f, std::pow(2.0, 7.3 / 12.0), 3e-4},
      {-127.9f, std::pow(2.0, -127.9 / 12.0), 3e-4},
      {127.9f, std::pow(2.0, 127.9 / 12.0), 3e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.semitones);
    EXPECT_NEAR(dsp::SemitonesToRatio(c.semitones) / c.ratio, 1.0, c.tolerance);
  }
}

// Every input below -128, including minus infinity and NaN, gives exactly the result for -128.
// Every input from 128 upward gives exactly the result for 127.999, and that result is within 3e-4
// of two to the 128/12.
TEST(SemitonesToRatio, ClampsOutsideItsDomain) {
  const float low = dsp::SemitonesToRatio(-128.0f);
  const float high = dsp::SemitonesToRatio(127.999f);
  const float inf = std::numeric_limits<float>::infinity();
  for (float x : {-165.0f, -1e30f, -inf, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(dsp::SemitonesToRatio(x), low) << x;
  for (float x : {128.0f, 178.0f, 1e30f, inf}) EXPECT_EQ(dsp::SemitonesToRatio(x), high) << x;
  EXPECT_NEAR(high / std::pow(2.0, 128.0 / 12.0), 1.0, 3e-4);
}

// At indices 0, 1, 100 and 255, each entry must equal its formula evaluated in double and rounded
// to float. The filter tables all derive from g = tan(pi * 0.497 * i / 256): at i = 0, g is 0, so
// h and gain are both 1 and r is 1/0.01 = 100.
TEST(Tables, FollowTheirFormulasAtSamplePoints) {
  const double pi = std::numbers::pi;
  for (int i : {0, 1, 100, 255}) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(dsp::lut_pitch_ratio_high[i], static_cast<float>(std::pow(2.0, (i - 128) / 12.0)));
    EXPECT_FLOAT_EQ(dsp::lut_pitch_ratio_low[i], static_cast<float>(std::pow(2.0, i / 3072.0)));
    EXPECT_FLOAT_EQ(reso::lut_4_decades[i], static_cast<float>(std::pow(10.0, 4.0 * i / 256.0)));
    const double g = std::tan(pi * 0.497 * i / 256.0);
    EXPECT_FLOAT_EQ(reso::lut_approx_svf_g[i], static_cast<float>(g));
    EXPECT_FLOAT_EQ(reso::lut_approx_svf_h[i], static_cast<float>(1.0 / ((1.0 + g) * (1.0 + g))));
    EXPECT_FLOAT_EQ(reso::lut_approx_svf_gain[i], static_cast<float>(1.0 / (1.0 + g)));
    EXPECT_FLOAT_EQ(reso::lut_approx_svf_r[i], static_cast<float>(1.0 / (0.01 + 2.0 * i / 256.0)));
  }
  // One and a quarter cycles of sine: the cosine is 1024 entries later.
  EXPECT_EQ(reso::lut_sine[0], 0.0f);
  EXPECT_FLOAT_EQ(reso::lut_sine[1024], 1.0f);
  EXPECT_FLOAT_EQ(reso::lut_sine[5120], 1.0f);
  EXPECT_NEAR(reso::lut_sine[2048], 0.0f, 1e-6f);
  EXPECT_NEAR(reso::lut_svf_shift[0], 0.25f, 1e-7f);
  EXPECT_NEAR(reso::lut_svf_shift[12], std::atan(0.5) / pi, 1e-7);
  EXPECT_EQ(reso::lut_4_decades[256], 10000.0f);
}

// The table starts at -1/16 and is exactly 0 in its middle stretch. Its last two entries are
// exactly 2, and across all 257 entries it never decreases.
TEST(Tables, StiffnessPiecesMeet) {
  EXPECT_FLOAT_EQ(reso::lut_stiffness[0], -0.0625f);
  EXPECT_EQ(reso::lut_stiffness[70], 0.0f);  // x = 0.273: the flat middle
  // 0.3 <= x < 0.9: rises from 0 to about 1 at 0.9; then to 2 at the top.
  EXPECT_NEAR(reso::lut_stiffness[77], 0.0f, 1e-3f);
  EXPECT_NEAR(reso::lut_stiffness[230], 1.0f, 0.05f);
  EXPECT_EQ(reso::lut_stiffness[255], 2.0f);
  EXPECT_EQ(reso::lut_stiffness[256], 2.0f);
  for (int i = 1; i < 257; ++i) EXPECT_GE(reso::lut_stiffness[i], reso::lut_stiffness[i - 1]) << i;
}

TEST(Tables, QuantizerPlateausSitAtMusicalRatios) {
  const auto& q = reso::lut_fm_frequency_quantizer;
  EXPECT_EQ(q[0], -12.0f);
  EXPECT_EQ(q[61], 12.0f);
  EXPECT_EQ(q[128], 36.0f);
  EXPECT_NEAR(q[83], 12.0 * std::log2(3.0), 0.01);
  EXPECT_NEAR(q[43], 12.0 * std::log2(std::sqrt(2.0)), 0.01);
}

// The position runs from 0 to 1 and is scaled by the given size: 0.5 * 256 lands on entry 128,
// 10^(4 * 128 / 256) = 100. Half a step more lands midway between entries 128 and 129. The
// position 61.5 falls between entries 61 and 62, so an exact 12 needs both entries on the same
// plateau.
TEST(Interpolate, ReadsBetweenEntries) {
  EXPECT_NEAR(dsp::Interpolate(reso::lut_4_decades, 0.5f, 256.0f), 100.0f, 1e-3f);
  EXPECT_NEAR(dsp::Interpolate(reso::lut_4_decades, 0.5f + 0.5f / 256.0f, 256.0f),
              0.5f * (reso::lut_4_decades[128] + reso::lut_4_decades[129]), 1e-2f);
  EXPECT_EQ(dsp::Interpolate(reso::lut_fm_frequency_quantizer, 61.5f / 128.0f, 128.0f), 12.0f);
}

// Row 2 of the string-synth chords is zero across all 11 chords and all 8 offsets.
TEST(ChordTables, RowsAndUnusedEntries) {
  EXPECT_EQ(reso::chords[0][1][7], 19.0f);
  EXPECT_EQ(reso::chords[1][9][3], 11.0f);
  EXPECT_EQ(reso::chords[3][10][0], -12.0f);
  EXPECT_EQ(reso::chords[2][4][1], reso::chords[3][4][1]);
  EXPECT_EQ(reso::string_synth_chords[3][2][0], 5.0f);
  EXPECT_EQ(reso::string_synth_chords[1][0][5], 12.01f);
  for (int c = 0; c < 11; ++c)
    for (int j = 0; j < 8; ++j) EXPECT_EQ(reso::string_synth_chords[2][c][j], 0.0f);
}

TEST(Random, FirstWordsFromTheInitialState) {
  dsp::Random::Seed(dsp::Random::kInitialState);
  const uint32_t first = dsp::Random::GetWord();
  // The first word is one step of x * 1664525 + 1013904223 from 33. Unsigned arithmetic makes each
  // step wrap modulo 2^32.
  EXPECT_EQ(first, 33u * 1664525u + 1013904223u);
  EXPECT_EQ(dsp::Random::GetWord(), first * 1664525u + 1013904223u);  // wraps mod 2^32
  dsp::Random::Seed(dsp::Random::kInitialState);
  EXPECT_NEAR(dsp::Random::GetFloat(), 0.2489f, 1e-4f);
  // Two steps at once use the combined multiplier and increment.
  dsp::Random::Seed(12345u);
  dsp::Random::GetWord();
  const uint32_t two = dsp::Random::GetWord();
  EXPECT_EQ(two, 12345u * 389569705u + 1196435762u);
}

// The block of draws (four chains jumping ahead) against one draw at a time, for every length
// around the jump.
TEST(Random, FillBipolarDrawsTheSameSequenceAsOneWordAtATime) {
  // Lengths 0 through 27 take the block fill both below and past the point where its four chains
  // jump ahead. The end state and every sample must match exactly, with each single draw mapped to
  // -1..1 as 2 * GetFloat() - 1.
  for (size_t n = 0; n <= 27; ++n) {
    std::vector<float> block(n), single(n);
    dsp::Random::Seed(0xdeadbeefu + static_cast<uint32_t>(n));
    dsp::Random::FillBipolar(block.data(), n);
    const uint32_t block_end = dsp::Random::state();
    dsp::Random::Seed(0xdeadbeefu + static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) single[i] = 2.0f * dsp::Random::GetFloat() - 1.0f;
    EXPECT_EQ(block_end, dsp::Random::state()) << n;
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(block[i], single[i]) << n << " " << i;
  }
}

}  // namespace
