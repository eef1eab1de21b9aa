/*
 * Checks the chord and exciter-mode dropdowns through the parameter fixture. SetUp attaches both
 * controls and counts every value they send. Each test then drives the mouse or the popup menu and
 * reads parameter values, hover state or pixels. Whether the chord dropdown is active depends on
 * the model parameter, so tests set kParamModel before touching it. The exciter dropdown is
 * expected to stay active throughout. Menus are opened by a click at (MW(), MH()) of a rectangle
 * and closed by choosing or dismissing an item, and the menu test ends by checking that no popup
 * is left pending.
 */
#include <gtest/gtest.h>

#include "editor/controls/chord_dropdown.h"
#include "editor/controls/exciter_mode_dropdown.h"
#include "plugin/tolvane_param_ids.h"
#include "tests/editor/controls/param_control_fixture.h"

namespace tolvane::editor_test {
namespace {

using frame::gfx::Color;
using frame::gfx::Rect;

// Bounds of the two dropdowns. Every click and pixel probe below is placed relative to these
// rectangles.
const Rect kChord(159.3f, 166, 274.6f, 202);
const Rect kExciter(26, 357, 274.6f, 385);
// Expected face colours of an active and an inactive chord dropdown, compared with a tolerance of
// 1 per channel.
const Color kActiveFace(255, 21, 21, 24);
const Color kInactiveFace(255, 16, 16, 18);

class DropdownTest : public ParamControlFixture {
 protected:
  void SetUp() override {
    chord = Attach(new ChordDropdown(kChord, kParamChord));
    exciter = Attach(new ExciterModeDropdown(kExciter, kParamExciterMode));
    // The action function runs each time a dropdown sends its value to the plug-in.
    chord->SetActionFunction([this](frame::gfx::Control*) { ++sends; });
    // Both dropdowns share one counter, so a test sees every send from either control.
    exciter->SetActionFunction([this](frame::gfx::Control*) { ++sends; });
  }
  // The face colour inside the chord dropdown, clear of its text and arrow.
  Color ChordFace() { return Pixel(kChord.L + 4, kChord.T + 4); }

  ChordDropdown* chord = nullptr;
  ExciterModeDropdown* exciter = nullptr;
  // Action calls since SetUp. Tests compare it before and after a choice instead of resetting it.
  int sends = 0;
};

TEST_F(DropdownTest, ChordIsActiveOnlyForTheModelsThatUseChords) {
  for (int model = 0; model < 12; ++model) {
    SCOPED_TRACE(model);
    SetParam(kParamModel, model);
    // Models 4 and 6 to 11 are expected to make the chord dropdown active. For models 0 to 3 and 5
    // the click below must not open a menu.
    const bool active = model == 4 || model >= 6;
    EXPECT_EQ(chord->IsActive(), active);
    EXPECT_TRUE(NearColor(ChordFace(), active ? kActiveFace : kInactiveFace, 1));
    driver->Click(kChord.MW(), kChord.MH());
    EXPECT_EQ(driver->IsPopupMenuOpen(), active);
    // Dismissing after every click stops a menu opened for an active model from leaking into the
    // next iteration.
    driver->DismissPopupMenu();
  }
  EXPECT_TRUE(exciter->IsActive());
}

TEST_F(DropdownTest, InactiveChordNeitherHighlightsNorTakesDoubleClicks) {
  SetParam(kParamModel, 2);
  SetParam(kParamChord, 5);
  // One row below the top edge, read before hovering, so any highlight would show up as a changed
  // pixel.
  const Color body = Pixel(kChord.MW(), kChord.T + 1.0f);
  driver->MouseMove(kChord.MW(), kChord.MH());
  EXPECT_TRUE(chord->IsHovered());
  EXPECT_EQ(Pixel(kChord.MW(), kChord.T + 1.0f), body);
  driver->DoubleClick(kChord.MW(), kChord.MH());
  // While the dropdown is inactive a double-click leaves the chord at 5. After switching to model
  // 4 the same double-click sets it to 0.
  EXPECT_EQ(Value(kParamChord), 5);

  SetParam(kParamModel, 4);
  driver->DoubleClick(kChord.MW(), kChord.MH());
  EXPECT_EQ(Value(kParamChord), 0);
}

TEST_F(DropdownTest, HoverBrightensAnActiveDropdown) {
  const Color before = Pixel(kExciter.MW(), kExciter.T + 1.0f);
  driver->MouseMove(kExciter.MW(), kExciter.MH());
  EXPECT_TRUE(exciter->IsHovered());
  const Color lit = Pixel(kExciter.MW(), kExciter.T + 1.0f);
  EXPECT_GT(lit.R + lit.G + lit.B, before.R + before.G + before.B);
  driver->MouseMove(600, 600);
  EXPECT_FALSE(exciter->IsHovered());
}

TEST_F(DropdownTest, MenuTicksTheCurrentValueAndAChoiceIsSentEvenWhenUnchanged) {
  struct Case {
    bool chordMenu;
    int item;
    double expected;
  };
  // Exciter item 0 is chosen twice in a row, so the third case sends a value equal to the current
  // one. Model 6 makes the chord menu usable.
  const Case cases[] = {{false, 6, 6}, {false, 0, 0}, {false, 0, 0}, {true, 10, 10}, {true, 0, 0}, {true, 3, 3}};
  SetParam(kParamModel, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.chordMenu ? "chord " : "exciter ") << c.item);
    const Rect& r = c.chordMenu ? kChord : kExciter;
    const int paramIdx = c.chordMenu ? kParamChord : kParamExciterMode;
    const double before = Value(paramIdx);
    driver->Click(r.MW(), r.MH());
    ASSERT_TRUE(driver->IsPopupMenuOpen());
    const frame::gfx::PopupMenu* menu = graphics->GetPendingPopupMenu()->mMenu;
    EXPECT_EQ(menu->NItems(), c.chordMenu ? 11 : 7);
    // Only the item whose index equals the value before the click is ticked. For example, the
    // second case opens with the exciter at 6, so item 6 is checked.
    for (int i = 0; i < menu->NItems(); ++i) EXPECT_EQ(menu->GetItem(i)->GetChecked(), i == before);
    const int sendsBefore = sends;
    EXPECT_TRUE(driver->ChoosePopupMenuItem({c.item}));
    EXPECT_EQ(Value(paramIdx), c.expected);
    // Each choice causes exactly one action call, including the repeated 0.
    EXPECT_EQ(sends, sendsBefore + 1);
  }
  EXPECT_EQ(graphics->GetPendingPopupMenu(), nullptr);
}

TEST_F(DropdownTest, DismissedMenuChangesNothing) {
  SetParam(kParamExciterMode, 3);
  driver->Click(kExciter.MW(), kExciter.MH());
  driver->DismissPopupMenu();
  EXPECT_EQ(Value(kParamExciterMode), 3);
}

TEST_F(DropdownTest, ExternalStoresTheTopOfTheRange) {
  driver->Click(kExciter.MW(), kExciter.MH());
  ASSERT_TRUE(driver->ChoosePopupMenuItem({6}));
  // Item 6 is the last of the 7 entries, so it maps to the top of the normalized range in both the
  // parameter and the control.
  EXPECT_DOUBLE_EQ(Normalized(kParamExciterMode), 1.0);
  EXPECT_DOUBLE_EQ(exciter->GetValue(), 1.0);
}

}  // namespace
}  // namespace tolvane::editor_test
