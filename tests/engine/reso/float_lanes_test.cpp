/*
 * Checks that the four-lane float helpers reproduce the scalar reso code bit for bit: a 4x4
 * transpose, the two-term tangent, the state-variable band-pass step and the recursive cosine
 * oscillator. Each lane is set differently, and every lane's result is compared with a scalar
 * object set up the same way.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "engine/reso/float_lanes.h"
#include "engine/reso/recursive_cosine.h"
#include "engine/reso/state_variable_filter.h"

namespace reso {
namespace {

// Lanes stand in for scalar code only if every lane gets the scalar result bit for bit.
void ExpectSameBits(float lane, float scalar) {
  // Comparing the uint32 patterns tells +0 from -0, which float equality treats as equal, and it
  // lets identical NaNs compare equal.
  EXPECT_EQ(std::bit_cast<uint32_t>(lane), std::bit_cast<uint32_t>(scalar));
}

TEST(FloatLanes, TransposeSwapsRowsAndColumns) {
  Float4 a = {0, 1, 2, 3}, b = {4, 5, 6, 7}, c = {8, 9, 10, 11}, d = {12, 13, 14, 15};
  Transpose(a, b, c, d);
  const Float4 rows[4] = {a, b, c, d};
  for (int row = 0; row < 4; ++row) {
    // After the transpose, row r column c holds 4c + r, which was row c column r before it.
    for (int column = 0; column < 4; ++column) EXPECT_EQ(rows[row][column], static_cast<float>(4 * column + row));
  }
}

TEST(FloatLanes, FilterStepsAndOscillatorsInLanesMatchTheScalarOnes) {
  // Four band-pass filters at different frequencies and dampings, and four oscillators, run side
  // by side over a noisy input.
  const float frequencies[4] = {0.001f, 0.02f, 0.2f, 0.49f};
  // The resonances run from 0.5 to 5000 and the frequencies up to 0.49, which puts lanes near both
  // ends of the damping and tangent ranges.
  const float resonances[4] = {0.5f, 3.0f, 50.0f, 5000.0f};
  const float positions[4] = {0.0f, 0.13f, 0.5f, 0.97f};
  StateVariableFilter filters[4];
  RecursiveCosine oscillators[4];
  // The lane states start at zero; the scalar filters must start there too, for the final state
  // comparison to hold.
  Float4 g, r, h, s1 = {}, s2 = {}, k, y0, y1;
  for (int lane = 0; lane < 4; ++lane) {
    filters[lane].SetFrequencyAndResonance<FrequencyApproximation::kTwoTerm>(frequencies[lane], resonances[lane]);
    g[lane] = filters[lane].g();
    r[lane] = filters[lane].r();
    h[lane] = filters[lane].h();
    oscillators[lane].Init(positions[lane]);
    k[lane] = oscillators[lane].k();
    y1[lane] = oscillators[lane].start_amplitude();
    y0[lane] = 0.5f;
  }
  const Float4 f = {frequencies[0], frequencies[1], frequencies[2], frequencies[3]};
  const Float4 tangents = TanPi<FrequencyApproximation::kTwoTerm>(f);
  // The vector tangent must equal the g that each scalar filter stored, so the lanes' g is the
  // two-term tangent.
  for (int lane = 0; lane < 4; ++lane) ExpectSameBits(tangents[lane], g[lane]);

  uint32_t seed = 1;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // seed >> 8 keeps 24 bits, so the input lies in [-1, 1) in steps of 2^-23.
    const float x = static_cast<float>(seed >> 8) * (2.0f / 16777216.0f) - 1.0f;
    Float4 bp, lp;
    // One call advances all four filters on the same input and updates s1 and s2 in place, as four
    // ProcessBandPass calls do.
    StateVariableFilter::Step(Broadcast(x), g, r, h, s1, s2, bp, lp);
    const Float4 amplitudes = RecursiveCosine::Next(k, y0, y1);
    for (int lane = 0; lane < 4; ++lane) {
      ExpectSameBits(bp[lane], filters[lane].ProcessBandPass(x));
      ExpectSameBits(amplitudes[lane], oscillators[lane].Next());
    }
  }
  for (int lane = 0; lane < 4; ++lane) {
    ExpectSameBits(s1[lane], filters[lane].s1());
    ExpectSameBits(s2[lane], filters[lane].s2());
  }
}

}  // namespace
}  // namespace reso
