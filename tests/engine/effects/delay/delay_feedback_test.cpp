// Echo-to-echo level ratio for feedback settings in each mode, and the bound on a runaway loop.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "engine/effects/delay/bk_delay.h"
#include "tests/engine/effects/delay/delay_test_rig.h"

namespace {

constexpr double kRate = 48000.0;
constexpr size_t kDelaySamples = 4800;  // 100 ms on both sides
constexpr size_t kBurst = 1920;         // 40 ms: 40 cycles of 1 kHz

struct RatioCase {
  const char* name;
  int mode;
  double feedbackPercent;
  size_t firstEcho;  // samples to the first echo on the left output
  size_t period;     // samples between successive left echoes
  double ratio;      // expected level ratio of successive echoes
};

// With the tone filters open, the feedback pass has a gain of 2 in the pass band, so the loop
// gain is twice the feedback gain (0.098 at 35 %, 0.392 at 70 %, 0.8 at 100 %): echoes fall
// below a "Delay Feedback" of about 79 % and grow above it.
const RatioCase kRatioCases[] = {
    {"Single35", 2, 35, 4800, 4800, 0.196},      {"Single70", 2, 70, 4800, 4800, 0.784},
    {"Single100Grows", 2, 100, 4800, 4800, 1.6}, {"Dual35", 0, 35, 4800, 4800, 0.196},
    {"Dual70", 0, 70, 4800, 4800, 0.784},        {"PingPong35", 1, 35, 4800, 9600, 0.196},
    {"PingPong70", 1, 70, 4800, 9600, 0.784},    {"Cascade35", 3, 35, 9600, 9600, 0.196},
    {"Cascade70", 3, 70, 9600, 9600, 0.784},
};

class EchoRatioTest : public ::testing::TestWithParam<RatioCase> {};

TEST_P(EchoRatioTest, SuccessiveEchoesScaleByTheLoopGain) {
  const RatioCase& c = GetParam();
  BK::BKDelay delay;
  delay_test::Prepare(delay, kRate, c.mode, 100, 100, true, c.feedbackPercent);

  const size_t kEchoes = 4;
  const size_t length = c.firstEcho + kEchoes * c.period + kBurst;
  std::vector<double> input = delay_test::Sine(length, 1000.0, kRate, 0.01);
  for (size_t i = kBurst; i < length; ++i) input[i] = 0.0;
  const delay_test::Stereo out = delay_test::Run(delay, input, input);

  // Level of each echo, away from the burst's edges.
  double previous = 0.0;
  for (size_t k = 0; k < kEchoes; ++k) {
    const size_t start = c.firstEcho + k * c.period;
    const double level = delay_test::Rms(out.left, start + 240, start + kBurst - 240);
    if (k > 0) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(level / previous, c.ratio, 0.01 * c.ratio);
    }
    previous = level;
  }
}

INSTANTIATE_TEST_SUITE_P(Feedback, EchoRatioTest, ::testing::ValuesIn(kRatioCases),
                         [](const ::testing::TestParamInfo<RatioCase>& info) { return std::string(info.param.name); });

// Above a loop gain of one the echoes grow, but the feedback path saturates softly: no line and
// no output sample grows without bound, whatever the mode. At the top of the range the limit sets
// in at a quarter of full scale, so a loop at its limit holds about half of full scale.
class RunawayTest : public ::testing::TestWithParam<int> {};

TEST_P(RunawayTest, MaximumFeedbackStaysBounded) {
  BK::BKDelay delay;
  delay_test::Prepare(delay, kRate, GetParam(), 50, 30, false, 110.0);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(-0.5, 0.5);
  const size_t length = static_cast<size_t>(2.0 * kRate);
  std::vector<double> left(length, 0.0);
  std::vector<double> right(length, 0.0);
  for (size_t i = 0; i < 4800; ++i) {
    left[i] = noise(random);
    right[i] = noise(random);
  }
  const delay_test::Stereo out = delay_test::Run(delay, left, right);

  double peak = 0.0;
  for (size_t i = 0; i < length; ++i) {
    ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
    peak = std::fmax(peak, std::fmax(std::fabs(out.left[i]), std::fabs(out.right[i])));
  }
  const double during = delay_test::Rms(out.left, 0, 4800) + delay_test::Rms(out.right, 0, 4800);
  const double last =
      delay_test::Rms(out.left, length - 24000, length) + delay_test::Rms(out.right, length - 24000, length);
  EXPECT_GT(last, 1.5 * during);  // the echoes did grow beyond the input's own pass...
  EXPECT_LT(peak, 3.0);           // ...and settled, the wet output near full scale
  // What a line holds: at most the input (below 0.5 here after the compressor) plus the limited
  // feedback (below twice the knee of 0.25).
  for (const BK::DelayLine* line :
       {&delay.Router().mLine1, &delay.Router().mLine2, &delay.Router().mLine3, &delay.Router().mLine4}) {
    for (int32_t i = 0; i < line->size; ++i) EXPECT_LT(std::fabs(line->At(i)), 1.0);
  }
  // The last half second is still ringing, not collapsed.
  EXPECT_GT(last, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Modes, RunawayTest, ::testing::Values(0, 1, 2, 3));

// The soft limit is exactly transparent up to its knee and stays below twice the knee beyond it.
TEST(SoftLimitFeedbackTest, TransparentBelowTheKneeBoundedAbove) {
  const struct {
    double in;
    double knee;
    double low;
    double high;
  } kCases[] = {{0.0, 1.0, 0.0, 0.0},       {0.25, 1.0, 0.25, 0.25},  {-1.0, 1.0, -1.0, -1.0},
                {1.5, 1.0, 1.4, 1.5},       {4.0, 1.0, 1.99, 2.0},    {-1e300, 1.0, -2.0, -1.99},
                {1e9, 1.0, 1.99, 2.0},      {0.25, 0.25, 0.25, 0.25}, {-0.2, 0.25, -0.2, -0.2},
                {0.375, 0.25, 0.35, 0.375}, {1.0, 0.25, 0.49, 0.5},   {-1e300, 0.25, -0.5, -0.49}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.in << " at a knee of " << c.knee);
    const double out = BK::SoftLimitFeedback(c.in, c.knee);
    EXPECT_GE(out, c.low);
    EXPECT_LE(out, c.high);
  }
}

// Where the feedback stage's limit sets in follows the loop gain in the pass band (the feedback
// gain, times 2 with the tone filters on): at full scale up to a loop gain of 0.5, then falling to
// a quarter at one and above. A 1 kHz sine of the given amplitude through the feedback stage
// comes out at the loop gain times the amplitude below the knee, and within twice the knee above.
struct KneeCase {
  const char* name;
  bool filtersOn;
  double feedbackGain;
  double amplitude;
  double low;  // range of the output's peak
  double high;
};

const KneeCase kKneeCases[] = {
    {"PresetRangeUntouched", true, 0.2, 2.0, 0.79, 0.81},      // loop gain 0.4, peak 0.8
    {"HalfAtFullScale", true, 0.25, 1.9, 0.93, 0.96},          // loop gain 0.5, peak 0.95
    {"HalfLimitedAboveFullScale", true, 0.25, 3.0, 1.0, 1.5},  // 1.5 into a knee of 1
    {"ThreeQuarters", true, 0.375, 1.0, 0.625, 0.75},          // knee 0.625, 0.75 into it
    {"TopOfTheRange", true, 0.968, 1.0, 0.3, 0.5},             // loop gain 1.94, knee 0.25
    {"FiltersOffTop", false, 0.968, 1.0, 0.3, 0.596},          // loop gain 0.968, knee 0.298
    {"FiltersOffHalf", false, 0.5, 1.9, 0.94, 0.96},           // loop gain 0.5, knee 1
};

class FeedbackKneeTest : public ::testing::TestWithParam<KneeCase> {};

TEST_P(FeedbackKneeTest, LimitSetsInWhereTheLoopGainSays) {
  const KneeCase& c = GetParam();
  BK::DelayChannel channel;
  channel.lowPassHz = 20000.0;
  channel.highPassHz = 20.0;
  channel.filtersOn = c.filtersOn;
  channel.feedbackGain = c.feedbackGain;
  channel.Init(kRate);
  double peak = 0.0;
  const std::vector<double> sine = delay_test::Sine(9600, 1000.0, kRate, c.amplitude);
  for (size_t i = 0; i < sine.size(); ++i) {
    const double y = channel.Feedback(sine[i]);
    if (i >= 4800) peak = std::fmax(peak, std::fabs(y));  // after the filters have settled
  }
  EXPECT_GE(peak, c.low);
  EXPECT_LE(peak, c.high);
}

INSTANTIATE_TEST_SUITE_P(LoopGains, FeedbackKneeTest, ::testing::ValuesIn(kKneeCases),
                         [](const ::testing::TestParamInfo<KneeCase>& info) { return std::string(info.param.name); });

}  // namespace
