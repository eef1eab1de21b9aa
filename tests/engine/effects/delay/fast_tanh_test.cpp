// The delay's inline tanh against the library's: error bound over a dense sweep, odd symmetry,
// monotonic rise, exact limits and the special values.
#include "engine/effects/delay/fast_tanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FastTanhTest, DenseSweepStaysWithinBoundOddAndMonotonic) {
  // Steps of 2^-16 from -16 to 16 (two million points) cross the fitted range and the step to 1.
  constexpr double kStep = 1.0 / 65536.0;
  double worst = 0.0;
  double worstAt = 0.0;
  double previous = BK::FastTanh(-16.0);
  for (double x = -16.0; x <= 16.0; x += kStep) {
    const double y = BK::FastTanh(x);
    const double error = std::fabs(y - std::tanh(x));
    if (error > worst) {
      worst = error;
      worstAt = x;
    }
    ASSERT_GE(y, previous) << "falls at x = " << x;
    ASSERT_LE(std::fabs(y), 1.0) << "x = " << x;
    ASSERT_EQ(BK::FastTanh(-x), -y) << "not odd at x = " << x;
    previous = y;
  }
  EXPECT_LT(worst, 1e-7) << "worst at x = " << worstAt;
}

TEST(FastTanhTest, RelativeErrorNearZeroIsSmall) {
  // Quiet input passes the compressor's tanh almost unchanged: the slope at 0 is right.
  for (double x = 1e-300; x < 0.1; x *= 7.3) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(BK::FastTanh(x) / std::tanh(x), 1.0, 1e-7);
  }
}

struct SpecialCase {
  double x;
  double expected;
};

TEST(FastTanhTest, SpecialValues) {
  const SpecialCase cases[] = {
      {0.0, 0.0},  {9.0, 1.0},    {-9.0, -1.0},
      {20.0, 1.0}, {1e300, 1.0},  {-1e300, -1.0},
      {kInf, 1.0}, {-kInf, -1.0}, {std::nextafter(9.0, 0.0), std::tanh(9.0)},
  };
  for (const SpecialCase& c : cases) {
    SCOPED_TRACE(c.x);
    const double y = BK::FastTanh(c.x);
    if (std::fabs(c.expected) == 1.0) {
      EXPECT_EQ(y, c.expected);  // exactly the limit
    } else {
      EXPECT_NEAR(y, c.expected, 1e-7);
    }
  }
  EXPECT_TRUE(std::signbit(BK::FastTanh(-0.0)));
  EXPECT_TRUE(std::isnan(BK::FastTanh(kNaN)));
  EXPECT_TRUE(std::isnan(BK::FastTanh(-kNaN)));
}

}  // namespace

// The compressor and the paired channels run two lanes at once: each lane gives FastTanh's bits.
TEST(FastTanhTest, PairGivesTheBitsOfTwoCalls) {
  std::vector<double> values = {0.0, -0.0, 1e-300, -3.5, 8.999999, 9.0, -9.0, 40.0, kInf, -kInf, kNaN};
  for (double x = -12.0; x <= 12.0; x += 0.01234) values.push_back(x);
  for (size_t i = 0; i < values.size(); ++i) {
    const double a = values[i];
    const double b = values[values.size() - 1 - i];
    const BK::DoublePair pair = BK::FastTanh(BK::DoublePair{a, b});
    const double expected[2] = {BK::FastTanh(a), BK::FastTanh(b)};
    SCOPED_TRACE(a);
    for (int lane = 0; lane < 2; ++lane) {
      const double got = pair[lane];
      EXPECT_EQ(std::memcmp(&got, &expected[lane], sizeof got), 0) << lane;
    }
  }
}

// The drive over a run of pairs (an odd number of them) gives FastTanh's bits for each value times
// the gain.
TEST(FastTanhTest, ScaledRunGivesTheBitsOfSingleCalls) {
  std::vector<double> values = {0.0, -0.0, 1e-300, -3.5, 8.999999, 9.0, -9.0, 4.5, 40.0, kInf, -kInf, kNaN};
  for (double x = -12.0; x <= 12.0; x += 0.01234) values.push_back(x);
  for (const double gain : {1.0, 2.0, 1.15, -0.7}) {
    std::vector<BK::DoublePair> run;
    for (size_t i = 0; i + 1 < values.size(); i += 2) run.push_back(BK::DoublePair{values[i], values[i + 1]});
    run.pop_back();  // an odd number of pairs
    std::vector<BK::DoublePair> got = run;
    BK::FastTanhScaled(got.data(), static_cast<int32_t>(got.size()), gain);
    for (size_t k = 0; k < run.size(); ++k) {
      for (int lane = 0; lane < 2; ++lane) {
        const double expected = BK::FastTanh(run[k][lane] * gain);
        const double value = got[k][lane];
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << run[k][lane] << " times " << gain;
      }
    }
  }
}
