/*
 * Tests how PresetBrowser steps through, lists and chooses presets. It works in two modes: the
 * factory table when the user's preset folder tree is empty, and file mode when preset files are
 * present. Each fixture prepares a TemporaryHome first, then makes the plug-in and a browser bound
 * to it. The tests then check results through the plug-in's current index and parameter values,
 * not only the names the browser shows. In file mode, broken files are skipped when stepping and
 * ignored when chosen.
 */
#include "editor/preset_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/param.h"
#include "plugin/factory_presets.h"
#include "tests/editor/editor_test_support.h"

namespace {

using tolvane::editor_test::MakePlugin;
using tolvane::editor_test::TemporaryHome;

// Reads the plug-in's factory index with load(). The file-mode test expects -1 here once a file
// has been loaded.
int CurrentFactory(const TolvanePlugin& plugin) { return plugin.mCurrentFactoryPreset.load(); }

// Factory mode: an empty preset folder tree. Without a running stream the plug-in applies each
// request at once, so the preset applied last is the one the step asked for.
class FactoryModeTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the home folder exists before MakePlugin runs, and
  // the browser gets a plug-in that already exists.
  TemporaryHome home;
  std::unique_ptr<TolvanePlugin> plugin = MakePlugin();
  PresetBrowser browser{plugin.get()};
};

// Trace: Init, then Next gives 0, and Previous from 0 wraps to 15, the last of the 16 records.
// Next then wraps back to 0, and Next again gives 1, which must also load record 1's model value.
TEST_F(FactoryModeTest, StartsAtInitAndStepsAcrossBothEnds) {
  ASSERT_FALSE(browser.IsFileMode());
  EXPECT_EQ(browser.CurrentName(), "Init");

  browser.StepNext();
  EXPECT_EQ(CurrentFactory(*plugin), 0);
  EXPECT_EQ(browser.CurrentName(), kTolvaneFactoryPresets[0].name);
  browser.StepPrevious();
  EXPECT_EQ(CurrentFactory(*plugin), 15);
  EXPECT_EQ(browser.CurrentName(), kTolvaneFactoryPresets[15].name);
  browser.StepNext();
  EXPECT_EQ(CurrentFactory(*plugin), 0);
  browser.StepNext();
  EXPECT_EQ(CurrentFactory(*plugin), 1);
  EXPECT_EQ(plugin->GetParam(kParamModel)->Value(), kTolvaneFactoryPresets[1].values[kParamModel]);
}

TEST_F(FactoryModeTest, PreviousFromInitIsTheLastPreset) {
  browser.StepPrevious();
  EXPECT_EQ(CurrentFactory(*plugin), 15);
}

// Choose(4) comes first, so exactly one item, the one with tag 4, is ticked. Each tag equals its
// record's index in the table.
TEST_F(FactoryModeTest, MenuHasOneGroupPerRunOfACategory) {
  browser.Choose(4);
  const auto groups = browser.BuildMenu();
  ASSERT_EQ(groups.size(), 16u);  // no two neighbouring records share a category
  int ambient = 0, orchestral = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(groups[i].items.size(), 1u);
    EXPECT_EQ(groups[i].title, kTolvaneFactoryPresets[i].category);
    EXPECT_EQ(groups[i].items[0].name, kTolvaneFactoryPresets[i].name);
    EXPECT_EQ(groups[i].items[0].tag, static_cast<int>(i));
    EXPECT_EQ(groups[i].items[0].ticked, i == 4);
    ambient += groups[i].title == "Ambient";
    orchestral += groups[i].title == "Orchestral";
  }
  EXPECT_EQ(ambient, 3);
  EXPECT_EQ(orchestral, 2);
}

// -1, 16 (one past the last of 16 records) and 1000 all leave index 7 in place.
TEST_F(FactoryModeTest, ChoiceOutsideTheTableIsIgnored) {
  browser.Choose(7);
  for (const int tag : {-1, 16, 1000}) browser.Choose(tag);
  EXPECT_EQ(CurrentFactory(*plugin), 7);
}

// File mode: preset files under the user's folder. Entries are listed by category folder, then
// by file name: Bells/a, Bells/b, Pads/c.
class FileModeTest : public ::testing::Test {
 protected:
  // The files are written before the plug-in is made, and the count is checked right after, so
  // every test starts with exactly three entries.
  void SetUp() override {
    home.WritePreset("User/Bells/a.tlvp", 2);
    home.WritePreset("User/Bells/b.tlvp", 5);
    home.WritePreset("User/Pads/c.tlvp", 9);
    plugin = MakePlugin();
    browser = PresetBrowser(plugin.get());
    ASSERT_EQ(plugin->mPresetManager.NEntries(), 3);
  }
  double Model() const { return plugin->GetParam(kParamModel)->Value(); }
  int Current() const { return plugin->mPresetManager.GetCurrent(); }

  TemporaryHome home;
  std::unique_ptr<TolvanePlugin> plugin;
  PresetBrowser browser{nullptr};
};

// Default, then Next loads a (index 0, written with record 2's values). Previous wraps to c (index
// 2, record 9), and Next wraps back to 0.
TEST_F(FileModeTest, StartsAtDefaultAndStepsAcrossBothEnds) {
  ASSERT_TRUE(browser.IsFileMode());
  EXPECT_EQ(browser.CurrentName(), "Default");
  browser.StepNext();
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(browser.CurrentName(), "a");
  EXPECT_EQ(Model(), kTolvaneFactoryPresets[2].values[kParamModel]);
  browser.StepPrevious();
  EXPECT_EQ(Current(), 2);
  EXPECT_EQ(browser.CurrentName(), "c");
  EXPECT_EQ(Model(), kTolvaneFactoryPresets[9].values[kParamModel]);
  browser.StepNext();
  EXPECT_EQ(Current(), 0);
}

TEST_F(FileModeTest, PreviousFromDefaultLoadsTheLastFile) {
  browser.StepPrevious();
  EXPECT_EQ(Current(), 2);
  EXPECT_EQ(CurrentFactory(*plugin), -1);  // the factory table is out of reach
}

// Tags run across groups as entry indices, so Pads/c carries tag 2. Choose(1) ticks only b.
TEST_F(FileModeTest, MenuFollowsTheCategoryFolders) {
  browser.Choose(1);
  const auto groups = browser.BuildMenu();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].title, "Bells");
  EXPECT_EQ(groups[1].title, "Pads");
  ASSERT_EQ(groups[0].items.size(), 2u);
  ASSERT_EQ(groups[1].items.size(), 1u);
  EXPECT_EQ(groups[0].items[1].name, "b");
  EXPECT_EQ(groups[0].items[1].tag, 1);
  EXPECT_TRUE(groups[0].items[1].ticked);
  EXPECT_FALSE(groups[0].items[0].ticked);
  EXPECT_EQ(groups[1].items[0].tag, 2);
}

TEST_F(FileModeTest, ChoiceOutsideTheListIsIgnored) {
  browser.Choose(1);
  for (const int tag : {-1, 3, 99}) browser.Choose(tag);
  EXPECT_EQ(Current(), 1);
}

// A broken file in the middle: Bells/a, Bells/b (broken), Pads/c.
class BrokenFileTest : public FileModeTest {
 protected:
  // This replaces the parent's SetUp entirely. b is broken yet still counted, so the indices stay
  // a=0, b=1, c=2.
  void SetUp() override {
    home.WriteBrokenPreset("User/Bells/b.tlvp");
    home.WritePreset("User/Bells/a.tlvp", 2);
    home.WritePreset("User/Pads/c.tlvp", 9);
    plugin = MakePlugin();
    browser = PresetBrowser(plugin.get());
    ASSERT_EQ(plugin->mPresetManager.NEntries(), 3);
  }
};

// Loading b fails, so the current index stays 0, and both the name and the model value remain a's.
TEST_F(BrokenFileTest, ChoosingItChangesNeitherSoundNorName) {
  browser.Choose(0);
  browser.Choose(1);
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(browser.CurrentName(), "a");
  EXPECT_EQ(Model(), kTolvaneFactoryPresets[2].values[kParamModel]);
}

// From a (0), Next passes over b to c (2). Previous passes over b back to 0.
TEST_F(BrokenFileTest, SteppingPassesOverItInBothDirections) {
  browser.Choose(0);
  browser.StepNext();
  EXPECT_EQ(Current(), 2);
  EXPECT_EQ(Model(), kTolvaneFactoryPresets[9].values[kParamModel]);
  browser.StepPrevious();
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(Model(), kTolvaneFactoryPresets[2].values[kParamModel]);
}

// Neither file loads, so both steps find nothing. The index stays -1, the name stays "Default" and
// the model value is untouched.
TEST(PresetBrowserTest, OnlyBrokenFilesLeaveEverythingAsItWas) {
  TemporaryHome home;
  home.WriteBrokenPreset("User/x.tlvp");
  home.WriteBrokenPreset("User/y.tlvp");
  auto plugin = MakePlugin();
  const double model = plugin->GetParam(kParamModel)->Value();
  PresetBrowser browser(plugin.get());
  browser.StepNext();
  browser.StepPrevious();
  EXPECT_EQ(plugin->mPresetManager.GetCurrent(), -1);
  EXPECT_EQ(browser.CurrentName(), "Default");
  EXPECT_EQ(plugin->GetParam(kParamModel)->Value(), model);
}

// With a single entry, both Next and Previous wrap to index 0 and load it again.
TEST(PresetBrowserTest, OneFileIsLoadedAgainByBothArrows) {
  TemporaryHome home;
  home.WritePreset("User/only.tlvp", 3);
  auto plugin = MakePlugin();
  PresetBrowser browser(plugin.get());
  browser.StepNext();
  EXPECT_EQ(plugin->mPresetManager.GetCurrent(), 0);
  browser.StepPrevious();
  EXPECT_EQ(plugin->mPresetManager.GetCurrent(), 0);
  EXPECT_EQ(browser.CurrentName(), "only");
}

// With no plug-in, every call does nothing: no file mode, no menu groups and an empty name.
TEST(PresetBrowserTest, WithoutAPluginOffersNothing) {
  PresetBrowser browser(nullptr);
  browser.StepNext();
  browser.StepPrevious();
  browser.Choose(0);
  EXPECT_FALSE(browser.IsFileMode());
  EXPECT_TRUE(browser.BuildMenu().empty());
  EXPECT_EQ(browser.CurrentName(), "");
}

}  // namespace
