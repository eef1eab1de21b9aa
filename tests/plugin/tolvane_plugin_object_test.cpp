/*
 * Checks the plug-in object as the frame sees it. This covers its reported configuration and its
 * state straight after construction, before any parameter pass. It also covers silent output
 * before OnReset, the model-name lookup, the factory function called from two threads at once, and
 * the preset folders made under HOME.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/make_plugin.h"
#include "frame/param.h"
#include "plugin/tolvane_plugin.h"
#include "tests/plugin/tolvane_plugin_test_support.h"

namespace {

using tolvane::test::MakeTolvane;
using tolvane::test::StereoOut;

TEST(TolvanePluginObject, ConfigurationAsTheFrameSeesIt) {
  // The false argument leaves the plug-in without OnReset, which these checks do not need.
  const auto plugin = MakeTolvane(48000.0, false);
  EXPECT_EQ(plugin->NParams(), 104);
  EXPECT_EQ(plugin->GetPluginName(), "Tolvane");
  EXPECT_EQ(plugin->GetMakerName(), "Brackwell");
  EXPECT_EQ(plugin->GetPluginVersion(false), 0x10008);
  // The ID packs four characters into 32 bits, the first in the top byte.
  EXPECT_EQ(plugin->GetUniqueId(), ('T' << 24) | ('l' << 16) | ('v' << 8) | 'n');
  EXPECT_EQ(plugin->GetMakerId(), ('B' << 24) | ('r' << 16) | ('k' << 8) | 'w');
  EXPECT_TRUE(plugin->IsInstrument());
  EXPECT_TRUE(plugin->DoesMidiIn());
  EXPECT_FALSE(plugin->DoesMidiOut());
  EXPECT_TRUE(plugin->DoesStateChunks());
  EXPECT_EQ(plugin->GetEditorWidth(), 900);
  EXPECT_EQ(plugin->GetEditorHeight(), 640);
  EXPECT_EQ(plugin->GetMinWidth(), 600);
  EXPECT_EQ(plugin->GetMaxWidth(), 4096);
  EXPECT_EQ(plugin->GetMinHeight(), 500);
  EXPECT_EQ(plugin->GetMaxHeight(), 4096);
  EXPECT_EQ(plugin->MaxNChannels(frame::kOutput), 2);
  // MIDI output is off, so nothing is ever sent.
  EXPECT_FALSE(plugin->SendMidiMsg(tolvane::test::NoteOn(60, 100)));
}

TEST(TolvanePluginObject, AfterConstructionTheEngineKeepsItsOwnValues) {
  // Built directly rather than through MakeTolvane, so no parameter pass has run and the engine's
  // own values show.
  auto plugin = std::make_unique<TolvanePlugin>(frame::InstanceInfo{});
  EXPECT_EQ(plugin->mCurrentFactoryPreset.load(), -1);
  EXPECT_EQ(plugin->PendingFactoryPreset(), -1);
  EXPECT_FALSE(plugin->IsEngineReady());
  EXPECT_FALSE(plugin->IsRequestPending());
  for (int i = 0; i < plugin->NParams(); ++i)
    EXPECT_EQ(plugin->GetParam(i)->Value(), plugin->GetParam(i)->GetDefault()) << "parameter " << i;
  // The delay still holds its construction values ("Single", feedback gain 0.3), not the
  // parameters' ("PingPong", 35 %), until the first pass of OnParamChange.
  EXPECT_EQ(plugin->Effects().Delay().Router().mMode, BK::ModeRouter::kSingle);
  EXPECT_DOUBLE_EQ(plugin->Effects().Delay().Router().mChannel1.feedbackGain, 0.3);
}

// Before OnReset every block is silence, exactly nFrames frames of it, whatever came before.
TEST(TolvanePluginObject, BlocksBeforeResetAreSilence) {
  auto plugin = MakeTolvane(48000.0, false);
  plugin->ProcessMidiMsg(tolvane::test::NoteOn(60, 127));
  for (const int frames : {1, 64, 3000}) {
    SCOPED_TRACE(frames);
    // The buffer is 8 frames longer than the block and filled with 7, so any write past nFrames
    // would show.
    StereoOut out(frames + 8);
    std::fill(out.left.begin(), out.left.end(), 7.0);
    std::fill(out.right.begin(), out.right.end(), 7.0);
    // No inputs are passed; the instrument only writes its outputs.
    plugin->ProcessBlock(nullptr, out.Pointers(), frames);
    for (int i = 0; i < frames + 8; ++i) {
      const double expected = i < frames ? 0.0 : 7.0;
      ASSERT_EQ(out.left[static_cast<size_t>(i)], expected) << i;
      ASSERT_EQ(out.right[static_cast<size_t>(i)], expected) << i;
    }
  }
}

TEST(TolvanePluginObject, ModelNameFollowsTheModelAndIsUnknownOutsideTheTable) {
  auto plugin = MakeTolvane(48000.0, false);
  tolvane::test::SetParam(*plugin, kParamModel, 5);
  EXPECT_STREQ(plugin->GetCurrentModelName(), "String + Reverb");
  for (const int model : {12, -1}) {
    // The model index is forced outside the table, above it and below zero, which the parameter
    // itself would not allow.
    plugin->mCurrentModel = model;
    EXPECT_STREQ(plugin->GetCurrentModelName(), "Unknown") << model;
  }
  EXPECT_EQ(plugin->GetAvailableInputSources(), std::vector<std::string>{"Stereo Input"});
  EXPECT_EQ(plugin->GetCurrentInputSourceName(), "Stereo Input");
}

// The factory builds the instrument; calls from two threads both get a complete object.
TEST(TolvanePluginObject, MakePluginBuildsTheInstrumentFromAnyThread) {
  ::setenv("HOME", tolvane::test::TestHome().c_str(), 1);
  std::unique_ptr<frame::AppPlugin> fromThread;
  // Both calls run at the same time, one on the new thread and one here, before the join.
  std::thread other([&fromThread] { fromThread.reset(frame::MakePlugin(frame::InstanceInfo{})); });
  std::unique_ptr<frame::AppPlugin> fromHere(frame::MakePlugin(frame::InstanceInfo{}));
  other.join();
  for (frame::AppPlugin* plugin : {fromHere.get(), fromThread.get()}) {
    // The factory returns the frame's base type; the cast proves the object built is the
    // instrument.
    auto* tolvane = dynamic_cast<TolvanePlugin*>(plugin);
    ASSERT_NE(tolvane, nullptr);
    EXPECT_EQ(tolvane->NParams(), 104);
    EXPECT_STREQ(tolvane->GetParam(kParamModel)->GetName(), "Model");
  }
}

// The preset manager's folders are made under HOME at construction.
TEST(TolvanePluginObject, ConstructionCreatesThePresetFolders) {
  const auto plugin = MakeTolvane(48000.0, false);
  // The root lies under the test HOME, so the folders are made there rather than in the user's own
  // home.
  const std::string root = tolvane::test::TestHome() + "/Library/Application Support/Brackwell/Tolvane/Presets";
  EXPECT_EQ(plugin->mPresetManager.GetRoot(), root);
  EXPECT_TRUE(std::filesystem::is_directory(root + "/Factory"));
  EXPECT_TRUE(std::filesystem::is_directory(root + "/User"));
}

}  // namespace
