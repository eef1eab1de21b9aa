// What a delay line keeps of a sample: a float, so every sample comes back within 2^-24 of itself
// at any level; silence, signs and the cubic read between stored samples hold.
#include "engine/effects/delay/delay_line.h"
#include "tests/support/vector_widths.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kRelativeBound = 1.0 / 16777216.0;  // 2^-24: half a step of the float significand at its binade's start

TEST(DelayLineTest, SamplesComeBackWithin2PowMinus24OfThemselvesAtEveryLevel) {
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
    // The interpolation weights add up to at most 1.3 in magnitude; each sample is off by 2^-24 of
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

// The reads of a run of frames taken at once give the bits of the reads frame by frame with the
// writes in between, for reads clear of those writes: delays that hold still (whole, fractional,
// a rounding step off a whole number) or glide, write and read positions that wrap round the
// line's end during the run, lines full and lines lately cleared (partly silent), at every vector
// width. Where the run does not apply it says so and writes nothing.
TEST(DelayLineTest, RunReadGivesTheBitsOfFrameByFrameReads) {
  const auto check = [](bool cleared) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    BK::DelayLine a, b;
    a.Resize(700);
    b.Resize(1100);
    for (int i = 0; i < 1500; ++i) a.Write(unit(random));
    for (int i = 0; i < 1200; ++i) b.Write(unit(random));
    if (cleared) {
      a.Clear();
      b.Clear();
      for (int i = 0; i < 150; ++i) a.Write(unit(random));
      for (int i = 0; i < 90; ++i) b.Write(unit(random));
    }
    const double fixedStarts[] = {72.0, 100.5, 250.25, 300.0 - 1e-12, 333.3, 650.75, 699.0 - 72.0};
    // Also, for each line, reads whose taps reach the oldest element written since a Clear, or the
    // oldest element of the line, the next to be written (no read reaches an element written
    // during the run).
    const double edges[] = {-2.5, -1.75, -1.25, 0.25, 1.0, 2.75};
    const double slopes[] = {0.0, 1e-3, -1e-3, -0.3};  // per frame
    const int32_t lengths[] = {1, 2, 5, 7, 64};
    int taken = 0, tried = 0, takenWhileCleared = 0;
    for (int shift = 0; shift < 700; shift += 23) {
      // The delays of the lines at the start of run `index`, from the lines as they are then.
      const auto startsOf = [&](size_t index) -> std::pair<double, double> {
        if (index < std::size(fixedStarts)) return {fixedStarts[index], 1.5 * fixedStarts[index]};
        const double edge = edges[(index - std::size(fixedStarts)) / 2];
        if (index % 2 == 0) return {a.size - 2.0 + edge * 0.2, b.size - 2.0 + edge * 0.2};
        if (a.written + 3 < a.size - 2 && b.written + 3 < b.size - 2) return {a.written + edge, b.written + edge};
        return {fixedStarts[0], 1.5 * fixedStarts[0]};
      };
      for (size_t index = 0; index < std::size(fixedStarts) + 2 * std::size(edges); ++index) {
        const auto [startA, startB] = startsOf(index);
        for (double slope : slopes) {
          for (int32_t n : lengths) {
            SCOPED_TRACE(std::to_string(shift) + " " + std::to_string(startA) + " " + std::to_string(startB) + " " +
                         std::to_string(slope) + " " + std::to_string(n));
            double da[BK::DelayLine::kMaxRun], db[BK::DelayLine::kMaxRun];
            for (int32_t k = 0; k < n; ++k) {
              da[k] = startA + slope * k;
              db[k] = startB + slope * k;
            }
            BK::DoublePair run[BK::DelayLine::kMaxRun];
            run[0] = BK::DoublePair{-7.0, -7.0};
            ++tried;
            if (!BK::DelayLine::ReadCubicPairRun(a, da, b, db, n, run)) {
              EXPECT_EQ(run[0][0], -7.0);
              continue;
            }
            ++taken;
            if (a.written < a.size || b.written < b.size) ++takenWhileCleared;
            BK::DelayLine stepA = a, stepB = b;
            for (int32_t k = 0; k < n; ++k) {
              const BK::DoublePair expected = BK::DelayLine::ReadCubicPair(stepA, da[k], stepB, db[k]);
              ASSERT_EQ(std::bit_cast<uint64_t>(run[k][0]), std::bit_cast<uint64_t>(expected[0])) << k;
              ASSERT_EQ(std::bit_cast<uint64_t>(run[k][1]), std::bit_cast<uint64_t>(expected[1])) << k;
              stepA.Write(unit(random));
              stepB.Write(unit(random));
            }
          }
        }
        a.Write(unit(random));  // moves the write positions on
        b.Write(unit(random));
      }
      for (int i = 0; i < 23; ++i) {
        a.Write(unit(random));
        b.Write(unit(random));
      }
    }
    EXPECT_GT(taken, tried / 2);  // the usual case takes the run
    if (cleared) {
      EXPECT_GT(takenWhileCleared, 100);
    }
  };
  tolvane::test::ForEachVectorWidth([&](BK::VectorWidth) {
    for (const bool cleared : {false, true}) {
      SCOPED_TRACE(cleared ? "lately cleared" : "full");
      check(cleared);
    }
  });
}

}  // namespace

namespace {

// A run of writes leaves the line as the same writes one by one: across the line's end, with
// non-finite values, on a line lately cleared.
TEST(DelayLineTest, RunOfWritesGivesTheLineOfSingleWrites) {
  std::mt19937 random(13);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (const int32_t start : {0, 30, 95}) {
    for (const int32_t n : {1, 7, 64, 100}) {
      SCOPED_TRACE(std::to_string(start) + " + " + std::to_string(n));
      BK::DelayLine runs, singles;
      for (BK::DelayLine* line : {&runs, &singles}) {
        line->Resize(100);
        for (int32_t i = 0; i < start; ++i) line->Write(0.25);
        line->Clear();
        for (int32_t i = 0; i < start; ++i) line->Write(-0.5);
      }
      std::vector<double> values(static_cast<size_t>(n));
      for (double& x : values) x = unit(random);
      values[0] = NAN;
      values.back() = INFINITY;
      runs.WriteRun(values.data(), n);
      for (double x : values) singles.Write(x);
      EXPECT_EQ(runs.writeIndex, singles.writeIndex);
      EXPECT_EQ(runs.written, singles.written);
      for (int d = 1; d <= 99; ++d) EXPECT_EQ(runs.ReadCubic(d), singles.ReadCubic(d)) << d;
    }
  }
}

}  // namespace
