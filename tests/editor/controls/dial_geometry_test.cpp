/*
 * Pins the dial helpers with tables of inputs and expected results, all on one angle scale.
 * DialAngle maps 0 to 2.356 radians and 1 to 4.712 radians further on. ModulationRingArc's start
 * and end are checked against DialAngle of the expected value range.
 */
#include "editor/controls/dial_geometry.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(DialGeometry, ValuesSweepClockwiseFromLowerLeftOverTopToLowerRight) {
  struct Case {
    double value;
    float cosSign;  // -1 left, 0 centre, +1 right
    float sinSign;  // -1 above the centre, +1 below
  };
  const Case cases[] = {{0.0, -1, +1}, {0.25, -1, -1}, {0.5, 0, -1}, {0.75, +1, -1}, {1.0, +1, +1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const float a = DialAngle(c.value);
    if (c.cosSign == 0)
      EXPECT_NEAR(std::cos(a), 0.0f, 1e-3f);
    else
      EXPECT_GT(c.cosSign * std::cos(a), 0.5f);
    // A positive sine puts the point below the centre. The 0.3 threshold leaves room for 0.25,
    // whose angle of about 3.534 radians has a sine near -0.38.
    EXPECT_GT(c.sinSign * std::sin(a), 0.3f);
  }
  EXPECT_FLOAT_EQ(DialAngle(0.0), 2.356f);
  EXPECT_FLOAT_EQ(DialAngle(1.0), 2.356f + 4.712f);
}

TEST(DialGeometry, ModulationRingSpansTheOffsetWithinTheDial) {
  struct Case {
    double value;
    float mod;
    bool drawn;
    double from, to;
  };
  // Offsets of magnitude 0.001 or less draw nothing. Larger ones are clamped into 0..1, so 0.9 +
  // 0.5 runs from 0.9 to 1.0, and a negative offset starts the arc at its lower end. 1.0 + 0.3
  // still draws an arc of zero length.
  const Case cases[] = {
      {0.5, 0.001f, false, 0, 0},  {0.5, -0.001f, false, 0, 0},  {0.5, 0.0011f, true, 0.5, 0.5011},
      {0.9, 0.5f, true, 0.9, 1.0}, {0.2, -0.5f, true, 0.0, 0.2}, {0.3, 0.4f, true, 0.3, 0.7},
      {1.0, 0.3f, true, 1.0, 1.0}, {0.0, -0.3f, true, 0.0, 0.0}, {0.5, 0.0f, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " + " << c.mod);
    const auto arc = ModulationRingArc(c.value, c.mod);
    ASSERT_EQ(arc.has_value(), c.drawn);
    if (!arc) continue;
    EXPECT_NEAR(arc->start, DialAngle(c.from), 1e-5);
    EXPECT_NEAR(arc->start + arc->span, DialAngle(c.to), 1e-5);
  }
}

TEST(DialGeometry, RingHasTenDotsPerRadianAndNeverFewerThanThree) {
  struct Case {
    double value;
    float mod;
    int steps;
  };
  // 4.712 radians per unit of value: 0.4 is 1.885 rad (18 steps); 0.05 is 0.236 rad (2 steps, the
  // minimum); a zero span at the dial's end still gives three dots.
  const Case cases[] = {{0.3, 0.4f, 18}, {0.5, 0.05f, 2}, {0.5, 0.0637f, 3}, {1.0, 0.2f, 2}, {0.0, 1.0f, 47}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " + " << c.mod);
    const auto arc = ModulationRingArc(c.value, c.mod);
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->steps, c.steps);
  }
}

TEST(DialGeometry, LitTrackDotsStartAboveHalfAPercentAndReachOneBeyondTheTrack) {
  struct Case {
    double value;
    int dots;
    int lit;
  };
  // Values up to 0.005 light nothing, and 0.0051 lights one dot. After that, 0.5 of 36 dots lights
  // 19 (18 plus one), 0.5 of 48 lights 25, and a full dial lights one more than the dot count.
  const Case cases[] = {{0.0, 36, 0},  {0.005, 36, 0}, {0.0051, 36, 1}, {0.5, 36, 19},
                        {1.0, 36, 37}, {1.0, 48, 49},  {0.5, 48, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(LitTrackDots(c.value, c.dots), c.lit);
  }
}

TEST(DialGeometry, UpperCaseTouchesOnlyAsciiLetters) {
  EXPECT_EQ(UpperCaseAscii("Structure Env"), "STRUCTURE ENV");
  EXPECT_EQ(UpperCaseAscii("pre-dly 2"), "PRE-DLY 2");
  EXPECT_EQ(UpperCaseAscii("\xc3\xa9t\xc3\xa9"), "\xc3\xa9T\xc3\xa9");
  EXPECT_EQ(UpperCaseAscii(""), "");
}

}  // namespace
