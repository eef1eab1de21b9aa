/*
 * Unit tests for the free helpers that convert between enum entries, plain values, normalized
 * values and pixel positions, and that read an enum parameter's display text. The case tables pin
 * down the edge behaviour: rounding, clamping to 0..count-1, wrap-around stepping, and a null
 * parameter.
 */
#include "editor/controls/enum_choice.h"

#include <cmath>

#include <gtest/gtest.h>

#include "frame/param.h"

namespace {

TEST(EnumChoice, EntryOfValueRoundsHalfAwayFromZeroAndClamps) {
  struct Case {
    double value;
    int count;
    int entry;
  };
  // 0.5 rounds up to 1, while -0.5 rounds away from zero and is then clamped to 0. Values past the
  // end clamp to count - 1, NaN gives 0, and a count of 0 gives 0.
  const Case cases[] = {{0.0, 3, 0}, {0.49, 3, 0}, {0.5, 3, 1},  {1.5, 3, 2},          {2.4, 3, 2},
                        {7.0, 3, 2}, {-3.0, 3, 0}, {-0.5, 3, 0}, {std::nan(""), 3, 0}, {4.0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " of " << c.count);
    EXPECT_EQ(EntryOfValue(c.value, c.count), c.entry);
  }
}

TEST(EnumChoice, SteppingWrapsAtBothEnds) {
  // Forward from the last of 4 entries wraps to 0, and backward from 0 wraps to 3. A one-entry
  // list stays at 0.
  EXPECT_EQ(WrappedEntry(3, 4, true), 0);
  EXPECT_EQ(WrappedEntry(0, 4, false), 3);
  EXPECT_EQ(WrappedEntry(1, 4, true), 2);
  EXPECT_EQ(WrappedEntry(1, 4, false), 0);
  EXPECT_EQ(WrappedEntry(0, 1, true), 0);
}

TEST(EnumChoice, EntriesSpreadOverTheNormalisedRange) {
  // Entry i of n lands at i / (n - 1): 6 of 7 gives 1.0 and 1 of 3 gives 0.5. The only entry of a
  // one-entry list gives 0.
  EXPECT_DOUBLE_EQ(EntryToNormalized(0, 7), 0.0);
  EXPECT_DOUBLE_EQ(EntryToNormalized(6, 7), 1.0);
  EXPECT_DOUBLE_EQ(EntryToNormalized(1, 3), 0.5);
  EXPECT_DOUBLE_EQ(EntryToNormalized(0, 1), 0.0);
}

TEST(EnumChoice, EntryUnderMapsEqualPartsAndLimitsTheEnds) {
  struct Case {
    float x;
    int entry;
  };
  // Three parts of 10 pixels from x = 100.
  const Case cases[] = {{100.0f, 0}, {109.9f, 0}, {110.0f, 1}, {125.0f, 2},
                        {130.0f, 2}, {200.0f, 2}, {99.0f, 0},  {-1e30f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    // x 110 is the first pixel of part 1 and 125 lies in part 2. x at or past 130 clamps to the
    // last part, and anything left of 100 clamps to part 0.
    EXPECT_EQ(EntryUnder(c.x, 100.0f, 10.0f, 3), c.entry);
  }
}

TEST(EnumChoice, CurrentDisplayTextUsesTheDisplayTexts) {
  frame::Param mode;
  mode.InitEnum("Mode", 1, {"Dual", "PingPong", "Single"});
  std::string text = "stale";
  CurrentDisplayText(&mode, text);
  EXPECT_EQ(text, "PingPong");
  // A null parameter clears the string instead of leaving the previous text in place.
  CurrentDisplayText(nullptr, text);
  EXPECT_EQ(text, "");
}

}  // namespace
