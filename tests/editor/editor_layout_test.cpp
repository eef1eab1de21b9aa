// The editor as it opens: frame, header, views, keyboard strip and overlay.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <memory>
#include <vector>
#include <set>

#include "editor/controls/fx_panel.h"
#include "editor/controls/gear_button.h"
#include "editor/controls/panel_segments.h"
#include "editor/controls/preset_strip.h"
#include "editor/controls/tolvane_about_dialog.h"
#include "editor/controls/view_tab_bar.h"
#include "editor/editor_tags.h"
#include "editor/theme.h"
#include "frame/gfx/keyboard_control.h"
#include "frame/gfx/panel_control.h"
#include "tests/editor/editor_fixture.h"

namespace {

using frame::gfx::Rect;
using tolvane::editor_test::EditorFixture;
using tolvane::editor_test::MatchesReference;
using tolvane::editor_test::NearColor;
using tolvane::editor_test::Over;

// Centres of the header's tabs (the bar spans 614..854, three tabs of 80).
constexpr float kTabY = 20.0f;
// Converts a tab's enum value to the x of its centre: value 1 gives 734 and value 2 gives 814, 80
// apart from 654.
float TabX(EViewTab tab) { return 654.0f + 80.0f * static_cast<float>(tab); }

// Adds page switching and the set of always-visible frame controls to the editor fixture.
class EditorLayoutTest : public EditorFixture {
 protected:
  void SwitchTo(EViewTab tab) {
    // Render after the click makes the new page's pixels readable before the next probe.
    driver->Click(TabX(tab), kTabY);
    driver->Render();
  }
  // The controls that belong to no page: shown on every page.
  std::set<int> FrameControls() {
    // A std::set, so the page tests can look up by index with count().
    std::set<int> frame;
    for (int i = 0; i < G().NControls(); ++i) {
      auto* c = G().GetControl(i);
      if (dynamic_cast<frame::gfx::PanelControl*>(c) || dynamic_cast<PanelSegments*>(c) ||
          dynamic_cast<PresetStrip*>(c) || dynamic_cast<ViewTabBar*>(c) || dynamic_cast<GearButton*>(c) ||
          dynamic_cast<frame::gfx::KeyboardControl*>(c))
        frame.insert(i);
    }
    return frame;
  }
};

TEST_F(EditorLayoutTest, OpensOnTheMainPageWithTheOverlayHidden) {
  // Index 0 must be the background panel, and the last control must be the overlay. Later tests
  // rely on both of these positions.
  ASSERT_NE(dynamic_cast<frame::gfx::PanelControl*>(G().GetControl(0)), nullptr);
  auto* panel = dynamic_cast<PanelSegments*>(G().GetControlWithTag(kTagPanelSegments));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetView(), kViewMain);
  EXPECT_EQ(panel->GetRECT(), Rect(0, 0, 900, 640));
  EXPECT_TRUE(panel->GetIgnoreMouse());

  auto* keyboard = dynamic_cast<frame::gfx::KeyboardControl*>(G().GetControlWithTag(kTagKeyboard));
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(keyboard->GetRECT(), Rect(0, 560, 900, 640));
  EXPECT_EQ(keyboard->GetMinNote(), 36);
  EXPECT_EQ(keyboard->GetMaxNote(), 72);

  auto* about = dynamic_cast<TolvaneAboutDialog*>(G().GetControl(G().NControls() - 1));
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(plugin->mAboutDialog, about);
  EXPECT_TRUE(about->IsHidden());
  EXPECT_EQ(about->GetRECT(), Rect(0, 0, 900, 640));
  EXPECT_FALSE(plugin->IsAboutOverlayOpen());

  ASSERT_NE(Only<ViewTabBar>(), nullptr);
  EXPECT_EQ(Only<ViewTabBar>()->GetActiveTab(), kViewMain);
  EXPECT_EQ(Only<ViewTabBar>()->GetRECT(), Rect(614, 4, 854, 38));
  ASSERT_NE(Only<PresetStrip>(), nullptr);
  // Only the R coordinate is checked, with a tolerance, because it is not a whole number.
  EXPECT_NEAR(Only<PresetStrip>()->GetRECT().R, 362.8f, 1e-3f);
  ASSERT_NE(Only<GearButton>(), nullptr);
  EXPECT_EQ(Only<GearButton>()->GetRECT(), Rect(858, 8, 882, 32));
  // Since MAIN is the opening page, every FX panel must start hidden.
  for (auto* fx : ControlsOf<FXPanel>()) EXPECT_TRUE(fx->IsHidden());
  EXPECT_EQ(plugin->mViewTab, kViewMain);
}

TEST_F(EditorLayoutTest, MainPageDrawsBackgroundHeaderFramesAndKeyboard) {
  // Each probe names a spot, a sample point and its expected colour. For the shadow line, a black
  // top at A = 30 over the header colour turns a component c into (c * 225 + 127) / 255, so 40
  // becomes 35.
  const struct {
    const char* where;
    float x, y;
    frame::gfx::Color color;
  } probes[] = {
      {"header bar", 500, 20, Theme::kHeaderBg},
      {"header shadow line", 500, 39.5f, Over({30, 0, 0, 0}, Theme::kHeaderBg)},
      {"background below the header", 450, 55, Theme::kBackground},
      {"left margin", 7, 300, Theme::kBackground},
      {"gap between columns", 291.6f, 200, Theme::kBackground},
      {"gap between upper and lower frames", 150, 340.9f, Theme::kBackground},
      {"column 1 upper frame", 150, 260, Theme::kFieldsetFill},
      {"column 2 lower frame", 560, 352, Theme::kFieldsetFill},
      {"column 3 upper frame", 750, 100, Theme::kFieldsetFill},
      {"below the lower frames", 450, 556, Theme::kBackground},
      {"active tab underline", 654, 36.5f, Theme::kAccentPrimary},
      {"inactive tab, no underline", 734, 36.5f, Theme::kHeaderBg},
      {"chip", 70, 12.5f, Theme::kChipBg},
      {"previous arrow", 26, 20, Theme::kArrowBg},
      {"white key", 6, 630, {255, 230, 230, 228}},
  };
  // SCOPED_TRACE labels any failure with the probe's name, so a single loop still reports which
  // spot is wrong. Tolerance 3 allows for anti-aliasing.
  for (const auto& p : probes) {
    SCOPED_TRACE(p.where);
    EXPECT_TRUE(NearColor(Pixel(p.x, p.y), p.color, 3));
  }
  // The frame border: the fill blended with the translucent border colour at the frame's edge.
  EXPECT_FALSE(NearColor(Pixel(14.5f, 200), Theme::kBackground, 3));
  // The border pixel must differ from both the background and the fill, which proves a border is
  // drawn between them.
  EXPECT_FALSE(NearColor(Pixel(14.5f, 200), Theme::kFieldsetFill, 3));
}

TEST_F(EditorLayoutTest, PresetNameIsDrawnFromTheNameArea) {
  // "Init" in the text colour, starting at the name area (x = 120) and centred on the strip.
  int lit = 0;
  // The sentinels start out of range, so the first lit pixel replaces them.
  float first = 1e9f, top = 1e9f, bottom = -1e9f;
  // Scans the band x 96..199, y 8..31, starting left of where the name should start. This lets a
  // name drawn too early be caught.
  for (float y = 8; y < 32; ++y) {
    for (float x = 96; x < 200; ++x) {
      const frame::gfx::Color c = Pixel(x + 0.5f, y + 0.5f);
      // Text is taken to be any pixel whose R exceeds 150. The surrounding strip colours are
      // expected to stay below that.
      if (c.R > 150) {
        ++lit;
        first = std::min(first, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  EXPECT_GT(lit, 20);
  // The leftmost lit column must lie within 119..123, just right of x = 120.
  EXPECT_GE(first, 119.0f);
  EXPECT_LE(first, 123.0f);
  // bottom is the top edge of the last lit row, hence the +1. Rows 14..25 give (14 + 25 + 1) / 2 =
  // 20.
  EXPECT_NEAR((top + bottom + 1.0f) / 2.0f, 20.0f, 2.0f);
}

TEST_F(EditorLayoutTest, EachTabShowsExactlyItsPageAndTheFrame) {
  const std::set<int> frame = FrameControls();
  // Indexed by the enum's value, so this assumes the three views are 0..2.
  std::set<int> pages[3];
  // FX, MOD and then MAIN, so the test ends back on the opening page.
  SwitchTo(kViewFX);
  for (const int i : VisibleControls()) {
    if (!frame.count(i)) pages[kViewFX].insert(i);
  }
  SwitchTo(kViewMod);
  for (const int i : VisibleControls()) {
    if (!frame.count(i)) pages[kViewMod].insert(i);
  }
  SwitchTo(kViewMain);
  for (const int i : VisibleControls()) {
    if (!frame.count(i)) pages[kViewMain].insert(i);
  }
  ASSERT_FALSE(pages[kViewFX].empty());
  // Only the FX page is checked for disjointness from the other two.
  for (const int i : pages[kViewFX]) {
    EXPECT_EQ(pages[kViewMain].count(i), 0u) << i;
    EXPECT_EQ(pages[kViewMod].count(i), 0u) << i;
  }
  // The lowest-numbered control of the FX page must be an FX panel.
  EXPECT_NE(dynamic_cast<FXPanel*>(G().GetControl(*pages[kViewFX].begin())), nullptr);
  // Back on MAIN: the same controls as at opening, the overlay still hidden.
  EXPECT_TRUE(plugin->mAboutDialog->IsHidden());
  // Every frame control is still visible after three page switches.
  for (const int i : frame) EXPECT_FALSE(G().GetControl(i)->IsHidden()) << i;
}

TEST_F(EditorLayoutTest, PageFramesFollowTheView) {
  auto* panel = dynamic_cast<PanelSegments*>(G().GetControlWithTag(kTagPanelSegments));
  const struct {
    EViewTab view;
    frame::gfx::Color at150x260;  // inside column 1's upper frame on MAIN
  } cases[] = {
      {kViewFX, Theme::kFieldsetFill},  // the DELAY frame of the FX panel
      {kViewMod, Theme::kModPillBg},    // no frames: lane 2's source selector
      {kViewMain, Theme::kFieldsetFill},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE takes the enum value, so failures are labelled by number.
    SCOPED_TRACE(c.view);
    SwitchTo(c.view);
    EXPECT_EQ(plugin->mViewTab, c.view);
    EXPECT_EQ(panel->GetView(), c.view);
    EXPECT_EQ(Only<ViewTabBar>()->GetActiveTab(), c.view);
    // The same point must show a page-specific colour, which proves the backdrop redraws for the
    // view and does not keep MAIN's frames.
    EXPECT_TRUE(NearColor(Pixel(150, 260), c.at150x260, 3));
    EXPECT_TRUE(NearColor(Pixel(7, 300), Theme::kBackground, 3));
    // The underline moves with the active tab, and TabX places it.
    EXPECT_TRUE(NearColor(Pixel(TabX(c.view), 36.5f), Theme::kAccentPrimary, 3));
  }
}

TEST_F(EditorLayoutTest, RelayoutMovesOnlyThePanelAndTheBackdrop) {
  std::vector<Rect> before;
  // Records every rectangle before layout, so unintended moves can be detected.
  for (int i = 0; i < G().NControls(); ++i) before.push_back(G().GetControl(i)->GetRECT());
  auto* backdrop = G().GetControlWithTag(kTagPanelSegments);
  const int backdropIdx = G().GetControlIdx(backdrop);
  // The background and the backdrop are moved to wrong places on purpose, so that only a working
  // relayout puts them back.
  G().GetControl(0)->SetTargetAndDrawRECTs({5, 5, 50, 50});
  backdrop->SetTargetAndDrawRECTs({1, 2, 3, 4});
  const int count = G().NControls();

  // Layout runs on the existing graphics, not a fresh one.
  plugin->LayoutEditor(&G());

  // An unchanged count means the relayout added and removed nothing.
  ASSERT_EQ(G().NControls(), count);
  EXPECT_EQ(G().GetControl(0)->GetRECT(), Rect(0, 0, 900, 640));
  EXPECT_EQ(G().GetControl(0)->GetTargetRECT(), Rect(0, 0, 900, 640));
  EXPECT_EQ(backdrop->GetRECT(), Rect(0, 0, 900, 640));
  EXPECT_EQ(backdrop->GetTargetRECT(), Rect(0, 0, 900, 640));
  // Index 0 and the backdrop are skipped, as they were moved on purpose. Every other control must
  // keep its original rectangle.
  for (int i = 1; i < count; ++i) {
    if (i == backdropIdx) continue;
    EXPECT_EQ(G().GetControl(i)->GetRECT(), before[static_cast<size_t>(i)]) << i;
  }
}

TEST_F(EditorLayoutTest, IdleEditorDrawsNothingUntilSomethingChanges) {
  // This first Render clears whatever is still pending, so the next one should draw nothing.
  driver->Render();
  EXPECT_EQ(driver->Render(), 0);
  // A preset applied elsewhere (here at once, without audio) redraws the preset name.
  plugin->ApplyFactoryPreset(2);
  EXPECT_GT(driver->Render(), 0);
  EXPECT_EQ(driver->Render(), 0);
  // Opening the overlay has to cause a redraw too, which then settles.
  plugin->OpenAboutOverlay();
  EXPECT_GT(driver->Render(), 0);
  EXPECT_EQ(driver->Render(), 0);
}

// Each state is fully redrawn before comparison. The order of steps matters because each state
// builds on the one before it.
TEST_F(EditorLayoutTest, ReferenceImagesOfTheEditor) {
  driver->RenderAll();
  EXPECT_TRUE(MatchesReference(*driver, "editor_main"));
  SwitchTo(kViewFX);
  driver->RenderAll();
  EXPECT_TRUE(MatchesReference(*driver, "editor_fx"));
  plugin->OpenAboutOverlay();
  driver->RenderAll();
  EXPECT_TRUE(MatchesReference(*driver, "about_overlay"));
  // Clicks inside the overlay's open-source tab rectangle, using the coordinates that rectangle
  // reports.
  driver->Click(plugin->mAboutDialog->GetOpenSourceTabRect().MW(), plugin->mAboutDialog->GetOpenSourceTabRect().MH());
  driver->RenderAll();
  EXPECT_TRUE(MatchesReference(*driver, "about_open_source"));
}

// A preset file whose name is not UTF-8: stepping onto it shows its name with replacement
// characters, and every other pixel of the MAIN and FX pages is as it is after a preset of the
// same sound with a plain name (the text measuring must not break on the name).
TEST_F(EditorLayoutTest, APresetNameThatIsNotUtf8LeavesEveryLabelInPlace) {
  // Both files hold factory preset 2, so they differ only in name, and any pixel change outside
  // the name area comes from the name.
  home.WritePreset("User/a_\xff\xfe.tlvp", 2);
  home.WritePreset("User/b.tlvp", 2);
  // The driver goes first because it references the old plug-in. The new plug-in is built after
  // the files exist, under the temporary HOME, so its preset list contains them.
  driver.reset();
  plugin = tolvane::editor_test::MakePlugin();
  driver = std::make_unique<frame::gfx::HeadlessDriver>(*plugin, 1.0f);
  driver->RenderAll();
  // The broken-name file must be listed, not dropped.
  ASSERT_EQ(plugin->mPresetManager.NEntries(), 2);
  const Rect strip = Only<PresetStrip>()->GetRECT();
  // The name area is the strip's area from 98 pixels past its left edge, inset by 2 on the other
  // sides. The code comments put the name at x = 120.
  const Rect name(strip.L + 98, strip.T + 2, strip.R - 2, strip.B - 2);
  // Copies the raw bytes of the whole surface (stride times height) after a full redraw and flush,
  // so snapshots can be compared byte for byte.
  auto snapshot = [&] {
    driver->RenderAll();
    cairo_surface_t* surface = driver->GetSurface();
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    return std::vector<unsigned char>(data, data + cairo_image_surface_get_stride(surface) * driver->SurfaceHeight());
  };
  // 10 pixels into the strip, inside the previous arrow, at the strip's vertical middle.
  const float previousX = strip.L + 10;
  const float arrowY = strip.MH();

  // Stepping back from the starting state lands on the last entry, index 1.
  driver->Click(previousX, arrowY);  // the last entry: "b"
  ASSERT_EQ(plugin->mPresetManager.GetCurrent(), 1);
  std::vector<std::vector<unsigned char>> plain;
  // Reference snapshots are taken with the plain name, first for MAIN and then for FX, in the same
  // order as the later loop.
  for (const EViewTab tab : {kViewMain, kViewFX}) {
    SwitchTo(tab);
    plain.push_back(snapshot());
  }
  SwitchTo(kViewMain);
  // One more step back reaches entry 0, the file whose name is not UTF-8.
  driver->Click(previousX, arrowY);
  ASSERT_EQ(plugin->mPresetManager.GetCurrent(), 0);
  EXPECT_EQ(plugin->mPresetManager.GetEntries()[0].name, "a_\xEF\xBF\xBD\xEF\xBF\xBD");
  const int stride = cairo_image_surface_get_stride(driver->GetSurface());
  for (size_t t = 0; t < 2; ++t) {
    SCOPED_TRACE(t == 0 ? "MAIN" : "FX");
    SwitchTo(t == 0 ? kViewMain : kViewFX);
    const std::vector<unsigned char> shown = snapshot();
    int differing = 0;
    int nameDiffers = 0;
    for (int y = 0; y < driver->SurfaceHeight(); ++y) {
      for (int x = 0; x < driver->SurfaceWidth(); ++x) {
        // Four bytes per pixel inside a row of stride bytes.
        const size_t at = static_cast<size_t>(y * stride + 4 * x);
        const bool same = std::equal(&shown[at], &shown[at] + 4, &plain[t][at]);
        // A pixel belongs to the name area when its centre lies in the name rectangle. Differences
        // there are expected, and any elsewhere are not.
        if (name.Contains(x + 0.5f, y + 0.5f))
          nameDiffers += same ? 0 : 1;
        else
          differing += same ? 0 : 1;
      }
    }
    // No pixel outside the name area may change, so labels measured from the name must not shift.
    EXPECT_EQ(differing, 0);
    EXPECT_GT(nameDiffers, 0);  // the name itself is drawn
  }
}

}  // namespace
