/*
 * Checks how the graphics context routes presses, drags, double-clicks, wheel, keys, hover and
 * popup menu choices between two overlapping ProbeControls over a background. Each ProbeControl
 * appends one line per gesture to the shared log, so every test compares the exact sequence. The
 * upper control, attached last, covers the square 100..200 that both controls share.
 */
#include <gtest/gtest.h>

#include "frame/gfx/popup_menu.h"
#include "tests/frame/gfx/gfx_fixture.h"

namespace frame::gfx {
namespace {

using test::ProbeControl;
using test::RecordingDelegate;

struct Dispatch : testing::Test {
  RecordingDelegate delegate;
  std::unique_ptr<Graphics> g = test::MakeContext(delegate);
  std::vector<std::string> log;
  ProbeControl* lower = nullptr;
  ProbeControl* upper = nullptr;

  // Order matters here. The background goes first so it sits beneath both probes, and upper is
  // attached after lower so it lies on top.
  void SetUp() override {
    g->AttachPanelBackground(COLOR_BLACK);
    lower = static_cast<ProbeControl*>(g->AttachControl(new ProbeControl({0, 0, 200, 200}, COLOR_RED, log, "lower")));
    upper =
        static_cast<ProbeControl*>(g->AttachControl(new ProbeControl({100, 100, 300, 300}, COLOR_BLUE, log, "upper")));
    g->EnableMouseOver(true);
  }
};

TEST_F(Dispatch, PressesGoToTheTopmostTakingControl) {
  struct Case {
    const char* name;
    bool hideUpper, disableUpper, upperIgnoresMouse;
    const char* expected;
  };
  const Case cases[] = {
      {"overlap", false, false, false, "upper down 150,150"},
      {"upper hidden", true, false, false, "lower down 150,150"},
      {"upper disabled", false, true, false, "lower down 150,150"},
      {"upper ignores the mouse", false, false, true, "lower down 150,150"},
  };
  HeadlessDriver driver(*g);
  // The loop sets every flag on each round, so a case never inherits the previous case's hidden,
  // disabled or ignore-mouse state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    upper->Hide(c.hideUpper);
    upper->SetDisabled(c.disableUpper);
    upper->SetIgnoreMouse(c.upperIgnoresMouse);
    log.clear();
    driver.MouseDown(150, 150);
    ASSERT_FALSE(log.empty());
    // Hidden, disabled and mouse-ignoring controls are skipped, so the press falls through to
    // lower.
    EXPECT_EQ(log.front(), c.expected);
    driver.MouseUp(150, 150);
  }
}

TEST_F(Dispatch, ADragStaysWithThePressedControlOutsideItsRectangle) {
  HeadlessDriver driver(*g);
  driver.MouseDown(50, 50);
  driver.MouseDrag(250, 250, 2);
  driver.MouseUp(250, 250);
  // The drag, taken in 2 steps, passes beyond lower's rectangle into upper's area, yet every step
  // stays with lower. Only after release does the control under the pointer, upper, get an over
  // event.
  EXPECT_EQ(log, (std::vector<std::string>{"lower down 50,50", "lower drag 150,150", "lower drag 250,250",
                                           "lower up 250,250", "upper over"}));
}

TEST_F(Dispatch, DoubleClickIsDecidedByTimeAndReplacesTheSecondPress) {
  struct Case {
    double gapMs;
    float secondX;
    bool doubleClick;
  };
  // The second press counts as a double-click with a gap of up to 400 ms. A gap of 401 ms, or
  // moving the press 10 pixels, makes it a plain press.
  const Case cases[] = {{50, 50, true}, {400, 50, true}, {401, 50, false}, {50, 60, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gapMs << " ms, x " << c.secondX);
    HeadlessDriver driver(*g);
    driver.Click(50, 50);
    log.clear();
    driver.AdvanceTime(c.gapMs);
    g->OnMouseDown(c.secondX, 50, {.L = true});
    g->OnMouseUp(c.secondX, 50, {.L = true});
    ASSERT_FALSE(log.empty());
    // A double-click replaces the second press, so no down line is logged for it.
    EXPECT_EQ(log.front(), c.doubleClick ? "lower dblclick" : "lower down " + std::to_string(int(c.secondX)) + ",50");
  }
}

TEST_F(Dispatch, WheelGoesOnlyToTheTopmostControl) {
  HeadlessDriver driver(*g);
  // At 150,150 only upper, the topmost control, gets the wheel, not lower beneath it.
  driver.Wheel(150, 150, 1);
  driver.Wheel(50, 50, -2);
  EXPECT_EQ(log, (std::vector<std::string>{"upper wheel 1", "lower wheel -2"}));
}

TEST_F(Dispatch, KeysGoToThePointersControlThenToTheKeyHandlerWithoutCtrlOrAlt) {
  std::vector<int> handled;
  g->SetKeyHandlerFunc([&](const KeyPress& key, bool isUp) {
    if (!isUp) handled.push_back(key.mVirtualKey);
    return true;
  });
  HeadlessDriver driver(*g);
  driver.MouseMove(150, 150);
  log.clear();
  // Keys go first to the control under the pointer. A is not taken by it, so it reaches the key
  // handler.
  EXPECT_TRUE(driver.KeyDown({"a", 'A'}));
  upper->mTakeKeys = true;
  EXPECT_TRUE(driver.KeyDown({"s", 'S'}));
  upper->mTakeKeys = false;
  // With Ctrl set (and Alt in the next line), the control still sees the key but the handler never
  // does, so KeyDown reports it as unhandled.
  EXPECT_FALSE(driver.KeyDown({"d", 'D', false, true, false}));
  EXPECT_FALSE(driver.KeyDown({"f", 'F', false, false, true}));
  EXPECT_EQ(handled, (std::vector<int>{'A'}));
  EXPECT_EQ(log, (std::vector<std::string>{"upper key 65", "upper key 83", "upper key 68", "upper key 70"}));
}

TEST_F(Dispatch, MouseOverTracksEnteringAndLeaving) {
  HeadlessDriver driver(*g);
  driver.MouseMove(50, 50);
  driver.MouseMove(60, 60);
  driver.MouseMove(250, 250);
  driver.MouseMove(500, 500);
  driver.MouseMove(150, 150);
  driver.MouseLeave();
  // Each move inside a control logs over again. Leaving every control's area, or the view, logs
  // out.
  EXPECT_EQ(log, (std::vector<std::string>{"lower over", "lower over", "lower out", "upper over", "upper out",
                                           "upper over", "upper out"}));
}

TEST_F(Dispatch, MenuChoicesReachTheControlWithTheSubmenuHoldingTheItem) {
  PopupMenu menu;
  // Index 1 of the top menu is "more", which heads the submenu.
  menu.AddItem("first");
  auto* sub = new PopupMenu("sub");
  sub->AddItem("x", 10);
  sub->AddItem("y", 11, PopupMenu::Item::kDisabled);
  menu.AddItem("more", sub);
  HeadlessDriver driver(*g);

  // The last argument is passed back as the selection's value index, which appears as val2 below.
  g->CreatePopupMenu(*upper, menu, upper->GetRECT(), 2);
  EXPECT_FALSE(driver.ChoosePopupMenuItem({1}));     // a heading
  EXPECT_FALSE(driver.ChoosePopupMenuItem({1, 1}));  // disabled
  EXPECT_TRUE(driver.ChoosePopupMenuItem({1, 0}));
  // The submenu that holds the chosen item, not the top menu, is handed to the control.
  EXPECT_EQ(upper->mLastMenu, sub);
  EXPECT_EQ(sub->GetChosenItem()->GetTag(), 10);

  g->CreatePopupMenu(*upper, menu, upper->GetRECT());
  driver.DismissPopupMenu();
  // Dismissing the menu still calls the control, passing no menu and value index 0.
  EXPECT_EQ(log, (std::vector<std::string>{"upper menu 0 val2", "upper menu none val0"}));
  EXPECT_FALSE(driver.IsPopupMenuOpen());
}

}  // namespace
}  // namespace frame::gfx
