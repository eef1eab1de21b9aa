// Where the first echo of an impulse appears in each routing mode, on which output, and which
// output stays exactly silent. Free times and tempo-synced divisions at 48 kHz.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/effects/delay/bk_delay.h"
#include "tests/engine/effects/delay/delay_test_rig.h"

namespace {

using delay_test::Stereo;

constexpr double kRate = 48000.0;
constexpr double kSilent = -1.0;  // the output must stay exactly zero throughout

// "Delay Time" value that selects division `index` when sync is on: the time's position in
// 1..2000 ms, times 11, rounds to the index.
double TimeForDivision(int index) { return 1.0 + 1999.0 * index / 11.0; }

struct EchoCase {
  const char* name;
  int mode;
  bool sync;
  float tempo;
  double leftMs;
  double rightMs;
  bool link;
  bool impulseLeft;
  double expectLeft;   // first echo on the left output, in samples, or kSilent
  double expectRight;  // the same for the right output
};

// Samples of `beats` quarter notes at `bpm`, at 48 kHz.
constexpr double Beats(double beats, double bpm) { return beats * 60.0 / bpm * kRate; }

const EchoCase kEchoCases[] = {
    // Free times: every echo lands on a whole sample.
    {"SingleLeft", 2, false, 120, 375, 375, true, true, 18000, 18000},
    {"SingleIgnoresRight", 2, false, 120, 375, 375, true, false, kSilent, kSilent},
    {"SingleUnlinkedUsesLeftTime", 2, false, 120, 250, 700, false, true, 12000, 12000},
    {"DualLeft", 0, false, 120, 100, 250, false, true, 4800, kSilent},
    {"DualRight", 0, false, 120, 100, 250, false, false, kSilent, 12000},
    {"DualLinkedRightUsesLeftTime", 0, false, 120, 100, 250, true, false, kSilent, 4800},
    {"PingPongLinked", 1, false, 120, 375, 375, true, true, 18000, 36000},
    {"PingPongFromRight", 1, false, 120, 100, 200, false, false, 4800, 14400},
    {"CascadeLeft", 3, false, 120, 100, 150, false, true, 12000, kSilent},
    {"CascadeRight", 3, false, 120, 100, 150, false, false, kSilent, 12000},
    // Synced divisions at 120 BPM (500 ms a beat); triplets are the stored decimals of a beat.
    {"SyncQuarter", 2, true, 120, TimeForDivision(8), 375, true, true, Beats(1, 120), Beats(1, 120)},
    {"SyncEighthAt1000ms", 2, true, 120, 1000, 375, true, true, Beats(0.5, 120), Beats(0.5, 120)},
    {"SyncThreeThirtySeconds", 2, true, 120, TimeForDivision(4), 375, true, true, Beats(0.375, 120), Beats(0.375, 120)},
    {"SyncSixteenthTriplet", 2, true, 120, TimeForDivision(1), 375, true, true, Beats(0.1667, 120), Beats(0.1667, 120)},
    {"SyncEighthTriplet", 2, true, 120, TimeForDivision(3), 375, true, true, Beats(0.333, 120), Beats(0.333, 120)},
    {"SyncQuarterTriplet", 2, true, 120, TimeForDivision(6), 375, true, true, Beats(0.667, 120), Beats(0.667, 120)},
    {"SyncWholeNote", 2, true, 120, 2000, 375, true, true, Beats(4, 120), Beats(4, 120)},
    {"SyncDualTriplets", 0, true, 120, TimeForDivision(1), TimeForDivision(6), false, false, kSilent,
     Beats(0.667, 120)},
    {"SyncPingPong", 1, true, 120, 1000, TimeForDivision(2), false, true, Beats(0.5, 120), Beats(0.75, 120)},
    {"SyncCascadeTriplets", 3, true, 120, TimeForDivision(6), TimeForDivision(1), false, true,
     Beats(0.667 + 0.1667, 120), kSilent},
    // "1/1" at 60 BPM asks for 4 s, more than the 2.5 s line: the read wraps one line length.
    {"SyncLongerThanLineWraps", 2, true, 60, 2000, 375, true, true, Beats(4, 60) - 120004, Beats(4, 60) - 120004},
};

class FirstEchoTest : public ::testing::TestWithParam<EchoCase> {};

void ExpectFirstEcho(const std::vector<double>& out, double expected, bool wholeSample, const char* side) {
  SCOPED_TRACE(side);
  if (expected == kSilent) {
    EXPECT_TRUE(delay_test::AllZero(out));
    return;
  }
  const size_t firstNonZero = delay_test::FirstAbove(out, 0.0);
  // Nothing comes out before the echo's interpolation reach (two samples).
  EXPECT_GE(static_cast<double>(firstNonZero), std::floor(expected) - 2.0);
  if (wholeSample) {
    EXPECT_EQ(static_cast<double>(firstNonZero), expected);
  }
  const size_t begin = static_cast<size_t>(std::floor(expected)) - 2;
  const size_t peak = delay_test::PeakIndex(out, begin, begin + 8);
  EXPECT_NEAR(static_cast<double>(peak), expected, 1.0);
  EXPECT_GT(std::fabs(out[peak]), 0.3);
}

TEST_P(FirstEchoTest, AppearsAtTheDelayOnTheRightOutput) {
  const EchoCase& c = GetParam();
  BK::BKDelay delay;
  delay_test::Prepare(delay, kRate, c.mode, c.leftMs, c.rightMs, c.link);
  delay.SetTempo(c.tempo);
  delay.SetSync(c.sync);
  delay.Reset();

  const double latest = std::fmax(c.expectLeft, c.expectRight);
  const size_t length = static_cast<size_t>(std::fmax(latest, 1000.0)) + 200;
  const std::vector<double> impulse = delay_test::Impulse(length);
  const std::vector<double> silence(length, 0.0);
  const Stereo out = delay_test::Run(delay, c.impulseLeft ? impulse : silence, c.impulseLeft ? silence : impulse);

  ExpectFirstEcho(out.left, c.expectLeft, !c.sync, "left");
  ExpectFirstEcho(out.right, c.expectRight, !c.sync, "right");
}

INSTANTIATE_TEST_SUITE_P(Modes, FirstEchoTest, ::testing::ValuesIn(kEchoCases),
                         [](const ::testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.name); });

// PingPong echoes alternate sides with a period of both times added: left, right, left, right.
TEST(PingPongTest, EchoesAlternateSides) {
  BK::BKDelay delay;
  delay_test::Prepare(delay, kRate, 1, 100, 200, false, 60.0);
  const size_t length = 40000;
  const Stereo out = delay_test::Run(delay, delay_test::Impulse(length), std::vector<double>(length, 0.0));
  const struct {
    size_t at;
    bool left;
  } kEchoes[] = {{4800, true}, {14400, false}, {19200, true}, {28800, false}, {33600, true}};
  double previous = 1e9;
  for (const auto& echo : kEchoes) {
    SCOPED_TRACE(echo.at);
    const std::vector<double>& on = echo.left ? out.left : out.right;
    const std::vector<double>& off = echo.left ? out.right : out.left;
    // Each echo starts on its sample (the tone filters, passed once more by every generation,
    // only spread it later).
    EXPECT_EQ(delay_test::FirstAbove(on, 0.01, echo.at - 100), echo.at);
    const size_t peak = delay_test::PeakIndex(on, echo.at - 100, echo.at + 100);
    const double height = std::fabs(on[peak]);
    // Only the far tail of the other side's previous echo (its 20 Hz high-pass) may remain.
    EXPECT_LT(delay_test::Rms(off, echo.at - 100, echo.at + 100), 1e-4 * height);
    EXPECT_LE(height, previous);
    previous = height;
  }
}

}  // namespace
