/*
 * Tests three switch controls bound to real parameters: the two-half pill toggle, the segmented
 * switch and the three-button voice selector. Each test maps press positions to the value written,
 * samples pixel colours for the lit, unlit and disabled states, and checks that a fast
 * double-click restores each parameter's default.
 */
#include <gtest/gtest.h>

#include "editor/controls/pill_toggle.h"
#include "editor/controls/segmented_switch.h"
#include "editor/controls/voice_selector.h"
#include "plugin/tolvane_param_ids.h"
#include "tests/editor/controls/param_control_fixture.h"

namespace tolvane::editor_test {
namespace {

using frame::gfx::Color;
using frame::gfx::Rect;

const Rect kPill(100, 100, 180, 128);      // mid x = 140
const Rect kSegments(300, 100, 420, 128);  // three segments of 40
// The width of 129.3 gives thirds of about 43.1 pixels, which the voice press test uses as its
// button columns.
const Rect kVoices(100, 200, 229.3f, 246);

using SwitchTest = ParamControlFixture;

TEST_F(SwitchTest, PillPressChoosesTheHalfUnderThePointer) {
  struct Case {
    float x;
    double expected;
  };
  // The middle x = 140 still belongs to the left half; the right half starts after it.
  const Case cases[] = {{100, 0}, {139, 0}, {140, 0}, {141, 1}, {179, 1}};
  Attach(new PillToggle(kPill, kParamDelaySync, "Free", "Sync"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    // The parameter is set to the opposite value first, so each press must change it.
    SetParam(kParamDelaySync, 1 - c.expected);
    driver->Click(c.x, kPill.MH());
    EXPECT_EQ(Value(kParamDelaySync), c.expected);
  }
  // A press on the active half sends the same value again.
  driver->Click(170, kPill.MH());
  EXPECT_EQ(Value(kParamDelaySync), 1);
}

TEST_F(SwitchTest, PillLightsTheActiveHalfAndDimsWhenDisabled) {
  PillToggle* pill = Attach(new PillToggle(kPill, kParamReverbFreeze, "Off", "Freeze"));
  // Points inside each half, above the texts.
  const float leftX = kPill.L + 10, rightX = kPill.R - 10, y = kPill.T + 3;
  EXPECT_TRUE(NearColor(Pixel(leftX, y), Theme::kModPillActiveBg, 3));
  EXPECT_TRUE(NearColor(Pixel(rightX, y), Theme::kModPillBg, 3));
  SetParam(kParamReverbFreeze, 1);
  EXPECT_TRUE(NearColor(Pixel(leftX, y), Theme::kModPillBg, 3));
  EXPECT_TRUE(NearColor(Pixel(rightX, y), Theme::kModPillActiveBg, 3));
  pill->SetDisabled(true);
  // A disabled pill draws its active half at 40% opacity over the background, and the press after
  // it leaves the value at 1.
  EXPECT_TRUE(NearColor(Pixel(rightX, y), Over(Theme::kModPillActiveBg.WithOpacity(0.4f), Theme::kBackground), 3));
  driver->Click(leftX, y);
  EXPECT_EQ(Value(kParamReverbFreeze), 1);
}

TEST_F(SwitchTest, PillWithoutParameterKeepsItsLeftHalfLit) {
  PillToggle* pill = Attach(new PillToggle(kPill, frame::gfx::kNoParameter, "A", "B"));
  driver->Click(170, kPill.MH());
  // With no parameter the control's own value still becomes 1, but IsOn stays false and the left
  // half stays lit.
  EXPECT_EQ(pill->GetValue(), 1.0);
  EXPECT_FALSE(pill->IsOn());
  EXPECT_TRUE(NearColor(Pixel(kPill.L + 3, kPill.MH()), Theme::kModPillActiveBg, 3));
}

TEST_F(SwitchTest, SegmentPressChoosesTheThirdUnderThePointer) {
  struct Case {
    float x;
    double expected;
  };
  // Segment edges at 340 and 380 belong to the segment on their right, unlike the pill's middle.
  const Case cases[] = {{300, 0}, {339, 0}, {340, 1}, {379, 1}, {380, 2}, {419.9f, 2}};
  Attach(new SegmentedSwitch(kSegments, kParamReverbMode, {"Misty", "Cloudy", "Stormy"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    // The starting value always differs from the expected one: 2 when 0 is expected, otherwise 0.
    SetParam(kParamReverbMode, c.expected == 0 ? 2 : 0);
    driver->Click(c.x, kSegments.MH());
    EXPECT_EQ(Value(kParamReverbMode), c.expected);
  }
}

TEST_F(SwitchTest, SegmentedSwitchLightsTheChosenSegment) {
  SegmentedSwitch* modes = Attach(new SegmentedSwitch(kSegments, kParamReverbMode, {"Misty", "Cloudy", "Stormy"}));
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    SetParam(kParamReverbMode, mode);
    EXPECT_EQ(modes->SelectedSegment(), mode);
    for (int segment = 0; segment < 3; ++segment)
      EXPECT_TRUE(NearColor(Pixel(kSegments.L + 40 * segment + 20, kSegments.T + 3),
                            segment == mode ? Theme::kModPillActiveBg : Theme::kModPillBg, 3));
  }
}

TEST_F(SwitchTest, DisabledSegmentedSwitchDimsAndIgnoresPresses) {
  SegmentedSwitch* modes = Attach(new SegmentedSwitch(kSegments, kParamReverbMode, {"Misty", "Cloudy", "Stormy"}));
  modes->SetDisabled(true);
  EXPECT_TRUE(NearColor(Pixel(kSegments.L + 20, kSegments.T + 3),
                        Over(Theme::kModPillActiveBg.WithOpacity(0.4f), Theme::kBackground), 3));
  // OnMouseDown is called directly at x = 400, inside the third segment; the disabled switch
  // leaves the value at 0.
  modes->OnMouseDown(400, kSegments.MH(), {.L = true});
  EXPECT_EQ(Value(kParamReverbMode), 0);
}

TEST_F(SwitchTest, SingleSegmentIsSelectedAcrossTheWidthAndIgnoresPresses) {
  // A single segment fills the whole width, is lit whatever the value (here 2), reports segment 0
  // and ignores presses.
  SegmentedSwitch* one = Attach(new SegmentedSwitch(kSegments, kParamReverbMode, {"Only"}));
  SetParam(kParamReverbMode, 2);
  EXPECT_TRUE(NearColor(Pixel(kSegments.R - 20, kSegments.T + 3), Theme::kModPillActiveBg, 3));
  driver->Click(310, kSegments.MH());
  EXPECT_EQ(Value(kParamReverbMode), 2);
  EXPECT_EQ(one->SelectedSegment(), 0);
}

TEST_F(SwitchTest, VoiceButtonsAreSquaresOfAtMost44PixelsAlignedToTheTop) {
  struct Case {
    float height;
    float side;
  };
  // The side is the height less 4, capped at 44: 30 gives 26, 46 gives 42, and both 48 and 80 give
  // 44. The top stays 2 below the control's top, and the centres sit at 120, 160 and 200, the
  // middles of the 40-pixel thirds.
  const Case cases[] = {{30, 26}, {46, 42}, {48, 44}, {80, 44}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    VoiceSelector voices({100, 200, 220, 200 + c.height}, kParamPolyphony);
    for (int i = 0; i < 3; ++i) {
      const Rect button = voices.ButtonRect(i);
      EXPECT_FLOAT_EQ(button.W(), c.side);
      EXPECT_FLOAT_EQ(button.H(), c.side);
      EXPECT_FLOAT_EQ(button.T, 202);
      EXPECT_FLOAT_EQ(button.MW(), 100 + 40 * i + 20);
    }
  }
}

TEST_F(SwitchTest, VoicePressChoosesTheButtonOfItsThirdAndTheChosenButtonGlows) {
  Attach(new VoiceSelector(kVoices, kParamPolyphony));
  const float third = kVoices.W() / 3;
  for (int i : {2, 0, 1}) {
    SCOPED_TRACE(i);
    // The press is just inside the bottom of each third, so it selects by column even below the
    // button square.
    driver->Click(kVoices.L + third * i + 2, kVoices.B - 1);
    EXPECT_EQ(Value(kParamPolyphony), i);
    // The cap's lower half, beside the text: the cap colour under the black shade, and on the
    // chosen button under the glow as well.
    for (int b = 0; b < 3; ++b) {
      const float cx = kVoices.L + third * (b + 0.5f);
      // The shade is black at alpha 20 over the cap colour; the chosen button adds the glow at 30%
      // opacity on top.
      const Color shaded = Over(Color(20, 0, 0, 0), b == i ? Theme::kBtnCapActive : Theme::kBtnCapInactive);
      const Color expected = b == i ? Over(Theme::kBtnGlow.WithOpacity(0.3f), shaded) : shaded;
      EXPECT_TRUE(NearColor(Pixel(cx - 9, kVoices.T + 30), expected, 3));
    }
  }
}

TEST_F(SwitchTest, QuickSecondClickReturnsTheSwitchesToTheirDefaults) {
  Attach(new VoiceSelector(kVoices, kParamPolyphony));
  Attach(new PillToggle(kPill, kParamDelayLinkLR, "Free", "Link"));
  Attach(new SegmentedSwitch(kSegments, kParamReverbMode, {"Misty", "Cloudy", "Stormy"}));
  SetParam(kParamPolyphony, 1);
  SetParam(kParamDelayLinkLR, 0);
  SetParam(kParamReverbMode, 1);
  // Each double-click lands on a non-default choice, yet all three end at their defaults:
  // polyphony 0, link 1 and reverb mode 0.
  driver->DoubleClick(kVoices.R - 5, kVoices.T + 10);
  driver->DoubleClick(kPill.L + 5, kPill.MH());
  driver->DoubleClick(kSegments.R - 5, kSegments.MH());
  EXPECT_EQ(Value(kParamPolyphony), 0);
  EXPECT_EQ(Value(kParamDelayLinkLR), 1);
  EXPECT_EQ(Value(kParamReverbMode), 0);
}

}  // namespace
}  // namespace tolvane::editor_test
