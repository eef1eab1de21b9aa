/*
 * Drives knobs, the on-screen keyboard, tags, QWERTY note keys and the corner resizer through a
 * headless driver on a 900 x 640 context. Each test checks both the control values and what
 * reaches the recording delegate. Every test gets a fresh delegate with the parameters Level,
 * Steps, Mode and Gain, so a control's parameter index fixes its range and stepping. The QWERTY
 * handler keeps static shared state, which its test resets before and after use.
 */
#include <gtest/gtest.h>

#include <utility>

#include "frame/gfx/keyboard_control.h"
#include "frame/gfx/knob_control_base.h"
#include "frame/gfx/qwerty_key_handler.h"
#include "tests/frame/gfx/gfx_fixture.h"

namespace frame::gfx {
namespace {

using test::RecordingDelegate;

// Draw does nothing, so these tests check values and messages, not pixels.
class Knob : public KnobControlBase {
 public:
  Knob(const Rect& r, int paramIdx) : KnobControlBase(r, paramIdx, EDirection::Vertical, 1.5) {}
  void Draw(Graphics&) override {}
};

struct Controls : testing::Test {
  RecordingDelegate delegate;
  std::unique_ptr<Graphics> g = test::MakeContext(delegate);
};

TEST_F(Controls, KnobDragCoversTheRangeIn180PixelsOr1800WithTheFineModifier) {
  struct Case {
    MouseMod mod;
    float travel;
    double expected;
  };
  // A full range takes 180 pixels of upward drag, so -90 gives 0.5 and +45 clamps at 0. With S
  // held the range takes 1800 pixels, so -180 gives 0.1. C acts the same way, so -900 gives 0.5.
  const Case cases[] = {
      {{.L = true}, -90, 0.5},  // up raises: half of 180 pixels
      {{.L = true}, -180, 1.0},
      {{.L = true}, 45, 0.0},               // clamped at 0
      {{.L = true, .S = true}, -180, 0.1},  // fine: 1800 pixels for the range
      {{.L = true, .C = true}, -900, 0.5},
  };
  auto* knob = static_cast<Knob*>(g->AttachControl(new Knob({100, 100, 170, 170}, 0)));
  HeadlessDriver driver(*g);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.travel);
    // Resetting to 0 first keeps each case independent of the one before.
    knob->SetValueFromDelegate(0.0);
    driver.MouseDown(135, 135, c.mod);
    driver.MouseDrag(135, 135 + c.travel, 10, c.mod);
    driver.MouseUp(135, 135 + c.travel, c.mod);
    EXPECT_NEAR(knob->GetValue(), c.expected, 1e-9);
    // The delegate side is compared to 1e-3 because Level is stepped by 0.001.
    EXPECT_NEAR(delegate.GetParam(0)->GetNormalized(), c.expected, 1e-3);
  }
}

TEST_F(Controls, KnobSnapsSteppedParametersAndStepsTheWheel) {
  // Steps is an int 0..4, so its normalized values move in quarters.
  auto* steps = static_cast<Knob*>(g->AttachControl(new Knob({0, 0, 50, 50}, 1)));     // int 0..4
  auto* level = static_cast<Knob*>(g->AttachControl(new Knob({100, 0, 150, 50}, 0)));  // continuous
  HeadlessDriver driver(*g);
  steps->SetValueFromDelegate(0.0);
  driver.MouseDown(25, 25);
  driver.MouseDrag(25, 25 - 50);  // 0.278 of the range: snaps to 1 of 4
  driver.MouseUp(25, -25);
  // A drag of 50 / 180 = 0.278 rounds to the nearest quarter, 0.25. Each wheel notch then moves
  // one step, and three notches down from 0.5 stop at 0 rather than going below.
  EXPECT_DOUBLE_EQ(steps->GetValue(), 0.25);
  driver.Wheel(25, 25, 1);
  EXPECT_DOUBLE_EQ(steps->GetValue(), 0.5);
  driver.Wheel(25, 25, -1);
  driver.Wheel(25, 25, -1);
  driver.Wheel(25, 25, -1);
  EXPECT_DOUBLE_EQ(steps->GetValue(), 0.0);

  level->SetValueFromDelegate(0.5);
  driver.Wheel(125, 25, 2);
  // On the continuous Level parameter each notch adds 0.01, so 2 notches take 0.5 to 0.52. A notch
  // with S held moves only 0.001, giving 0.519.
  EXPECT_NEAR(level->GetValue(), 0.52, 1e-9);
  driver.Wheel(125, 25, -1, {.S = true});
  EXPECT_NEAR(level->GetValue(), 0.519, 1e-9);
}

TEST_F(Controls, DoubleClickReturnsTheParameterToItsDefaultAndRightClickAsksForText) {
  auto* knob = static_cast<Knob*>(g->AttachControl(new Knob({0, 0, 50, 50}, 3)));  // -12..12 dB, default 0
  HeadlessDriver driver(*g);
  // An input of 1.0 is +12 dB, and the double-click returns to the 0 dB default, normalized 0.5.
  knob->SetValueFromUserInput(1.0);
  driver.DoubleClick(25, 25);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.5);
  EXPECT_DOUBLE_EQ(delegate.GetParam(3)->Value(), 0.0);

  driver.Click(25, 25, {.R = true});
  ASSERT_TRUE(driver.IsTextEntryOpen());
  // The text is read in dB, so 6 within -12..12 normalizes to (6 + 12) / 24 = 0.75.
  EXPECT_TRUE(driver.EnterText("6"));
  EXPECT_DOUBLE_EQ(delegate.GetParam(3)->Value(), 6.0);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.75);
}

TEST_F(Controls, ControlsOfOneParameterFollowEachOther) {
  auto* a = static_cast<Knob*>(g->AttachControl(new Knob({0, 0, 50, 50}, 0)));
  auto* b = static_cast<Knob*>(g->AttachControl(new Knob({100, 0, 150, 50}, 0)));
  int visited = 0;
  // Both knobs share parameter 0, so the visitor sees two controls, and a change to either, from
  // the user or the delegate, reaches both. On the 0..1 range, 0.25 plain is also 0.25 normalized.
  g->ForControlWithParam(0, [&](Control&) { ++visited; });
  EXPECT_EQ(visited, 2);
  a->SetValueFromUserInput(0.8);
  EXPECT_DOUBLE_EQ(b->GetValue(), 0.8);
  g->SetParameterValueFromDelegate(0, 0.25, false);
  EXPECT_DOUBLE_EQ(a->GetValue(), 0.25);
  EXPECT_DOUBLE_EQ(b->GetValue(), 0.25);
}

TEST_F(Controls, KeyboardHoverEndsWithAPressAndFollowsThePointerAfterAGlissando) {
  g->EnableMouseOver(true);
  const Color hover(255, 255, 0, 0);
  auto* keys = static_cast<KeyboardControl*>(g->AttachControl(
      new KeyboardControl({0, 560, 900, 640}, 36, 72, true, COLOR_WHITE, COLOR_BLACK, COLOR_GRAY, COLOR_BLACK, hover)));
  HeadlessDriver driver(*g);
  // A point low on a white key, below the black keys.
  const auto lowOn = [&](int note) { return std::pair{keys->GetKeyRect(note).MW(), keys->GetKeyRect(note).B - 10}; };
  // Notes 48, 52 and 55 are white keys, and each point is the key's middle, 10 pixels above its
  // bottom.
  const auto [cx, cy] = lowOn(48);
  const auto [ex, ey] = lowOn(52);
  const auto [gx, gy] = lowOn(55);
  driver.MouseMove(cx, cy);
  driver.Render();
  // With mouse-over enabled, the key under the pointer is drawn in the hover colour.
  EXPECT_EQ(driver.GetPixel(cx, cy), hover);

  driver.MouseDown(cx, cy);
  // Dragging in 4 steps from 48 to 52 moves the held note, and once pressed the start key loses
  // its hover colour.
  driver.MouseDrag(ex, ey, 4);
  driver.Render();
  EXPECT_TRUE(keys->IsNoteDown(52));
  EXPECT_EQ(driver.GetPixel(cx, cy), COLOR_WHITE) << "the key the glissando started on";

  driver.MouseUp(ex, ey);
  driver.Render();
  EXPECT_FALSE(keys->IsNoteDown(52));
  EXPECT_EQ(driver.GetPixel(cx, cy), COLOR_WHITE);
  // After release the hover colour returns on the key now under the pointer and then follows later
  // pointer motion.
  EXPECT_EQ(driver.GetPixel(ex, ey), hover);  // the key under the pointer
  driver.MouseMove(gx, gy);
  driver.Render();
  EXPECT_EQ(driver.GetPixel(ex, ey), COLOR_WHITE);
  EXPECT_EQ(driver.GetPixel(gx, gy), hover);
}

TEST_F(Controls, KeyboardSendsClickedNotesAndShowsNotesFromMidi) {
  auto* keys =
      static_cast<KeyboardControl*>(g->AttachControl(new KeyboardControl({0, 560, 900, 640}, 36, 72, true), 15));
  HeadlessDriver driver(*g);
  const Rect c = keys->GetKeyRect(48);
  driver.MouseDown(c.MW(), c.B - 2);
  const Rect csharp = keys->GetKeyRect(49);
  // Pressing low on 48 and dragging onto black key 49 sends note on 48, note off 48 and note on
  // 49. The release then sends note off 49, making four messages.
  driver.MouseDrag(csharp.MW(), csharp.MH());
  driver.MouseUp(csharp.MW(), csharp.MH());
  ASSERT_EQ(delegate.mMidi.size(), 4u);
  EXPECT_EQ(delegate.mMidi[0].mStatus, 0x90);
  EXPECT_EQ(delegate.mMidi[0].mData1, 48);
  EXPECT_EQ(delegate.mMidi[1].mStatus, 0x80);
  EXPECT_EQ(delegate.mMidi[2].mData1, 49);
  EXPECT_EQ(delegate.mMidi[3].mStatus, 0x80);
  EXPECT_EQ(g->GetControlWithTag(15), keys);

  // Incoming MIDI is forwarded to the keyboard, which shows the note as down until its note off
  // arrives.
  g->ForwardMidiMsg({0, 0x90, 60, 100});
  EXPECT_TRUE(keys->IsNoteDown(60));
  g->ForwardMidiMsg({0, 0x80, 60, 0});
  EXPECT_FALSE(keys->IsNoteDown(60));
  keys->SetNoteFromMidi(80, true);  // outside 36..72
  EXPECT_FALSE(keys->IsNoteDown(80));
}

TEST_F(Controls, TagsNameTheirControlsWhateverComesBeforeThem) {
  std::vector<std::string> log;
  auto* first = g->AttachControl(new test::ProbeControl({0, 0, 10, 10}, COLOR_RED, log, "first"), 7);
  auto* second = g->AttachControl(new test::ProbeControl({0, 0, 10, 10}, COLOR_RED, log, "second"), 7);
  auto* other = g->AttachControl(new test::ProbeControl({0, 0, 10, 10}, COLOR_RED, log, "other"), 8);
  g->AttachControl(new test::ProbeControl({0, 0, 10, 10}, COLOR_RED, log, "untagged"));
  // The background goes in front of every control: indices move, tags stay.
  g->AttachPanelBackground(COLOR_BLACK);
  // The background is inserted at index 0, which pushes the first control to 1.
  EXPECT_EQ(g->GetControlIdx(first), 1);
  EXPECT_EQ(g->GetControlWithTag(7), first);  // a tag taken twice names the first control
  EXPECT_NE(g->GetControlWithTag(7), second);
  EXPECT_EQ(g->GetControlWithTag(8), other);
  EXPECT_EQ(g->GetControlWithTag(9), nullptr);
  EXPECT_EQ(g->GetControlWithTag(kNoTag), nullptr);
  // Removing every control clears the tags as well.
  g->RemoveAllControls();
  EXPECT_EQ(g->GetControlWithTag(7), nullptr);
  EXPECT_EQ(g->GetControlWithTag(8), nullptr);
}

TEST_F(Controls, QwertyKeysPlayNotesAndShiftOctaves) {
  // The handler's state is static and shared, so it is reset here and at the end to keep other
  // tests unaffected.
  QwertyNoteKeyHandler::SharedState() = {};
  std::vector<int> shown;
  // The function receives every note message the keys produce, on or off, and records its note
  // number.
  g->SetQwertyMidiKeyHandlerFunc([&](const MidiMsg& msg) { shown.push_back(msg.mData1); });
  auto key = [](int vk) { return KeyPress{"", vk}; };
  HeadlessDriver driver(*g);
  // A plays 48 and D plays 52, each with velocity 127. Z lowers the base to 36 and sends note off
  // for both held notes, so when A is released and pressed again it plays 36.
  EXPECT_TRUE(driver.KeyDown(key('A')));
  EXPECT_TRUE(driver.KeyDown(key('A')));  // auto-repeat sends nothing
  EXPECT_TRUE(driver.KeyDown(key('D')));
  EXPECT_TRUE(driver.KeyDown(key('Z')));  // releases 48 and 52, base 36
  EXPECT_TRUE(driver.KeyUp(key('A')));    // nothing held any more
  EXPECT_TRUE(driver.KeyDown(key('A')));
  EXPECT_TRUE(driver.KeyDown(key('B')));                          // no function, still handled
  EXPECT_FALSE(driver.KeyDown(KeyPress{"q", 'Q', false, true}));  // Ctrl never reaches the handler
  EXPECT_EQ(shown, (std::vector<int>{48, 52, 48, 52, 36}));
  ASSERT_EQ(delegate.mMidi.size(), 5u);
  EXPECT_EQ(delegate.mMidi[0].mStatus, 0x90);
  EXPECT_EQ(delegate.mMidi[0].mData2, 127);
  EXPECT_EQ(delegate.mMidi[2].mStatus, 0x80);
  // Five presses of X take the base from 36 to 96.
  for (int i = 0; i < 4; ++i) driver.KeyDown(key('X'));
  driver.KeyDown(key('X'));
  EXPECT_EQ(QwertyNoteKeyHandler::SharedState().mBase, 96);
  QwertyNoteKeyHandler::SharedState() = {};
}

TEST_F(Controls, CornerResizerScalesTheDesignWithinTheLimits) {
  delegate.SetEditorSizeLimits(600, 4096, 500, 4096);
  // In Scale mode a corner drag changes the draw scale, not the design size.
  g->AttachCornerResizer(EUIResizerMode::Scale, false, COLOR_TRANSLUCENT, COLOR_BLACK, COLOR_BLACK, 20);
  HeadlessDriver driver(*g);
  driver.MouseDown(895, 635);
  // The scale is 1350 / 900 = 1.5, and the height follows as 640 x 1.5 = 960.
  driver.MouseDrag(895 + 450, 635);  // the pointer asks for 1350 wide
  EXPECT_NEAR(g->GetDrawScale(), 1.5f, 1e-3);
  driver.MouseUp(1345, 635);
  EXPECT_EQ(delegate.mLog.back(), "resize 1350x960 window");
  // The press is in design coordinates, so the corner at 1345 window pixels is at 1345 / 1.5.
  driver.MouseDown(1345 / 1.5f, 635);
  // Dragging this far inward would shrink past the limits, so the minimum height of 500 holds the
  // scale at 500 / 640.
  driver.MouseDrag(10, 10);
  EXPECT_NEAR(g->GetDrawScale(), 500.0f / 640.0f, 1e-3);  // held at the minimum height
}

}  // namespace
}  // namespace frame::gfx
