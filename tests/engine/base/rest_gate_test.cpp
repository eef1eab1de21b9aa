/*
 * Walks BK::RestGate through its rest decision and checks the sample tests behind it. In these
 * cases Decide turns true once the quiet frames counted by Ran reach the memory from SetMemory. It
 * stays false while the input is loud, while the stage predicate refuses, or while the global
 * gRestingAllowed switch is off.
 */
#include "engine/base/rest_gate.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(RestGateTest, RestsOnlyOnceQuietFramesCoverTheMemoryAndTheStageMayRest) {
  BK::RestGate gate;
  gate.SetMemory(100);
  EXPECT_FALSE(gate.Decide(true));
  gate.Ran(true, 64);
  EXPECT_FALSE(gate.Decide(true));
  // 64 + 64 = 128 quiet frames now cover the memory of 100.
  gate.Ran(true, 64);
  EXPECT_FALSE(gate.Decide(false)) << "sound at the input";
  EXPECT_FALSE(gate.Decide(true, [] { return false; })) << "the stage may not rest";
  EXPECT_TRUE(gate.Decide(true));
  EXPECT_TRUE(gate.resting());
  gate.RanQuietAtEnd(10, 64);
  EXPECT_FALSE(gate.resting());
  EXPECT_EQ(gate.quiet_frames(), 10);
  gate.Wake();
  EXPECT_EQ(gate.quiet_frames(), 0);
  gate.Clear();
  EXPECT_TRUE(gate.Decide(true)) << "a cleared stage holds silence";
}

TEST(RestGateTest, TheSwitchTurnsEveryRestOff) {
  BK::RestGate gate;
  gate.Clear();
  BK::gRestingAllowed.store(false);
  const bool rested = gate.Decide(true);
  // Restored at once, because the switch is global and later tests expect resting to be allowed.
  BK::gRestingAllowed.store(true);
  EXPECT_FALSE(rested);
}

TEST(RestGateTest, SilenceTestsTellLevelsZerosAndSigns) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    float sample;
    bool silent, zero, positiveZero;
  } rows[] = {{0.0f, true, true, true},      {-0.0f, true, true, false}, {0.9e-7f, true, false, false},
              {-1.1e-7f, false, false, false}, {nan, false, false, false}};
  for (const Row& row : rows) {
    const float block[3] = {0.0f, row.sample, 0.0f};
    EXPECT_EQ(BK::IsSilent(block, 3), row.silent) << row.sample;
    EXPECT_EQ(BK::IsZero(block, 3), row.zero) << row.sample;
    EXPECT_EQ(BK::IsPositiveZero(block, 3), row.positiveZero) << row.sample;
  }
  const double quiet[2] = {0.5e-7, -0.5e-7};
  EXPECT_TRUE(BK::IsSilent(quiet, 2));
}

}  // namespace
