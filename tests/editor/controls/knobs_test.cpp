/*
 * Tests the mini and macro knobs through the parameter fixture. The Dial constants record each
 * knob's centre, radius, track-dot radius and pointer radius. PixelAt combined with DialAngle then
 * samples the drawing at a given value. The tests cover the pointer, the lit track and the
 * modulation ring, captions and the value box, dimming when disabled, and how drag, wheel,
 * double-click and typed text change the parameter. Tests that loop over cases call
 * RemoveAllControls first, so only one knob receives the mouse and draws into the probed area.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/controls/dial_geometry.h"
#include "editor/controls/macro_knob.h"
#include "editor/controls/mini_knob.h"
#include "plugin/tolvane_param_ids.h"
#include "tests/editor/controls/param_control_fixture.h"

namespace tolvane::editor_test {
namespace {

using frame::gfx::Color;
using frame::gfx::MouseMod;
using frame::gfx::Rect;

// Colour of an unlit track dot, used to tell dark dots from lit ones.
const Color kTrackDot(255, 22, 22, 30);

// Where a knob's dial lies, as the knob draws it.
struct Dial {
  // Dial centre and radius in pixels.
  float cx, cy, r;
  // Radii at which a track dot and the pointer are sampled.
  float trackDistance, pointerDistance;
  // Number of track dots, used to place a probe on a given dot as dot / trackDots of the range.
  int trackDots;
};

// A small knob of 90 x 100 pixels: dial area y 102..168, radius 0.42 x 66.
const Rect kMiniRect(100, 100, 190, 200);
// The centre x 145 is the middle of 100..190, and y 135 is the middle of 102..168. r = 0.42 × 66 =
// 27.72. Track dots lie at 0.82 r and the pointer is probed at 0.52 × 0.7 × r.
const Dial kMiniDial{145.0f, 135.0f, 27.72f, 0.82f * 27.72f, 0.52f * 0.7f * 27.72f, 36};
// A large knob of 120 x 120 pixels without texts: dial area inset 4, radius 0.44 x 112.
const Rect kMacroRect(300, 100, 420, 220);
// The inset dial area 304..416 × 104..216 gives centre (360, 160) and r = 0.44 × 112 = 49.28.
const Dial kMacroDial{360.0f, 160.0f, 49.28f, 0.84f * 49.28f, 0.58f * 0.72f * 49.28f, 48};

class KnobTest : public ParamControlFixture {
 protected:
  MiniKnob* AddMini(int paramIdx = kParamFM, const char* label = "FM", bool showLabel = true, bool showValue = true,
                    const Rect& r = kMiniRect) {
    // Both helpers pass the primary accent, so lit pixels are compared with Theme::kAccentPrimary.
    return Attach(new MiniKnob(r, paramIdx, Theme::kAccentPrimary, label, showLabel, showValue));
  }
  MacroKnob* AddMacro(int paramIdx = kParamStructure, bool showLabel = false, bool showValue = false,
                      const char* label = "") {
    return Attach(new MacroKnob(kMacroRect, paramIdx, Theme::kAccentPrimary, label, showLabel, showValue));
  }
};

TEST_F(KnobTest, PointerAndLitTrackFollowTheValue) {
  struct Case {
    bool macro;
    double value;
  };
  const Case cases[] = {{false, 0.0}, {false, 0.5}, {false, 1.0}, {true, 0.0}, {true, 0.3}, {true, 1.0}};
  AddMini(kParamFM);
  AddMacro(kParamStructure);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.macro ? "macro " : "mini ") << c.value);
    const Dial& d = c.macro ? kMacroDial : kMiniDial;
    SetParam(c.macro ? kParamStructure : kParamFM, c.value);
    // At every tested value the pointer, drawn at DialAngle(value), must show the accent.
    EXPECT_TRUE(NearColor(PixelAt(d.cx, d.cy, DialAngle(c.value), d.pointerDistance), Theme::kAccentPrimary, 3));
    // The first track dot is lit above 0.005; a dot well past the value stays dark.
    const Color first = PixelAt(d.cx, d.cy, DialAngle(0.0), d.trackDistance);
    EXPECT_TRUE(NearColor(first, c.value > 0.005 ? Theme::kAccentPrimary : kTrackDot, 3));
    if (c.value < 0.9) {
      // Dot 34 of 36 or 46 of 48 sits at about 0.94 to 0.96 of the range, beyond every tested
      // value below 0.9.
      const int dark = d.trackDots - 2;
      EXPECT_TRUE(NearColor(PixelAt(d.cx, d.cy, DialAngle(double(dark) / d.trackDots), d.trackDistance), kTrackDot, 3));
    }
  }
}

TEST_F(KnobTest, ModulationRingShowsTheOffsetWithinTheDial) {
  struct Case {
    double value;
    float mod;
    double probe;  // where on the dial to look
    bool ring;
  };
  // Value 0.2 with +0.5 rings at 0.6 but not at 0.9. A modulation of 0.001 shows no ring and
  // 0.0011 does. The ring is drawn at the end even when value + mod passes 1.0. 0.6 − 0.2 ends at
  // 0.4, so 0.3 stays plain.
  const Case cases[] = {
      {0.2, 0.5f, 0.6, true},    {0.2, 0.5f, 0.9, false},   {0.9, 0.5f, 1.0, true}, {0.2, -0.5f, 0.0, true},
      {0.5, 0.001f, 0.5, false}, {0.5, 0.0011f, 0.5, true}, {1.0, 0.3f, 1.0, true}, {0.6, -0.2f, 0.3, false},
  };
  MiniKnob* knob = AddMini(kParamFM);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " + " << c.mod << " at " << c.probe);
    SetParam(kParamFM, c.value);
    // The unmodulated pixel is read first, so the ringed one is compared with the same spot at the
    // same value.
    knob->SetModValue(0.0f);
    const Color plain = PixelAt(kMiniDial.cx, kMiniDial.cy, DialAngle(c.probe), kMiniDial.trackDistance);
    knob->SetModValue(c.mod);
    const Color ringed = PixelAt(kMiniDial.cx, kMiniDial.cy, DialAngle(c.probe), kMiniDial.trackDistance);
    // Comparing R − B differences rather than raw colours keeps the check independent of whether
    // the spot is lit or dark.
    if (c.ring) {
      // The orange ring pulls the colour towards red.
      EXPECT_GT((ringed.R - ringed.B) - (plain.R - plain.B), 15);
    } else {
      EXPECT_TRUE(NearColor(ringed, plain, 1));
    }
  }
}

TEST_F(KnobTest, SmallKnobCaptionsShowInCapitalsLargeKnobCaptionsAsWritten) {
  for (const bool macro : {false, true}) {
    SCOPED_TRACE(macro ? "macro" : "mini");
    // Each pass starts from an empty graphics so the previous knob's caption cannot show through.
    graphics->RemoveAllControls();
    graphics->AttachPanelBackground(Theme::kBackground);
    DialKnob* knob = macro ? static_cast<DialKnob*>(AddMacro(kParamStructure, true, false, "Level"))
                           : static_cast<DialKnob*>(AddMini(kParamFM, "Level", true, false));
    // The caption band is 22..36 pixels above the bottom for the macro knob and 18..32 for the
    // mini knob.
    const Rect caption = macro ? Rect(kMacroRect.L, kMacroRect.B - 36, kMacroRect.R, kMacroRect.B - 22)
                               : Rect(kMiniRect.L, kMiniRect.B - 32, kMiniRect.R, kMiniRect.B - 18);
    driver->RenderAll();
    std::vector<Color> mixed;
    for (float x = caption.L; x < caption.R; ++x)
      for (float y = caption.T; y < caption.B; ++y) mixed.push_back(driver->GetPixel(x + 0.5f, y + 0.5f));
    EXPECT_GT(InkIn(caption), 0);
    // Relabelling in capitals leaves the mini knob's pixels identical, showing it already drew
    // "Level" in capitals. The macro knob's pixels are expected to change.
    knob->SetLabel("LEVEL");
    driver->RenderAll();
    int differing = 0;
    size_t i = 0;
    for (float x = caption.L; x < caption.R; ++x)
      for (float y = caption.T; y < caption.B; ++y)
        differing += driver->GetPixel(x + 0.5f, y + 0.5f) == mixed[i++] ? 0 : 1;
    if (macro)
      EXPECT_GT(differing, 0);
    else
      EXPECT_EQ(differing, 0);
  }
}

TEST_F(KnobTest, WideCaptionsShrinkToFitTheirBox) {
  // Twelve and thirteen characters of 12-pixel monospace are wider than an 80-pixel knob: they are
  // drawn whole at a smaller size, so their capitals stand lower than those of a short caption.
  const Rect r(200, 200, 280.2f, 349);
  // The same caption band as the mini knob uses, on an 80.2-pixel-wide knob.
  const Rect caption(r.L, r.B - 32, r.R, r.B - 18);
  auto inkRows = [&](const char* label) {
    graphics->RemoveAllControls();
    graphics->AttachPanelBackground(Theme::kBackground);
    AddMini(kParamLevel, label, true, false, r);
    int rows = 0;
    // Counts caption rows holding any ink. A smaller font stands lower, so it gives fewer rows.
    for (float y = caption.T; y < caption.B; ++y) rows += InkIn({caption.L, y, caption.R, y + 1}) > 0 ? 1 : 0;
    return rows;
  };
  const int shortRows = inkRows("Level");
  EXPECT_LT(inkRows("Structure Env"), shortRows);
  // Both wide captions keep to their box and fill most of it.
  for (const char* label : {"Structure Env", "Stereo Width"}) {
    SCOPED_TRACE(label);
    inkRows(label);
    float left = caption.R, right = caption.L;
    for (float x = caption.L; x < caption.R; ++x) {
      if (InkIn({x, caption.T, x + 1, caption.B}) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
    }
    EXPECT_GE(left, caption.L);
    // Half a pixel of edge smoothing is allowed past the right side of the box.
    EXPECT_LE(right, caption.R + 0.5f);
    // The shrunk caption must still cover more than 85% of the 80.2-pixel width.
    EXPECT_GT(right - left, 0.85f * caption.W());
  }
}

TEST_F(KnobTest, ValueBoxIsDrawnOnlyWhenAskedFor) {
  for (const bool showValue : {false, true}) {
    SCOPED_TRACE(showValue);
    graphics->RemoveAllControls();
    graphics->AttachPanelBackground(Theme::kBackground);
    // Only the value box is toggled between passes; the label is shown in both.
    AddMini(kParamFM, "FM", true, showValue);
    // Inside the box (cx - 24 .. cx + 24, B - 16 .. B), left of the centred value text.
    EXPECT_TRUE(NearColor(Pixel(kMiniDial.cx - 22, kMiniRect.B - 8),
                          showValue ? Theme::kValueReadoutBg : Theme::kBackground, 2));
  }
}

TEST_F(KnobTest, DisabledSmallKnobDimsDisabledLargeKnobDoesNot) {
  MiniKnob* mini = AddMini(kParamFM);
  MacroKnob* macro = AddMacro(kParamStructure);
  mini->SetDisabled(true);
  macro->SetDisabled(true);
  EXPECT_TRUE(NearColor(PixelAt(kMiniDial.cx, kMiniDial.cy, DialAngle(0.5), kMiniDial.pointerDistance),
                        Over(Theme::kAccentPrimary.WithOpacity(0.4f), Theme::kBackground), 3));
  EXPECT_TRUE(NearColor(PixelAt(kMacroDial.cx, kMacroDial.cy, DialAngle(0.5), kMacroDial.pointerDistance),
                        Theme::kAccentPrimary, 3));
}

TEST_F(KnobTest, DragMovesTheFullRangeIn180PixelsOr1800WithTheFineModifier) {
  struct Case {
    float dy;  // pointer travel, upwards positive
    MouseMod mod;
    double expected;
  };
  // Each case starts at 0.5. The full range takes 180 pixels, so 45 up gives 0.5 + 45/180 = 0.75,
  // and travel past either end clamps to 0 or 1. With S or C the rate is ten times slower: 45/1800
  // = 0.025 gives 0.525, and −90/1800 = −0.05 gives 0.45.
  const Case cases[] = {
      {45, {.L = true}, 0.75},
      {-45, {.L = true}, 0.25},
      {90, {.L = true}, 1.0},
      {200, {.L = true}, 1.0},
      {-300, {.L = true}, 0.0},
      {45, {.L = true, .S = true}, 0.525},
      {-90, {.L = true, .C = true}, 0.45},
  };
  AddMini(kParamFM);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dy << (c.mod.FineAdjust() ? " fine" : ""));
    SetParam(kParamFM, 0.5);
    driver->MouseDown(kMiniDial.cx, kMiniDial.cy, c.mod);
    // The drag reaches its target in 5 steps, and the same modifiers are passed on down, drag and
    // up.
    driver->MouseDrag(kMiniDial.cx, kMiniDial.cy - c.dy, 5, c.mod);
    driver->MouseUp(kMiniDial.cx, kMiniDial.cy - c.dy, c.mod);
    EXPECT_NEAR(Value(kParamFM), c.expected, 1e-3);
  }
}

TEST_F(KnobTest, WheelStepsByAHundredthOrOneStepOfASteppedParameter) {
  struct Case {
    int paramIdx;
    double start;
    float notches;
    MouseMod mod;
    double expected;
  };
  // One notch moves 0.01, so 0.5 + 3 × 0.01 = 0.53; with S a notch moves 0.001. The stepped delay
  // mode moves one whole step per notch, from 1 to 2 or to 0.
  const Case cases[] = {
      {kParamFM, 0.5, 3, {}, 0.53},   {kParamFM, 0.5, -2, {}, 0.48},   {kParamFM, 0.5, 3, {.S = true}, 0.503},
      {kParamDelayMode, 1, 1, {}, 2}, {kParamDelayMode, 1, -1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paramIdx);
    graphics->RemoveAllControls();
    AddMini(c.paramIdx);
    SetParam(c.paramIdx, c.start);
    driver->Wheel(kMiniDial.cx, kMiniDial.cy, c.notches, c.mod);
    EXPECT_NEAR(Value(c.paramIdx), c.expected, 1e-9);
  }
}

TEST_F(KnobTest, DoubleClickReturnsToTheDefault) {
  for (const bool macro : {false, true}) {
    SCOPED_TRACE(macro ? "macro" : "mini");
    const int paramIdx = macro ? kParamStructure : kParamFM;
    if (macro)
      AddMacro(paramIdx);
    else
      AddMini(paramIdx);
    SetParam(paramIdx, 0.9);
    const Dial& d = macro ? kMacroDial : kMiniDial;
    driver->DoubleClick(d.cx, d.cy);
    // The expected value is the parameter's own default, so the test holds whatever that default
    // is.
    EXPECT_DOUBLE_EQ(Value(paramIdx), plugin->GetParam(paramIdx)->GetDefault());
  }
}

TEST_F(KnobTest, TypedValuesThatAreNotFiniteNumbersChangeNothing) {
  struct Case {
    int paramIdx;
    const char* text;
    double expected;  // the starting value 0.5 / 1 / 700 when unchanged
  };
  // Non-numbers, empty text, infinities and overflow all leave the start value. Numbers outside
  // the range clamp, e.g. 7 gives 1.0 and 99999 gives 2000. A number followed by text is accepted.
  // The stepped mode accepts an entry's display text and rejects an unknown one.
  const Case cases[] = {
      {kParamFM, "0.25", 0.25},
      {kParamFM, "abc", 0.5},
      {kParamFM, "", 0.5},
      {kParamFM, "inf", 0.5},
      {kParamFM, "nan", 0.5},
      {kParamFM, "-1e999", 0.5},
      {kParamFM, "7", 1.0},
      {kParamFM, "-3", 0.0},
      {kParamFM, "0.3 units", 0.3},
      {kParamDelayMode, "Single", 2},
      {kParamDelayMode, "Loud", 1},
      {kParamDelayTimeL, "500", 500},
      {kParamDelayTimeL, "99999", 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.paramIdx << " \"" << c.text << "\"");
    graphics->RemoveAllControls();
    AddMini(c.paramIdx);
    const double start = c.paramIdx == kParamFM ? 0.5 : c.paramIdx == kParamDelayMode ? 1 : 700;
    SetParam(c.paramIdx, start);
    // A right click on the dial opens text entry.
    driver->Click(kMiniDial.cx, kMiniDial.cy, {.R = true});
    ASSERT_TRUE(driver->IsTextEntryOpen());
    driver->EnterText(c.text);
    EXPECT_DOUBLE_EQ(Value(c.paramIdx), c.expected);
  }
}

TEST_F(KnobTest, DisabledKnobIgnoresTheMouse) {
  MiniKnob* knob = AddMini(kParamFM);
  knob->SetDisabled(true);
  driver->MouseDown(kMiniDial.cx, kMiniDial.cy);
  driver->MouseDrag(kMiniDial.cx, kMiniDial.cy - 60, 3);
  driver->MouseUp(kMiniDial.cx, kMiniDial.cy - 60);
  driver->Wheel(kMiniDial.cx, kMiniDial.cy, 5);
  driver->DoubleClick(kMiniDial.cx, kMiniDial.cy);
  // Drag, wheel and double-click on the disabled knob all leave the starting 0.5.
  EXPECT_DOUBLE_EQ(Value(kParamFM), 0.5);
  // The value is moved off 0.5 first, so a double-click that reset it to the default would show.
  SetParam(kParamFM, 0.7);
  driver->DoubleClick(kMiniDial.cx, kMiniDial.cy);
  EXPECT_DOUBLE_EQ(Value(kParamFM), 0.7);
}

TEST_F(KnobTest, DragAreaIsA120PixelSquareOnTheCentre) {
  MiniKnob* mini = AddMini(kParamFM);
  // The 120-pixel square is centred on the knob's bounds at (145, 150), not on the dial centre at
  // y 135. The macro knob's bounds are already 120 × 120, so its drag area equals them.
  EXPECT_EQ(mini->GetKnobDragBounds(), Rect(85, 90, 205, 210));
  MacroKnob* macro = AddMacro(kParamStructure);
  EXPECT_EQ(macro->GetKnobDragBounds(), Rect(300, 100, 420, 220));
}

}  // namespace
}  // namespace tolvane::editor_test
