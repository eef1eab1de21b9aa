// LFO periods for free and tempo-synced rates, the shapes' starting values and the random shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/modulation/bk_mod_matrix.h"
#include "tests/engine/modulation/mod_matrix_test_rig.h"

namespace {

constexpr int kDestination = 4;

struct PeriodCase {
  const char* name;
  float sampleRate;
  float lfoRate;
  bool sync;
  float tempo;
  double periodSeconds;
};

// Synced rates select a division from the "LFO Rate" position in 0.01..3; at 120 BPM a beat
// lasts 0.5 s. Triplets use the stored decimals of a beat.
const PeriodCase kPeriodCases[] = {
    {"Free1Hz", 48000, 1.0f, false, 120, 1.0},
    {"Free3Hz", 48000, 3.0f, false, 120, 1.0 / 3.0},
    {"FreeQuarterHzAt44k", 44100, 0.25f, false, 120, 4.0},
    // The slowest rate: increments of about 1e-6 per frame still add up to an exact period.
    {"FreeSlowestAt8k", 8000, 0.01f, false, 120, 100.0},
    {"SyncThirtySecond", 48000, 0.01f, true, 120, 0.125 * 0.5},
    {"SyncSixteenthTriplet", 48000, 0.25f, true, 120, 0.1667 * 0.5},
    {"SyncThreeThirtySeconds", 48000, 1.0f, true, 120, 0.375 * 0.5},
    {"SyncQuarterTriplet", 48000, 0.01f + 2.99f * 6.0f / 11.0f, true, 120, 0.667 * 0.5},
    {"SyncThreeSixteenths", 48000, 2.0f, true, 120, 0.75 * 0.5},
    {"SyncWhole", 48000, 3.0f, true, 120, 4.0 * 0.5},
    {"SyncWholeAt90", 96000, 3.0f, true, 90, 4.0 * 60.0 / 90.0},
    // The tempo never drops below 20 BPM: "1/1" then lasts 12 s.
    {"SyncWholeAtTempoFloor", 48000, 3.0f, true, 5, 12.0},
};

class LFOPeriodTest : public ::testing::TestWithParam<PeriodCase> {};

// The period is measured between the falling edges of the "Saw" shape, averaged over the cycles
// that fit 30 s (at least two).
TEST_P(LFOPeriodTest, SawWrapsOncePerPeriod) {
  const PeriodCase& c = GetParam();
  BK::BKModMatrix matrix;
  matrix.SetSampleRate(c.sampleRate);
  matrix.SetTempo(c.tempo);
  matrix.ConfigureSlot(2, mod_test::MakeLFOSlot(kDestination, c.lfoRate, BK::BKModMatrix::kSaw, c.sync));

  const int frames = static_cast<int>(std::fmax(30.0, 2.5 * c.periodSeconds) * c.sampleRate);
  std::vector<int> wraps;
  float previous = -1.0f;
  for (int n = 0; n < frames; ++n) {
    matrix.Tick();
    const float value = matrix.GetModulation(kDestination);
    if (value < previous - 1.0f) wraps.push_back(n);
    previous = value;
  }
  ASSERT_GE(wraps.size(), 2u);
  const double period = static_cast<double>(wraps.back() - wraps.front()) / (wraps.size() - 1) / c.sampleRate;
  EXPECT_NEAR(period, c.periodSeconds, 1e-5 * c.periodSeconds + 1.0 / c.sampleRate);
}

INSTANTIATE_TEST_SUITE_P(Rates, LFOPeriodTest, ::testing::ValuesIn(kPeriodCases),
                         [](const ::testing::TestParamInfo<PeriodCase>& info) { return std::string(info.param.name); });

// A tempo change re-derives the rate of synced slots only; a slot without sync keeps its rate.
TEST(LFOSyncTest, TempoChangesOnlySyncedSlots) {
  BK::BKModMatrix matrix;
  matrix.ConfigureSlot(0, mod_test::MakeLFOSlot(kDestination, 1.0f, BK::BKModMatrix::kSaw, true));
  matrix.ConfigureSlot(1, mod_test::MakeLFOSlot(kDestination, 1.0f, BK::BKModMatrix::kSaw, false));
  matrix.ApplyChangedSlots();
  EXPECT_NEAR(matrix.mLFOs[0].rate, 1.0f / 0.1875f, 1e-3f);  // "3/32" at 120 BPM
  matrix.SetTempo(60.0f);
  EXPECT_NEAR(matrix.mLFOs[0].rate, 1.0f / 0.375f, 1e-3f);
  EXPECT_EQ(matrix.mLFOs[1].rate, 1.0f);
  matrix.SetTempo(std::nanf(""));
  EXPECT_EQ(matrix.mTempo, 20.0f);
}

// After a retrigger each shape starts from its cycle's beginning: Sine at 0, Triangle and Saw at
// -1, Square at +1. The value is checked on the first tick, a 1/48000 cycle in.
TEST(LFOShapeTest, RetriggerStartsEachShapeAtItsBeginning) {
  const struct {
    int shape;
    float start;
  } kCases[] = {{BK::BKModMatrix::kSine, 0.0f},
                {BK::BKModMatrix::kTriangle, -1.0f},
                {BK::BKModMatrix::kSaw, -1.0f},
                {BK::BKModMatrix::kSquare, 1.0f}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.shape);
    BK::BKModMatrix matrix;
    BK::BKModMatrix::Slot slot = mod_test::MakeLFOSlot(kDestination, 1.0f, c.shape);
    slot.lfoRetrigger = true;
    matrix.ConfigureSlot(0, slot);
    for (int n = 0; n < 12345; ++n) matrix.Tick();
    matrix.NoteOn(0.5f);
    matrix.Tick();
    EXPECT_NEAR(matrix.GetModulation(kDestination), c.start, 1e-3f);
  }
}

// Depth scales the shape: a half-depth square swings between -0.5 and 0.5.
TEST(LFOShapeTest, DepthScalesTheSwing) {
  BK::BKModMatrix matrix;
  BK::BKModMatrix::Slot slot = mod_test::MakeLFOSlot(kDestination, 10.0f, BK::BKModMatrix::kSquare);
  slot.lfoDepth = 0.5f;
  matrix.ConfigureSlot(0, slot);
  float low = 0.0f;
  float high = 0.0f;
  for (int n = 0; n < 48000; ++n) {
    matrix.Tick();
    low = std::fmin(low, matrix.GetModulation(kDestination));
    high = std::fmax(high, matrix.GetModulation(kDestination));
  }
  EXPECT_EQ(low, -0.5f);
  EXPECT_EQ(high, 0.5f);
}

// "S&H" holds one value per cycle and changes exactly at the wraps, within [-1, 1). "Random"
// glides toward its new target by 1 % per frame: half the way in 69 frames (0.99^69 = 0.5).
TEST(LFOShapeTest, RandomShapes) {
  BK::BKModMatrix matrix;
  matrix.ConfigureSlot(0, mod_test::MakeLFOSlot(1, 1.0f, BK::BKModMatrix::kSampleHold));
  matrix.ConfigureSlot(1, mod_test::MakeLFOSlot(2, 1.0f, BK::BKModMatrix::kRandom));
  matrix.ConfigureSlot(2, mod_test::MakeLFOSlot(3, 1.0f, BK::BKModMatrix::kSaw));
  float held = matrix.GetModulation(1);
  float sawBefore = -1.0f;
  float randomBefore = 0.0f;
  int changes = 0;
  int sinceWrap = -1;
  float glideStart = 0.0f;
  float lowest = 1.0f;
  float highest = -1.0f;
  for (int n = 0; n < 48000 * 20; ++n) {
    matrix.Tick();
    const float sh = matrix.GetModulation(1);
    const float random = matrix.GetModulation(2);
    const float saw = matrix.GetModulation(3);
    const bool wrapped = saw < sawBefore - 1.0f;
    EXPECT_EQ(sh != held, wrapped) << n;
    changes += wrapped;
    EXPECT_GE(sh, -1.0f);
    EXPECT_LT(sh, 1.0f);
    if (wrapped) {
      sinceWrap = 0;
      glideStart = randomBefore;
    } else if (sinceWrap >= 0 && ++sinceWrap == 68) {
      // The target of "Random" is its own draw; the distance left is what counts.
      const float target = matrix.mLFOs[1].randomTarget;
      if (std::fabs(target - glideStart) > 0.1f) {
        EXPECT_NEAR((target - random) / (target - glideStart), 0.5f, 0.01f) << n;
      }
    }
    lowest = std::fmin(lowest, random);
    highest = std::fmax(highest, random);
    held = sh;
    sawBefore = saw;
    randomBefore = random;
  }
  EXPECT_GE(changes, 19);
  EXPECT_GT(highest - lowest, 0.5f);
}

}  // namespace
