// The header's tab bar and gear, the page backdrops.

#include <gtest/gtest.h>

#include <vector>

#include "editor/controls/fx_panel.h"
#include "editor/controls/gear_button.h"
#include "editor/controls/panel_segments.h"
#include "editor/controls/view_tab_bar.h"
#include "editor/theme.h"
#include "tests/editor/controls/control_fixture.h"
#include "tests/editor/editor_fixture.h"

namespace {

using frame::gfx::Color;
using frame::gfx::Rect;
using tolvane::editor_test::ControlFixture;
using tolvane::editor_test::NearColor;

// The tab width tw in the notes is a third of the bar width, e.g. 240 / 3 = 80. The expected
// values fit pad = 0.18 × tw kept within 8..18, and width = tw − 2 × pad with a floor of 16. For
// tw 80 that gives 14.4 and 80 − 28.8 = 51.2.
TEST(ViewTabBarGeometryTest, UnderlineFollowsTheTabWidthWithinItsLimits) {
  const struct {
    float barWidth, pad, width;
  } cases[] = {
      {240, 14.4f, 51.2f},  // tw 80
      {90, 8, 16},          // tw 30: pad raised to 8, width raised to 16
      {600, 18, 164},       // tw 200: pad limited to 18
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.barWidth);
    const auto u = ViewTabBar::UnderlineFor(c.barWidth);
    EXPECT_NEAR(u.pad, c.pad, 1e-4);
    EXPECT_NEAR(u.width, c.width, 1e-4);
  }
}

class ViewTabBarTest : public ControlFixture {
 protected:
  // The bar spans x 614..854 as three 80-pixel tabs: Main, FX, Mod. The callback records every
  // reported tab in order.
  ViewTabBar* bar = Attach(new ViewTabBar({614, 4, 854, 38}, [this](EViewTab v) { changes.push_back(v); }));
  std::vector<EViewTab> changes;
};

TEST_F(ViewTabBarTest, PressBeforeTheFirstDrawHitsNothing) {
  driver->Click(734, 20);
  EXPECT_TRUE(changes.empty());
  // A press before any render is expected to report nothing and to leave Main active.
  EXPECT_EQ(bar->GetActiveTab(), kViewMain);
}

TEST_F(ViewTabBarTest, PressesChooseTabsAndRepeatTheActiveOne) {
  driver->RenderAll();
  // Clicks at the centres of the third, second, second and first tabs. The repeated press on the
  // already active FX tab is still reported.
  for (const float x : {814.0f, 734.0f, 734.0f, 654.0f}) driver->Click(x, 20);
  EXPECT_EQ(changes, (std::vector<EViewTab>{kViewMod, kViewFX, kViewFX, kViewMain}));
  // x 600 lies left of the bar's left edge at 614.
  driver->Click(600, 20);  // beside the bar
  EXPECT_EQ(changes.size(), 4u);
  EXPECT_EQ(bar->GetActiveTab(), kViewMain);
}

TEST_F(ViewTabBarTest, HoverFollowsThePointerFromTabToTab) {
  driver->RenderAll();
  const struct {
    float x;
    int hover;
  } moves[] = {{620, 0}, {690, 0}, {700, 1}, {853, 2}, {900, -1}};
  for (const auto& m : moves) {
    driver->MouseMove(m.x, 20);
    EXPECT_EQ(bar->GetHoverTab(), m.hover) << m.x;
  }
  driver->MouseMove(734, 20);
  driver->Render();
  // The hovered tab's label is lighter than the muted one.
  const auto brightest = [this](float l) {
    int best = 0;
    for (float y = 10; y < 32; ++y)
      for (float x = l; x < l + 80; ++x) best = std::max(best, Pixel(x + 0.5f, y + 0.5f).R);
    return best;
  };
  EXPECT_GT(brightest(694), brightest(774) + 20);
}

class GearTest : public ControlFixture {
 protected:
  // The gear is drawn over the header colour, so its empty centre and surroundings compare against
  // kHeaderBg.
  GearTest() { graphics->AttachPanelBackground(Theme::kHeaderBg); }
  int LitPixels(const Color& color) {
    // Counts pixels within 40 of the given colour inside the gear's 24-pixel box.
    return Count({858, 8, 882, 32}, [&](const Color& c) { return NearColor(c, color, 40); });
  }
};

TEST_F(GearTest, DrawnInTheAccentOnlyWhileActive) {
  bool active = false;
  int clicks = 0;
  Attach(new GearButton(
      {858, 8, 882, 32}, [&] { ++clicks; }, [&] { return active; }));
  driver->RenderAll();
  EXPECT_EQ(LitPixels(Theme::kAccentPrimary), 0);
  EXPECT_GT(LitPixels(Theme::kTextMuted), 20);
  // The outline reaches about 9.6 pixels from the centre, and the centre stays empty.
  EXPECT_TRUE(NearColor(Pixel(870, 20), Theme::kHeaderBg, 0));
  EXPECT_FALSE(NearColor(Pixel(870 + 9.2f, 20), Theme::kHeaderBg, 20));
  EXPECT_TRUE(NearColor(Pixel(870 + 11.0f, 20), Theme::kHeaderBg, 0));

  // active is set before the click, so the render after it is expected to show the accent.
  active = true;
  driver->Click(870, 20);
  driver->RenderAll();
  EXPECT_EQ(clicks, 1);
  EXPECT_GT(LitPixels(Theme::kAccentPrimary), 20);
}

TEST_F(GearTest, WithoutFunctionsItIsMutedAndPressesDoNothing) {
  // With both functions null, a click must leave the gear drawn muted.
  Attach(new GearButton({858, 8, 882, 32}, nullptr, nullptr));
  driver->Click(870, 20);
  driver->RenderAll();
  EXPECT_GT(LitPixels(Theme::kTextMuted), 20);
}

class BackdropTest : public ControlFixture {};

TEST_F(BackdropTest, WithoutKeyboardTheFramesReachEightPixelsAboveTheBottom) {
  // Main view with 0 as the third argument, the no-keyboard case the test name refers to. The fill
  // reaches y 630 but not y 636.
  Attach(new PanelSegments({0, 0, 900, 640}, kViewMain, 0.0f));
  driver->RenderAll();
  EXPECT_TRUE(NearColor(Pixel(150, 630), Theme::kFieldsetFill, 3));
  EXPECT_TRUE(NearColor(Pixel(150, 636), Theme::kBackground, 3));
}

TEST_F(BackdropTest, OtherPagesGetOnlyTheBackgroundAndHeader) {
  auto* panel = Attach(new PanelSegments({0, 0, 900, 640}, kViewFX, 80.0f));
  driver->RenderAll();
  EXPECT_TRUE(NearColor(Pixel(150, 200), Theme::kBackground, 3));
  EXPECT_TRUE(NearColor(Pixel(150, 20), Theme::kHeaderBg, 3));
  // Switching to Main and rendering again turns the plain background at (150, 200) into fieldset
  // fill.
  panel->SetView(kViewMain);
  driver->Render();
  EXPECT_TRUE(NearColor(Pixel(150, 200), Theme::kFieldsetFill, 3));
}

// Draws one fieldset over the background.
class FieldsetControl : public frame::gfx::Control {
 public:
  // bounds is the area the control fills and frame is the fieldset rectangle inside it. title is
  // kept as a raw pointer, so the string must outlive the control.
  FieldsetControl(const Rect& bounds, const Rect& frame, const char* title)
      : frame::gfx::Control(bounds), mFrame(frame), mTitle(title) {}
  void Draw(frame::gfx::Graphics& g) override {
    // The background is filled first, so border and gap pixels are measured against a known
    // colour.
    g.FillRect(Theme::kBackground, GetRECT());
    FXPanel::DrawFieldset(g, mFrame, 8, mTitle);
  }

 private:
  Rect mFrame;
  const char* mTitle;
};

TEST_F(BackdropTest, FieldsetTitleCutsAGapAsWideAsItsText) {
  // Four fieldsets, one per row: an empty title, a null title, a short title, and a title far
  // wider than its 20-pixel frame.
  Attach(new FieldsetControl({100, 100, 400, 200}, {120, 120, 280, 180}, ""));
  Attach(new FieldsetControl({100, 200, 400, 300}, {120, 220, 280, 280}, nullptr));
  Attach(new FieldsetControl({100, 300, 400, 400}, {120, 320, 280, 380}, "DELAY"));
  Attach(new FieldsetControl({100, 400, 400, 500}, {120, 420, 140, 480}, "A TITLE FAR WIDER THAN ITS FRAME"));
  driver->RenderAll();
  // The outer half of the top border line, just above the frame, as an unbroken border draws it.
  const Color border = Pixel(200.5f, 119.5f);
  ASSERT_FALSE(NearColor(border, Theme::kBackground, 3));
  const auto onBorder = [&](const Color& c) { return NearColor(c, border, 3); };
  for (const float top : {120.0f, 220.0f}) {
    SCOPED_TRACE(top);
    // For the empty and null titles, all 130 pixels from x 140 to 270 match the border.
    EXPECT_EQ(Count({140, top - 1, 270, top}, onBorder), 130);
  }
  // "DELAY": a gap from x 130 for the title's width, then the border again.
  EXPECT_LE(Count({131, 319, 165, 320}, onBorder), 2);
  // Past the gap the border row from x 200 to 270 is intact again.
  EXPECT_EQ(Count({200, 319, 270, 320}, onBorder), 70);
  // The long title is drawn in full, far past its frame's right edge (140), and cuts its border.
  EXPECT_GT(Count({250, 412, 340, 428}, [](const Color& c) { return c.R > 100; }), 10);
  // The wide title also leaves almost no border between the frame's own edges at x 131..139.
  EXPECT_LE(Count({131, 419, 139, 420}, onBorder), 1);
}

}  // namespace
