// How the delay follows a change of time: "Fade" jumps small changes and crossfades larger ones
// over 10 ms, "Tape" glides with a 50 ms time constant. Also the guards on degenerate settings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/effects/delay/bk_delay.h"
#include "tests/engine/effects/delay/delay_test_rig.h"

namespace {

constexpr double kRate = 48000.0;

struct FadeCase {
  const char* name;
  double newMs;
  size_t changeAt;    // frame at which the new time is set
  double oldEchoLow;  // bounds on the echo height at the old position (18000), relative
  double oldEchoHigh;
  size_t newEcho;  // samples to the echo at the new time
};

// An impulse at frame 0 with 375 ms (18000 samples) and "Fade"; the time changes shortly before
// the echo is due. A change of exactly 1 ms (48 samples) jumps; a change of 25 ms crossfades, so
// the echo sounds at both read positions, partly at the old one and fully at the new one.
const FadeCase kFadeCases[] = {
    {"OneMillisecondJumps", 376, 17760, 0.0, 0.0, 18048},
    {"LargerChangeCrossfades", 400, 17760, 0.5, 0.9, 19200},
    {"CrossfadeLongOver", 400, 1000, 0.0, 0.0, 19200},
};

class FadeTest : public ::testing::TestWithParam<FadeCase> {};

TEST_P(FadeTest, EchoPositions) {
  const FadeCase& c = GetParam();
  // The echo height without a change, for reference.
  BK::BKDelay reference;
  delay_test::Prepare(reference, kRate, 2, 375, 375, true);
  reference.SetTimeModeFade(true);
  const size_t length = 20000;
  const std::vector<double> impulse = delay_test::Impulse(length);
  const double fullHeight = std::fabs(delay_test::Run(reference, impulse, impulse).left[18000]);

  BK::BKDelay delay;
  delay_test::Prepare(delay, kRate, 2, 375, 375, true);
  delay.SetTimeModeFade(true);
  std::vector<double> out;
  for (size_t i = 0; i < length; ++i) {
    if (i == c.changeAt) delay.SetTimeLeftMs(c.newMs);
    out.push_back(delay.Process(impulse[i], impulse[i]).left);
  }
  const double oldHeight = std::fabs(out[18000]) / fullHeight;
  EXPECT_GE(oldHeight, c.oldEchoLow);
  EXPECT_LE(oldHeight, c.oldEchoHigh);
  // Past the old echo and the tail of its filters, the next echo is the one at the new time.
  EXPECT_EQ(delay_test::FirstAbove(out, 0.1 * fullHeight, 18010), c.newEcho);
  EXPECT_NEAR(std::fabs(out[c.newEcho]) / fullHeight, 1.0, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Fade, FadeTest, ::testing::ValuesIn(kFadeCases),
                         [](const ::testing::TestParamInfo<FadeCase>& info) { return std::string(info.param.name); });

// "Tape": after a jump of the target from 100 ms to 200 ms, the read position has covered all but
// 1 % of the jump after ln(100) * 50 ms, about 0.23 s, moving monotonically on the way.
TEST(TapeGlideTest, SettlesWithItsTimeConstant) {
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    SCOPED_TRACE(rate);
    BK::BKDelay delay;
    delay_test::Prepare(delay, rate, 2, 100, 100, true);
    delay.SetTimeLeftMs(200);
    const double target = 0.2 * rate;
    const double jump = 0.1 * rate;
    double previous = 0.1 * rate;
    size_t frames = 0;
    while (std::fabs(delay.Router().mTime1.currentDelay - target) > 0.01 * jump && frames < 10 * rate) {
      delay.Process(0.0, 0.0);
      EXPECT_GE(delay.Router().mTime1.currentDelay, previous);
      previous = delay.Router().mTime1.currentDelay;
      ++frames;
    }
    EXPECT_NEAR(static_cast<double>(frames) / rate, std::log(100.0) * 0.05, 0.002);
  }
}

// Settings that are not numbers never reach a read: processing goes on, finite, and silent input
// stays silent. A read position far outside the line is wrapped, not walked.
TEST(DelayGuardTest, NonFiniteSettingsGiveFiniteOutput) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  for (const bool sync : {false, true}) {
    SCOPED_TRACE(sync);
    BK::BKDelay delay;
    delay_test::Prepare(delay, kRate, 1, 100, 100, false, 50);
    delay.SetSync(sync);
    delay.SetTimeLeftMs(kNaN);
    delay.SetTimeRightMs(kInf);
    delay.SetTempo(std::numeric_limits<float>::quiet_NaN());
    delay.SetTone(kNaN);
    delay.SetFeedbackPercent(kNaN);
    delay.SetSaturationPercent(kNaN);
    for (int i = 0; i < 4800; ++i) {
      const double x = i == 0 ? 1.0 : (i == 10 ? kNaN : 0.0);
      const BK::DelayFrame wet = delay.Process(x, x);
      ASSERT_TRUE(std::isfinite(wet.left) && std::isfinite(wet.right)) << i;
    }
    EXPECT_TRUE(std::isfinite(delay.Router().mTime1.currentDelay));
    EXPECT_TRUE(std::isfinite(delay.Router().mTime2.currentDelay));
    // The NaN input did not silence the delay for good: a new impulse still echoes.
    std::vector<double> impulse = delay_test::Impulse(48000);
    EXPECT_FALSE(delay_test::AllZero(delay_test::Run(delay, impulse, impulse).left));
  }

  BK::DelayLine line;
  line.Resize(1000);
  line.Write(1.0);
  // Each read returns at once: no loop walks the distance back.
  EXPECT_EQ(line.ReadCubic(kInf), 0.0);
  EXPECT_EQ(line.ReadCubic(kNaN), 0.0);
  EXPECT_TRUE(std::isfinite(line.ReadCubic(1e300)));
  EXPECT_EQ(line.ReadCubic(1000.0 * 1e6 + 1.0), 1.0);  // a whole number of line lengths further back
}

// At very low rates the 10 ms crossfade and the 5 ms loop fade last zero frames: both complete at
// once instead of dividing by their length.
TEST(DelayGuardTest, ZeroLengthFadesCompleteAtOnce) {
  const double rate = 60.0;
  BK::BKDelay delay;
  delay_test::Prepare(delay, rate, 2, 500, 500, true);  // 30 samples
  delay.SetTimeModeFade(true);
  ASSERT_EQ(delay.Router().mTime1.crossfadeLength, 0);
  delay.SetTimeLeftMs(1000);
  delay.Process(1.0, 0.0);
  EXPECT_FALSE(delay.Router().mTime1.crossfading);
  EXPECT_EQ(delay.Router().mTime1.currentDelay, 60.0);

  delay.SetLoop(true);
  const delay_test::Stereo out = delay_test::Run(delay, std::vector<double>(200, 0.5), std::vector<double>(200, 0.5));
  EXPECT_EQ(delay.Router().mLoopRampLength, 0);
  EXPECT_FALSE(delay.Router().mLoopRamp);
  for (double x : out.left) EXPECT_TRUE(std::isfinite(x));
  // Held from the first frame: the line holds copies of the impulse and nothing of the input.
  double impulse = 0.0;  // the impulse as the compressor shaped it
  const BK::DelayLine& line1 = delay.Router().mLine1;
  for (int32_t i = 0; i < line1.size; ++i) {
    const double x = line1.At(i);
    if (impulse == 0.0) impulse = x;
    EXPECT_TRUE(x == 0.0 || x == impulse) << x;
  }
  EXPECT_GT(impulse, 0.0);
}

}  // namespace
