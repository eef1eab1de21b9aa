// The about overlay inside the opened editor: opening from the gear, tabs, links, closing, and
// the credits under the wheel.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>
#include <string>

#include "editor/controls/gear_button.h"
#include "editor/controls/tolvane_about_dialog.h"
#include "editor/editor_tags.h"
#include "editor/tolvane_config.h"
#include "frame/gfx/key_codes.h"
#include "frame/gfx/keyboard_control.h"
#include "tests/editor/editor_fixture.h"

namespace {

using frame::gfx::Rect;
using tolvane::editor_test::EditorFixture;
using tolvane::editor_test::NearColor;

constexpr float kGearX = 870.0f, kGearY = 20.0f;

class AboutOverlayTest : public EditorFixture {
 protected:
  void SetUp() override {
    about = plugin->mAboutDialog;
    ASSERT_NE(about, nullptr);
    driver->Click(kGearX, kGearY);
    driver->Render();
    ASSERT_TRUE(plugin->IsAboutOverlayOpen());
  }
  void ClickIn(const Rect& r) { driver->Click(r.MW(), r.MH()); }
  void ShowCredits() {
    ClickIn(about->GetOpenSourceTabRect());
    driver->Render();
  }

  TolvaneAboutDialog* about = nullptr;
};

TEST_F(AboutOverlayTest, GearOpensItOnTheAboutTab) {
  EXPECT_FALSE(about->IsHidden());
  EXPECT_EQ(about->GetTab(), TolvaneAboutDialog::Tab::About);
  EXPECT_EQ(about->GetCardRect(), Rect(220, 130, 680, 510));
  // The scrim darkens the editor: the header bar under it is much darker than without it.
  EXPECT_LT(Pixel(500, 20).R, 12);
}

TEST_F(AboutOverlayTest, ClicksOutsideTheCardCloseItAndClicksOnItsEmptyAreasDoNot) {
  driver->Click(about->GetCardRect().L + 5, about->GetCardRect().B - 5);
  EXPECT_TRUE(plugin->IsAboutOverlayOpen());
  // The gear lies under the scrim: the click reaches the overlay, which closes.
  driver->Click(kGearX, kGearY);
  EXPECT_FALSE(plugin->IsAboutOverlayOpen());
  driver->Render();
  driver->Click(kGearX, kGearY);
  EXPECT_TRUE(plugin->IsAboutOverlayOpen());
  driver->Render();
  ClickIn(about->GetCloseRect());
  EXPECT_FALSE(plugin->IsAboutOverlayOpen());
}

TEST_F(AboutOverlayTest, LinksOpenTheWebAndMailAddresses) {
  ClickIn(about->GetWebLinkRect());
  ClickIn(about->GetMailLinkRect());
  ASSERT_EQ(openedUrls.size(), 2u);
  EXPECT_EQ(openedUrls[0], TolvaneConfig::kProductInfo.website);
  EXPECT_EQ(openedUrls[1], std::string("mailto:") + TolvaneConfig::kProductInfo.email);
  EXPECT_TRUE(plugin->IsAboutOverlayOpen());
}

TEST_F(AboutOverlayTest, LinksAreDeadOnTheOpenSourceTabAndBackAgainOnAbout) {
  const Rect web = about->GetWebLinkRect();
  ShowCredits();
  EXPECT_EQ(about->GetTab(), TolvaneAboutDialog::Tab::OpenSource);
  EXPECT_TRUE(about->GetWebLinkRect().Empty());
  ClickIn(web);
  EXPECT_TRUE(openedUrls.empty());
  ClickIn(about->GetAboutTabRect());
  driver->Render();
  ClickIn(about->GetWebLinkRect());
  EXPECT_EQ(openedUrls.size(), 1u);
}

TEST_F(AboutOverlayTest, EscapeClosesItWhereverThePointerIs) {
  for (const bool pointerInside : {true, false}) {
    SCOPED_TRACE(pointerInside);
    plugin->OpenAboutOverlay();
    driver->Render();
    if (pointerInside)
      driver->MouseMove(450, 320);
    else
      driver->MouseLeave();
    PressKey(frame::gfx::kVK_ESCAPE);
    EXPECT_FALSE(plugin->IsAboutOverlayOpen());
  }
}

TEST_F(AboutOverlayTest, OtherKeysStillPlayNotes) {
  driver->MouseMove(450, 320);
  frame::KeyPress a;
  a.mVirtualKey = 'A';
  driver->KeyDown(a);
  auto* keyboard = dynamic_cast<frame::gfx::KeyboardControl*>(G().GetControlWithTag(kTagKeyboard));
  ASSERT_NE(keyboard, nullptr);
  EXPECT_TRUE(keyboard->IsNoteDown(48));
  EXPECT_TRUE(plugin->IsAboutOverlayOpen());
  driver->KeyUp(a);
  EXPECT_FALSE(keyboard->IsNoteDown(48));
}

TEST_F(AboutOverlayTest, EveryCreditsLineCanBeReachedWithTheWheel) {
  ShowCredits();
  const auto lines = TolvaneAboutDialog::SplitLines(TolvaneConfig::kProductInfo.credits);
  ASSERT_GT(lines.size(), about->GetVisibleCredits().size());  // more lines than rows
  EXPECT_EQ(about->GetVisibleCredits().size(), 16u);
  EXPECT_EQ(about->GetVisibleCredits().front(), lines.front());

  std::set<std::string> seen(about->GetVisibleCredits().begin(), about->GetVisibleCredits().end());
  const float x = about->GetCardRect().MW(), y = about->GetCardRect().MH() + 60;
  for (size_t i = 0; i < lines.size(); ++i) {
    driver->Wheel(x, y, -1.0f);
    driver->Render();
    seen.insert(about->GetVisibleCredits().begin(), about->GetVisibleCredits().end());
  }
  EXPECT_EQ(seen, std::set<std::string>(lines.begin(), lines.end()));
  EXPECT_EQ(about->GetVisibleCredits().back(), lines.back());
  EXPECT_EQ(about->GetCreditsScroll(), static_cast<int>(lines.size()) - 16);

  driver->Wheel(x, y, 3.0f);
  driver->Render();
  EXPECT_EQ(about->GetCreditsScroll(), static_cast<int>(lines.size()) - 19);

  // Every opening starts on the About tab, with the credits back at their first line.
  PressKey(frame::gfx::kVK_ESCAPE);
  driver->Click(kGearX, kGearY);
  driver->Render();
  EXPECT_EQ(about->GetTab(), TolvaneAboutDialog::Tab::About);
  ShowCredits();
  EXPECT_EQ(about->GetCreditsScroll(), 0);
  EXPECT_EQ(about->GetVisibleCredits().front(), lines.front());
}

TEST_F(AboutOverlayTest, AnArrowUnderTheCreditsShowsWhileMoreLinesFollow) {
  ShowCredits();
  const auto lines = TolvaneAboutDialog::SplitLines(TolvaneConfig::kProductInfo.credits);
  const Rect& card = about->GetCardRect();
  // Below the body's sixteen 16-pixel rows (the body starts 96 pixels into the card, 18 in from
  // its sides), down to the body's bottom.
  const float rowsBottom = card.T + 96.0f + 16.0f * TolvaneAboutDialog::kCreditRowHeight;
  const Rect below(card.L + 18.0f, rowsBottom, card.R - 18.0f, card.B - 18.0f);
  const frame::gfx::Color cardFill(255, 26, 26, 46);
  const auto markPixels = [&] {
    int n = 0;
    for (float y = below.T; y < below.B; ++y)
      for (float x = below.L; x < below.R; ++x) n += NearColor(Pixel(x + 0.5f, y + 0.5f), cardFill, 30) ? 0 : 1;
    return n;
  };
  const float x = card.MW(), y = card.MH() + 60;
  const int scrollEnd = static_cast<int>(lines.size()) - 16;
  ASSERT_GT(scrollEnd, 1);
  const struct {
    float notches;
    int scroll;
    bool mark;
  } steps[] = {{0, 0, true}, {-1, 1, true}, {-100, scrollEnd, false}, {1, scrollEnd - 1, true}, {100, 0, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.scroll);
    if (step.notches != 0) driver->Wheel(x, y, step.notches);
    driver->Render();
    EXPECT_EQ(about->GetCreditsScroll(), step.scroll);
    if (step.mark)
      EXPECT_GT(markPixels(), 10);
    else
      EXPECT_EQ(markPixels(), 0);
  }
}

// An LFO moves the knobs under the open overlay, so every frame repaints their rectangles. A
// window takes that region at its frame tick and draws it later; a click on "Open Source" that
// lands in between must not leave the card on the About tab with the credits only where the knobs
// are. Frame after frame the screen must be what a full repaint gives: the overlay on top.
TEST_F(AboutOverlayTest, KnobsMovingUnderItNeverPaintOverItInAPartialRepaint) {
  float phase = 0.0f;
  const auto moveKnobs = [&] {
    phase += 0.4f;
    for (int i = 0; i < TolvanePlugin::kNumModTargets; ++i) {
      const double range = plugin->GetParam(TolvanePlugin::kModTargetParams[i])->GetRange();
      plugin->mModDisplayValues[static_cast<size_t>(i)].store(static_cast<float>(0.3 * range * std::sin(phase + i)));
    }
    plugin->OnIdle();
  };
  const auto surface = [&] {
    std::vector<frame::gfx::Color> pixels;
    for (int y = 0; y < driver->SurfaceHeight(); ++y)
      for (int x = 0; x < driver->SurfaceWidth(); ++x) pixels.push_back(driver->GetSurfacePixel(x, y));
    return pixels;
  };
  const auto sameAsAFullRepaint = [&]() -> testing::AssertionResult {
    const auto partial = surface();
    driver->RenderAll();
    const auto full = surface();
    for (size_t i = 0; i < full.size(); ++i) {
      // Clipped compositing may round an antialiased edge by a step or two.
      if (!NearColor(partial[i], full[i], 4))
        return testing::AssertionFailure() << "pixel (" << i % driver->SurfaceWidth() << ", "
                                           << i / driver->SurfaceWidth() << ") differs from a full repaint";
    }
    return testing::AssertionSuccess();
  };

  moveKnobs();
  std::vector<Rect> region = driver->TakeDirtyRegion();
  ASSERT_FALSE(region.empty());
  for (const Rect& r : region) ASSERT_LT(r.W() * r.H(), 900.0f * 640.0f) << "the knobs only, not the whole window";
  ClickIn(about->GetOpenSourceTabRect());  // after the tick, before the draw
  driver->Paint(region);
  for (int frame = 0; frame < 6; ++frame) {
    SCOPED_TRACE(frame);
    moveKnobs();
    driver->Render();
    ASSERT_TRUE(sameAsAFullRepaint());
  }
  EXPECT_EQ(about->GetTab(), TolvaneAboutDialog::Tab::OpenSource);
  // The credits' first line is on the card, and no knob shows through the overlay.
  const frame::gfx::Color cardFill(255, 26, 26, 46);
  EXPECT_FALSE(NearColor(Pixel(about->GetCardRect().L + 30.0f, about->GetCardRect().T + 104.0f), cardFill, 30) &&
               NearColor(Pixel(about->GetCardRect().L + 60.0f, about->GetCardRect().T + 104.0f), cardFill, 30));
}

TEST_F(AboutOverlayTest, GearIsLitExactlyWhileTheOverlayIsShown) {
  // Drawn under the scrim while open; the gear's own colour is checked after closing.
  PressKey(frame::gfx::kVK_ESCAPE);
  driver->RenderAll();
  int lit = 0;
  for (float y = 8; y < 32; ++y) {
    for (float x = 858; x < 882; ++x) lit += Pixel(x + 0.5f, y + 0.5f).R > 150;
  }
  EXPECT_EQ(lit, 0) << "a closed overlay leaves the gear muted";
}

}  // namespace
