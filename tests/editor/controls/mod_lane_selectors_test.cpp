// The small controls of a modulation lane: menus, choices, hover, the retrigger toggle, the wheel
// that scrolls the lanes and the icons of curves and LFO shapes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/controls/free_sync_toggle.h"
#include "editor/controls/lfo_shape_selector.h"
#include "editor/controls/mod_curve_selector.h"
#include "editor/controls/mod_dest_selector.h"
#include "editor/controls/mod_lane_tables.h"
#include "editor/controls/mod_source_selector.h"
#include "editor/controls/retrigger_button.h"
#include "frame/gfx/popup_menu.h"
#include "tests/editor/controls/param_control_fixture.h"

namespace {

using frame::gfx::PopupMenu;
using frame::gfx::Rect;
using tolvane::editor_test::NearColor;
using tolvane::editor_test::ParamControlFixture;

// The box every selector is built in. AccentPixels scans exactly this area, and the wheel test
// scrolls at its centre (180, 119).
constexpr Rect kBox{100, 100, 260, 138};

class ModLaneSelectorsTest : public ParamControlFixture {
 protected:
  // The destination selector gets its category tables before Attach pushes the value; the menus
  // below are checked against exactly these tables.
  ModDestSelector* AttachDest(int lane) {
    auto* dest = new ModDestSelector(kBox, ModSlotParam(lane, kModDest));
    dest->mCategories = kTolvaneDestCategories;
    dest->mNumCategories = kNumModDestCategories;
    return Attach(dest);
  }
  // Presses and releases at the control's centre, then returns the menu held as pending by the
  // graphics context, or nullptr when the press opened none. The left button is the default;
  // callers pass {.R = true} to test the right one.
  const PopupMenu* OpenMenu(const frame::gfx::Control& c, frame::gfx::MouseMod mod = {.L = true}) {
    driver->MouseDown(c.GetRECT().MW(), c.GetRECT().MH(), mod);
    driver->MouseUp(c.GetRECT().MW(), c.GetRECT().MH(), mod);
    const auto* request = graphics->GetPendingPopupMenu();
    return request ? request->mMenu : nullptr;
  }
  // Renders everything, then samples the centre of each pixel in the 160 x 38 box, counting those
  // within tolerance 40 of the modulation accent.
  int AccentPixels() {
    driver->RenderAll();
    int n = 0;
    for (float y = kBox.T; y < kBox.B; ++y)
      for (float x = kBox.L; x < kBox.R; ++x)
        n += NearColor(driver->GetPixel(x + 0.5f, y + 0.5f), Theme::kModAccent, 40) ? 1 : 0;
    return n;
  }
  // Texts of a menu's items, with "*" after a ticked one and "/n" for a submenu of n items.
  static std::vector<std::string> Items(const PopupMenu& menu) {
    std::vector<std::string> items;
    for (int i = 0; i < menu.NItems(); ++i) {
      const PopupMenu::Item* item = menu.GetItem(i);
      // For example, with the source at 1 its item reads "LFO*".
      std::string text = item->GetText() + (item->GetChecked() ? "*" : "");
      // A submenu is summarised only by its size, so "Pitch/1" is a one-item submenu; tests open a
      // submenu themselves to check its entries.
      if (item->GetSubmenu()) text.append("/").append(std::to_string(item->GetSubmenu()->NItems()));
      items.push_back(text);
    }
    return items;
  }
};

// Each case builds a fresh control, opens its menu and chooses by path: {item} picks a root item,
// {item, subitem} an entry of that item's submenu. For example, "destination Reverb Mix" picks
// root item 4 (Spatial) and then its third entry, which writes plain 29.
TEST_F(ModLaneSelectorsTest, EachMenuChoiceWritesItsParameter) {
  const struct {
    const char* name;
    std::function<frame::gfx::Control*()> make;
    int param;
    int item;
    int subitem;  // -1: the item is in the root menu
    double value;
  } cases[] = {
      {"source", [this] { return Attach(new ModSourceSelector(kBox, ModSlotParam(1, kModSource))); },
       ModSlotParam(1, kModSource), 2, -1, 2},
      {"source Pressure", [this] { return Attach(new ModSourceSelector(kBox, ModSlotParam(1, kModSource))); },
       ModSlotParam(1, kModSource), 5, -1, 5},
      {"destination Reverb Mix", [this] { return AttachDest(2); }, ModSlotParam(2, kModDest), 4, 2, 29},
      {"destination Frequency", [this] { return AttachDest(2); }, ModSlotParam(2, kModDest), 1, 0, 2},
      {"destination Structure Env", [this] { return AttachDest(2); }, ModSlotParam(2, kModDest), 5, 4, 15},
      {"curve Stepped", [this] { return Attach(new ModCurveSelector(kBox, ModSlotParam(3, kModCurve))); },
       ModSlotParam(3, kModCurve), 1, 0, 4},
      {"curve S-Curve", [this] { return Attach(new ModCurveSelector(kBox, ModSlotParam(3, kModCurve))); },
       ModSlotParam(3, kModCurve), 0, 3, 3},
      {"shape S&H", [this] { return Attach(new LFOShapeSelector(kBox, ModSlotParam(4, kModLFOShape))); },
       ModSlotParam(4, kModLFOShape), 5, -1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the case's control is left, so the press at kBox's centre reaches it alone.
    graphics->RemoveAllControls();
    frame::gfx::Control* control = c.make();
    ASSERT_NE(OpenMenu(*control), nullptr);
    ASSERT_TRUE(c.subitem < 0 ? driver->ChoosePopupMenuItem({c.item})
                              : driver->ChoosePopupMenuItem({c.item, c.subitem}));
    EXPECT_EQ(Value(c.param), c.value);
    // Restoring the default means no case's written value or tick carries into the next.
    SetParam(c.param, plugin->GetParam(c.param)->GetDefault());
  }
}

TEST_F(ModLaneSelectorsTest, MenusOfferTheirTablesWithTheCurrentValueTicked) {
  // Lane 0 gets one known value per parameter, so each menu should show exactly one tick.
  SetParam(ModSlotParam(0, kModSource), 1);
  SetParam(ModSlotParam(0, kModDest), 29);
  SetParam(ModSlotParam(0, kModCurve), 6);
  SetParam(ModSlotParam(0, kModLFOShape), 2);
  auto* source = Attach(new ModSourceSelector(kBox, ModSlotParam(0, kModSource)));
  EXPECT_EQ(Items(*OpenMenu(*source)),
            (std::vector<std::string>{"Off", "LFO*", "Envelope", "Macro", "Velocity", "Pressure"}));
  driver->DismissPopupMenu();

  auto* dest = AttachDest(0);
  const PopupMenu* menu = OpenMenu(*dest);
  EXPECT_EQ(Items(*menu),
            (std::vector<std::string>{"None", "Pitch/1", "Timbre/3", "Amplitude/1", "Spatial/3", "Engine/5"}));
  // "None" carries tag -1, the same plain value that choosing it writes in a later test.
  EXPECT_EQ(menu->GetItem(0)->GetTag(), -1);
  EXPECT_EQ(Items(*menu->GetItem(4)->GetSubmenu()),
            (std::vector<std::string>{"Stereo Width", "Delay Mix", "Reverb Mix*"}));
  EXPECT_EQ(Items(*menu->GetItem(5)->GetSubmenu()),
            (std::vector<std::string>{"Structure", "FM", "Friction", "Impact Hardness", "Structure Env"}));
  driver->DismissPopupMenu();

  // A right-button press opens the same menu.
  auto* curve = Attach(new ModCurveSelector(kBox, ModSlotParam(0, kModCurve)));
  menu = OpenMenu(*curve, {.R = true});
  ASSERT_NE(menu, nullptr);
  // The curve menu has only two submenus: Core holds values 0..3 (S-Curve is its item 3), and
  // Creative starts at 4 (Stepped), so value 6 ticks its third entry, "Threshold".
  EXPECT_EQ(Items(*menu), (std::vector<std::string>{"Core/4", "Creative/5"}));
  EXPECT_EQ(Items(*menu->GetItem(1)->GetSubmenu()),
            (std::vector<std::string>{"Stepped", "Random Smooth", "Threshold*", "Inverted", "Bipolar"}));
  driver->DismissPopupMenu();

  auto* shape = Attach(new LFOShapeSelector(kBox, ModSlotParam(0, kModLFOShape)));
  EXPECT_EQ(Items(*OpenMenu(*shape)),
            (std::vector<std::string>{"Sine", "Triangle", "Saw*", "Square", "Random", "S&H"}));
  driver->DismissPopupMenu();
  // Dismissing the menu leaves the shape at 2.
  EXPECT_EQ(Value(ModSlotParam(0, kModLFOShape)), 2);
}

TEST_F(ModLaneSelectorsTest, DestinationsOutsideTheTableTickNothingAndReadNone) {
  SetParam(ModSlotParam(0, kModDest), 0);  // from a preset; the menu never offers it
  auto* dest = AttachDest(0);
  const PopupMenu* menu = OpenMenu(*dest);
  // The whole tree is walked, submenus included, so plain 0 ticks no item anywhere.
  for (int i = 0; i < menu->NItems(); ++i) {
    EXPECT_FALSE(menu->GetItem(i)->GetChecked());
    const PopupMenu* sub = menu->GetItem(i)->GetSubmenu();
    for (int j = 0; sub && j < sub->NItems(); ++j) EXPECT_FALSE(sub->GetItem(j)->GetChecked());
  }
  driver->DismissPopupMenu();
  // "None" in the active colours: the border and chevron are the accent.
  EXPECT_GT(AccentPixels(), 20);
  SetParam(ModSlotParam(0, kModDest), -1);
  EXPECT_EQ(AccentPixels(), 0);
  // Choosing "None" writes -1, normalised 0.
  SetParam(ModSlotParam(0, kModDest), 29);
  OpenMenu(*dest);
  ASSERT_TRUE(driver->ChoosePopupMenuItem({0}));
  EXPECT_EQ(Value(ModSlotParam(0, kModDest)), -1);
  // A normalised 0 shows that -1 is the bottom of the destination parameter's range.
  EXPECT_EQ(Normalized(ModSlotParam(0, kModDest)), 0.0);
}

TEST_F(ModLaneSelectorsTest, DismissedMenusChangeNothing) {
  auto* source = Attach(new ModSourceSelector(kBox, ModSlotParam(0, kModSource)));
  OpenMenu(*source);
  driver->DismissPopupMenu();
  EXPECT_EQ(Value(ModSlotParam(0, kModSource)), 0);
  // A null menu is ignored.
  source->OnPopupMenuSelection(nullptr, 0);
  PopupMenu stray;
  // The menu was never opened by the control; it carries a tag outside the source range (17) and,
  // with index 3, points at an item that does not exist.
  stray.AddItem("far", 17);
  stray.SetChosenItemIdx(0);
  source->OnPopupMenuSelection(&stray, 0);  // a tag outside 0..5
  stray.SetChosenItemIdx(3);
  source->OnPopupMenuSelection(&stray, 0);  // no such item
  EXPECT_EQ(Value(ModSlotParam(0, kModSource)), 0);
}

TEST_F(ModLaneSelectorsTest, HoverRedrawsOnlyWhenItChanges) {
  auto* source = Attach(new ModSourceSelector(kBox, ModSlotParam(0, kModSource)));
  // The first full render comes first, so the next Render count reflects only what the hover
  // changed.
  driver->RenderAll();
  driver->MouseMove(150, 120);
  EXPECT_TRUE(source->IsHovered());
  EXPECT_GT(driver->Render(), 0);
  // (180, 104) lies inside kBox near its top, on the control's fill.
  EXPECT_TRUE(NearColor(driver->GetPixel(180, 104), Theme::kModLaneHover));
  // The pointer stays inside the box, so the hover state is unchanged and Render returns 0.
  driver->MouseMove(160, 121);
  EXPECT_EQ(driver->Render(), 0);
  driver->MouseMove(500, 500);
  EXPECT_FALSE(source->IsHovered());
  EXPECT_GT(driver->Render(), 0);
  EXPECT_TRUE(NearColor(driver->GetPixel(180, 104), Theme::kModPillBg));
}

TEST_F(ModLaneSelectorsTest, RetriggerTogglesOnEveryPressAnywhere) {
  auto* button = Attach(new RetriggerButton({510, 200, 610, 234}, ModSlotParam(0, kModLFORetrigger)));
  const bool initiallyOn = button->IsOn();
  // The presses span the button from its left edge to near its right, in no order, so any point
  // toggles and not only one half.
  const float xs[] = {511, 600, 560, 520};
  bool on = initiallyOn;
  for (const float x : xs) {
    driver->Click(x, 217);
    on = !on;
    EXPECT_EQ(button->IsOn(), on) << x;
    // The parameter counts as on above 0.5.
    EXPECT_EQ(Value(ModSlotParam(0, kModLFORetrigger)) > 0.5, on);
    // The LED: accent while on.
    EXPECT_EQ(NearColor(Pixel(526, 217), Theme::kModAccent, 3), on);
  }
}

TEST_F(ModLaneSelectorsTest, WheelScrollsThroughTheGivenFunctionAndLeavesTheValue) {
  std::vector<float> scrolled;
  // Records each delta passed to the scroll function, so the test sees both that it was called and
  // with what value.
  const LaneScrollFunc scroll = [&scrolled](float delta) { scrolled.push_back(delta); };
  const struct {
    const char* name;
    std::function<frame::gfx::Control*(LaneScrollFunc)> make;
  } cases[] = {
      {"source", [](LaneScrollFunc f) { return new ModSourceSelector(kBox, ModSlotParam(0, kModSource), f); }},
      {"dest", [](LaneScrollFunc f) { return new ModDestSelector(kBox, ModSlotParam(0, kModDest), f); }},
      {"curve", [](LaneScrollFunc f) { return new ModCurveSelector(kBox, ModSlotParam(0, kModCurve), f); }},
      {"shape", [](LaneScrollFunc f) { return new LFOShapeSelector(kBox, ModSlotParam(0, kModLFOShape), f); }},
      {"retrigger", [](LaneScrollFunc f) { return new RetriggerButton(kBox, ModSlotParam(0, kModLFORetrigger), f); }},
      {"free/sync", [](LaneScrollFunc f) { return new FreeSyncToggle(kBox, ModLFOSyncParam(0), f); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    graphics->RemoveAllControls();
    // make is given the recording function here and nullptr below, so each control type is checked
    // both ways.
    frame::gfx::Control* control = Attach(c.make(scroll));
    const int param = control->GetParamIdx();
    const double before = Value(param);
    scrolled.clear();
    driver->Wheel(kBox.MW(), kBox.MH(), -2);
    // Exactly one call, with the -2 notches passed unchanged.
    EXPECT_EQ(scrolled, std::vector<float>{-2});
    // The wheel never steps the control's own parameter.
    EXPECT_EQ(Value(param), before);
    // Without a scroll function the wheel does nothing at all.
    graphics->RemoveAllControls();
    Attach(c.make(nullptr));
    driver->Wheel(kBox.MW(), kBox.MH(), 3);
    // The list still holds only the -2 from the first part, so the +3 reached no function.
    EXPECT_EQ(scrolled, std::vector<float>{-2});
    EXPECT_EQ(Value(param), before);
  }
}

// Draws one icon, large, so that the polyline can be probed.
class IconControl : public frame::gfx::Control {
 public:
  // The draw function is called with the control's own rect, so each icon is drawn at 100 x 100
  // for probing.
  IconControl(const Rect& r, std::function<void(frame::gfx::Graphics&, const Rect&)> draw)
      : Control(r), mDraw(std::move(draw)) {}
  void Draw(frame::gfx::Graphics& g) override {
    // The background fill comes first, so any pixel far from kBackground afterwards is the icon's
    // ink.
    g.FillRect(Theme::kBackground, GetRECT());
    mDraw(g, GetRECT());
  }

 private:
  std::function<void(frame::gfx::Graphics&, const Rect&)> mDraw;
};

TEST_F(ModLaneSelectorsTest, CurveAndShapeIconsFollowTheirPolylines) {
  // Icon box 100..200: x0 = 102, x1 = 198, yT = 102, yB = 198; quarters at 126, 150, 174.
  const struct {
    const char* name;
    std::function<void(frame::gfx::Graphics&, const Rect&)> draw;
    // on lists points that must carry ink and off lists points that must stay background.
    std::vector<std::pair<float, float>> on;
    std::vector<std::pair<float, float>> off;
  } cases[] = {
      {"Stepped",
       [](auto& g, const Rect& r) { ModCurveSelector::DrawCurveIcon(g, r, 4); },
       {{114, 198}, {138, 126}, {162, 174}, {186, 102}},
       {{138, 174}, {162, 126}, {114, 150}}},
      {"Threshold",
       [](auto& g, const Rect& r) { ModCurveSelector::DrawCurveIcon(g, r, 6); },
       {{120, 198}, {150, 150}, {180, 102}},
       {{120, 150}, {180, 150}}},
      {"Inverted",
       [](auto& g, const Rect& r) { ModCurveSelector::DrawCurveIcon(g, r, 7); },
       {{102 + 24, 102 + 24}, {150, 150}},
       {{126, 174}}},
      {"no curve 9", [](auto& g, const Rect& r) { ModCurveSelector::DrawCurveIcon(g, r, 9); }, {}, {{150, 150}}},
      // Shape box: cy = 150, a = 0.4 x 96 = 38.4.
      {"Square",
       [](auto& g, const Rect& r) { LFOShapeSelector::DrawShapeIcon(g, r, 3); },
       {{120, 111.6f}, {150, 150}, {180, 188.4f}},
       {{120, 188.4f}, {180, 111.6f}}},
      {"Triangle",
       [](auto& g, const Rect& r) { LFOShapeSelector::DrawShapeIcon(g, r, 1); },
       {{150, 111.6f}, {126, 150}},
       {{150, 188.4f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    graphics->RemoveAllControls();
    // A 100 x 100 box, matching the coordinates worked out in the case comments.
    Attach(new IconControl({100, 100, 200, 200}, c.draw));
    driver->RenderAll();
    // Ink is anything farther than 30 from the background, so anti-aliased edges next to the
    // polyline still count.
    const auto ink = [&](float x, float y) { return !NearColor(driver->GetPixel(x, y), Theme::kBackground, 30); };
    for (const auto& [x, y] : c.on) EXPECT_TRUE(ink(x, y)) << x << ", " << y;
    for (const auto& [x, y] : c.off) EXPECT_FALSE(ink(x, y)) << x << ", " << y;
  }
}

}  // namespace
