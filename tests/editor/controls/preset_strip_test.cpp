/*
 * Tests the preset strip bar: its press areas step to the previous or next preset or open a menu
 * of presets grouped by category, and it shows the name of the preset applied last. It also checks
 * that the arrows light up under the pointer, that preset files in a temporary home replace the
 * factory table, and that a broken file is reported through the host's user-message handler. A
 * last test checks the strip with no plug-in at all. Open builds a fresh plug-in, so files written
 * to home before it are the ones the strip sees.
 */
#include "editor/controls/preset_strip.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/theme.h"
#include "frame/app_host_link.h"
#include "frame/gfx/popup_menu.h"
#include "plugin/factory_presets.h"
#include "tests/editor/controls/control_fixture.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/editor_test_support.h"

namespace {

using frame::gfx::Color;
using tolvane::editor_test::ControlFixture;
using tolvane::editor_test::MakePlugin;
using tolvane::editor_test::NearColor;
using tolvane::editor_test::TemporaryHome;

// kL is the strip's left edge; kY = 20 is the vertical middle of its 8..32 extent.
constexpr float kL = 22.0f, kY = 20.0f;

// Records what the editor tells the user through the host's message handler while it lives.
struct UserMessages {
  // Clears earlier records and installs a handler whose lambda captures nothing, so it reaches the
  // store through the static function Shown.
  UserMessages() {
    Shown().clear();
    frame::SetUserMessageHandler([](const std::string& text, const std::string& title) {
      Shown().emplace_back(text, title);
    });
  }
  // The handler is removed on destruction, so later code does not record into this store.
  ~UserMessages() { frame::SetUserMessageHandler(nullptr); }
  static std::vector<std::pair<std::string, std::string>>& Shown() {
    static std::vector<std::pair<std::string, std::string>> shown;
    return shown;
  }
};

class PresetStripTest : public ControlFixture {
 protected:
  void Open() {
    // A new plug-in is made here rather than in the fixture, so it sees preset files the test
    // wrote to home beforehand.
    plugin = MakePlugin();
    strip = Attach(new PresetStrip({kL, 8, 362.8f, 32}, plugin.get()));
    driver->RenderAll();
  }
  int Current() const { return plugin->mCurrentFactoryPreset.load(); }
  // Pixels of text colour in the name area.
  int NamePixels() {
    // Counts only bright pixels (red above 150) in the name area to the right of the arrows, so
    // text shows up and the background does not.
    return Count({kL + 98, 10, 362, 30}, [](const Color& c) { return c.R > 150; });
  }

  TemporaryHome home;
  std::unique_ptr<TolvanePlugin> plugin;
  PresetStrip* strip = nullptr;
};

TEST_F(PresetStripTest, PressAreasStepOrOpenTheMenu) {
  Open();
  const struct {
    float x;
    int preset;  // -2: the menu opens instead
  } presses[] = {
      {kL + 10, 15}, {kL + 19.5f, 14}, {kL + 76, 15}, {kL + 94, 0}, {kL + 20, -2}, {kL + 50, -2}, {kL + 200, -2},
  };
  for (const auto& p : presses) {
    SCOPED_TRACE(p.x);
    driver->Click(p.x, kY);
    if (p.preset == -2) {
      EXPECT_TRUE(driver->IsPopupMenuOpen());
      driver->DismissPopupMenu();
    } else {
      EXPECT_FALSE(driver->IsPopupMenuOpen());
      EXPECT_EQ(Current(), p.preset);
    }
  }
  EXPECT_EQ(Current(), 0);
}

TEST_F(PresetStripTest, MenuChoiceAppliesTheFactoryPreset) {
  Open();
  driver->Click(kL + 200, kY);
  ASSERT_TRUE(driver->IsPopupMenuOpen());
  // There are 16 root items, one per category; item 3 has preset 3's category as its text, and its
  // first entry is preset 3.
  ASSERT_EQ(strip->GetMenu().NItems(), 16);
  EXPECT_EQ(strip->GetMenu().GetItem(3)->GetText(), kTolvaneFactoryPresets[3].category);
  ASSERT_TRUE(driver->ChoosePopupMenuItem({3, 0}));
  EXPECT_EQ(Current(), 3);
  driver->Click(kL + 200, kY);
  // On reopening, the applied preset is ticked in its category's submenu.
  EXPECT_TRUE(strip->GetMenu().GetItem(3)->GetSubmenu()->GetItem(0)->GetChecked());
  driver->DismissPopupMenu();
  EXPECT_EQ(Current(), 3);
}

TEST_F(PresetStripTest, ShowsTheNameOfThePresetAppliedLast) {
  Open();
  const int initPixels = NamePixels();
  EXPECT_GT(initPixels, 10);  // "Init"
  plugin->ApplyFactoryPreset(6);
  driver->Render();
  EXPECT_NE(NamePixels(), initPixels);
  // The menu is still empty, because only a press builds it.
  EXPECT_EQ(strip->GetMenu().NItems(), 0);  // built only when opened
}

TEST_F(PresetStripTest, FastDoubleClickStepsOnce) {
  Open();
  driver->DoubleClick(kL + 85, kY);
  EXPECT_EQ(Current(), 0);
}

TEST_F(PresetStripTest, ArrowsLightUpUnderThePointer) {
  Open();
  const struct {
    float x;
    Color prev, next;
  } moves[] = {
      {kL + 10, Theme::kArrowHoverBg, Theme::kArrowBg},
      {kL + 76, Theme::kArrowBg, Theme::kArrowBg},  // steps there, but no highlight on the edge
      {kL + 85, Theme::kArrowBg, Theme::kArrowHoverBg},
      {kL + 200, Theme::kArrowBg, Theme::kArrowBg},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.x);
    driver->MouseMove(m.x, kY);
    driver->Render();
    // kL + 5 samples the previous arrow and kL + 79 samples the next arrow.
    EXPECT_TRUE(NearColor(Pixel(kL + 5, kY), m.prev, 2));
    EXPECT_TRUE(NearColor(Pixel(kL + 79, kY), m.next, 2));
  }
  driver->MouseMove(kL + 10, kY);
  // Leaving the strip clears the highlight even though the pointer was last over the previous
  // arrow.
  driver->MouseLeave();
  driver->Render();
  EXPECT_TRUE(NearColor(Pixel(kL + 5, kY), Theme::kArrowBg, 2));
}

// A broken file chosen from the menu changes nothing, and the user is told which file and why
// through the host's message handler; the arrows pass over it without a word.
TEST_F(PresetStripTest, FilesReplaceTheFactoryTableAndABrokenOneChangesNothingButIsToldAbout) {
  // One valid and one broken file in the same category, so the menu holds a single category with
  // two entries.
  home.WritePreset("User/Bells/a.tlvp", 2);
  home.WriteBrokenPreset("User/Bells/b.tlvp");
  UserMessages messages;
  Open();
  driver->Click(kL + 200, kY);
  ASSERT_EQ(strip->GetMenu().NItems(), 1);
  EXPECT_EQ(strip->GetMenu().GetItem(0)->GetText(), "Bells");
  ASSERT_TRUE(driver->ChoosePopupMenuItem({0, 0}));
  driver->Render();
  EXPECT_TRUE(UserMessages::Shown().empty());
  const int namePixels = NamePixels();
  driver->Click(kL + 200, kY);
  ASSERT_TRUE(driver->ChoosePopupMenuItem({0, 1}));
  driver->Render();
  // The preset manager still reports file 0 as current and the name pixels are the same, so the
  // broken file changed nothing.
  EXPECT_EQ(plugin->mPresetManager.GetCurrent(), 0);
  EXPECT_EQ(NamePixels(), namePixels);
  ASSERT_EQ(UserMessages::Shown().size(), 1u);
  EXPECT_EQ(UserMessages::Shown()[0].first,
            "The preset file \"b.tlvp\" cannot be loaded: it is not a preset file.");
  EXPECT_EQ(UserMessages::Shown()[0].second, "Error");
  driver->Click(kL + 85, kY);  // next: b is passed over, a is loaded again
  EXPECT_EQ(plugin->mPresetManager.GetCurrent(), 0);
  EXPECT_EQ(UserMessages::Shown().size(), 1u);
}

TEST_F(PresetStripTest, WithoutAPluginItDrawsAndDoesNothing) {
  auto* empty = Attach(new PresetStrip({kL, 8, 362.8f, 32}, nullptr));
  driver->RenderAll();
  driver->Click(kL + 200, kY);
  EXPECT_FALSE(driver->IsPopupMenuOpen());
  EXPECT_EQ(empty->GetMenu().NItems(), 0);
  // With no plug-in, no pixel with any opacity and red above 20 appears in the strip's area.
  EXPECT_EQ(Count({kL, 8, 362, 32}, [](const Color& c) { return c.A > 0 && c.R > 20; }), 0);
}

}  // namespace
