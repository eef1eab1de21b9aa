// What a delay line keeps of a sample: three bytes per sample, rounded to 16 significant bits, so
// every sample comes back within 2^-16 of itself at any level; silence, signs and the cubic read
// between stored samples hold.
#include "engine/effects/delay/delay_line.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kRelativeBound = 1.0 / 65536.0;  // 2^-16: half a step of the 16-bit significand at its binade's start

TEST(DelayLineTest, SamplesComeBackWithin2PowMinus16OfThemselvesAtEveryLevel) {
  const double levels[] = {1e-30, 1e-9, 1e-4, 0.01, 0.5, 1.0, 3.0, 1e6};
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (double level : levels) {
    SCOPED_TRACE(level);
    BK::DelayLine line;
    line.Resize(1000);
    std::vector<double> written(600);
    for (double& x : written) {
      x = level * unit(random);
      line.Write(x);
    }
    double worst = 0.0;
    for (size_t d = 1; d <= written.size(); ++d) {
      const double x = written[written.size() - d];
      const double y = line.ReadCubic(static_cast<double>(d));  // a whole delay reads one sample
      worst = std::fmax(worst, std::fabs(y - x) / std::fabs(x));
      ASSERT_EQ(std::signbit(y), std::signbit(x)) << d;
    }
    EXPECT_LE(worst, kRelativeBound);
    EXPECT_GT(worst, kRelativeBound / 64.0);  // and the line does round: this is the stored precision
  }
}

TEST(DelayLineTest, ZeroAndNonFiniteValuesAreStoredAsSilence) {
  BK::DelayLine line;
  line.Resize(16);
  const double values[] = {0.0, -0.0, std::nan(""), INFINITY, -INFINITY};
  for (double x : values) line.Write(x);
  for (int d = 1; d <= 5; ++d) EXPECT_EQ(line.ReadCubic(d), 0.0) << d;
}

TEST(DelayLineTest, CubicReadBetweenSamplesMatchesTheUnroundedInterpolation) {
  BK::DelayLine line;
  line.Resize(4800);
  std::vector<double> written;
  for (int i = 0; i < 4000; ++i) {
    written.push_back(0.8 * std::sin(0.05 * i) + 0.1 * std::sin(0.31 * i));
    line.Write(written.back());
  }
  const auto exact = [&](double delay) {
    const double position = static_cast<double>(written.size()) - delay;
    const size_t i = static_cast<size_t>(position);
    const double f = position - static_cast<double>(i);
    const double ym1 = written[i - 1], y0 = written[i], y1 = written[i + 1], y2 = written[i + 2];
    const double c1 = 0.5 * (y1 - ym1);
    const double c2 = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    const double c3 = 0.5 * (y2 - ym1) + 1.5 * (y0 - y1);
    return ((c3 * f + c2) * f + c1) * f + y0;
  };
  for (double delay = 10.25; delay < 3900.0; delay += 97.37) {
    SCOPED_TRACE(delay);
    // The interpolation weights add up to at most 1.3 in magnitude; each sample is off by 2^-16 of
    // itself, and the samples here stay below 0.9.
    EXPECT_NEAR(line.ReadCubic(delay), exact(delay), 1.3 * 0.9 * kRelativeBound);
  }
}

// Two lines read as a pair give the bits of two single reads: wrapping, lately cleared, delays
// beyond the line and non-finite delays included.
TEST(DelayLineTest, PairReadGivesTheBitsOfTwoReads) {
  BK::DelayLine a, b;
  a.Resize(700);
  b.Resize(1100);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 1500; ++i) a.Write(unit(random));
  for (int i = 0; i < 900; ++i) b.Write(unit(random));
  b.Clear();
  for (int i = 0; i < 300; ++i) b.Write(unit(random));  // partly fresh, partly cleared
  const double delays[] = {2.0, 2.5, 3.75, 299.5, 301.25, 699.9, 1000.3, 5e6 + 0.5, NAN, INFINITY};
  for (double da : delays) {
    for (double db : delays) {
      SCOPED_TRACE(std::to_string(da) + " " + std::to_string(db));
      const BK::DoublePair pair = BK::DelayLine::ReadCubicPair(a, da, b, db);
      const double expectedA = a.ReadCubic(da), expectedB = b.ReadCubic(db);
      const double gotA = pair[0], gotB = pair[1];
      EXPECT_EQ(std::bit_cast<uint64_t>(gotA), std::bit_cast<uint64_t>(expectedA));
      EXPECT_EQ(std::bit_cast<uint64_t>(gotB), std::bit_cast<uint64_t>(expectedB));
    }
  }
}

}  // namespace
