// Preset changes from the main thread while the audio thread renders. Run under ThreadSanitizer
// by CI (the test names hold "CrossThread").

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "frame/param.h"
#include "plugin/factory_presets.h"
#include "plugin/tolvane_plugin.h"
#include "tests/plugin/tolvane_plugin_test_support.h"

namespace {

using namespace std::chrono_literals;

// The audio side of a running stream: blocks of 64 frames with notes, as fast as it can.
class AudioThread {
 public:
  explicit AudioThread(TolvanePlugin& plugin) : mPlugin(plugin), mThread([this] { Run(); }) {}
  ~AudioThread() { Stop(); }

  void Stop() {
    mStop.store(true);
    if (mThread.joinable()) mThread.join();
  }
  bool AllFinite() const { return mAllFinite.load(); }
  long Blocks() const { return mBlocks.load(); }

 private:
  void Run() {
    tolvane::test::StereoOut out(64);
    double** outputs = out.Pointers();
    for (long block = 0; !mStop.load(); ++block) {
      if (block % 40 == 0) mPlugin.ProcessMidiMsg(tolvane::test::NoteOn(48 + static_cast<int>(block / 40 % 24), 100));
      if (block % 40 == 20) mPlugin.ProcessMidiMsg(tolvane::test::NoteOff(48 + static_cast<int>(block / 40 % 24)));
      mPlugin.ProcessBlock(nullptr, outputs, 64);
      for (int i = 0; i < 64; ++i) {
        if (!std::isfinite(out.left[static_cast<size_t>(i)]) || !std::isfinite(out.right[static_cast<size_t>(i)]))
          mAllFinite.store(false);
      }
      mBlocks.store(block + 1);
    }
  }

  TolvanePlugin& mPlugin;
  std::atomic<bool> mStop{false};
  std::atomic<bool> mAllFinite{true};
  std::atomic<long> mBlocks{0};
  std::thread mThread;
};

// The values a request leaves in the parameters.
std::vector<double> ValuesOf(const TolvanePlugin& plugin, const std::vector<double>& requested) {
  std::vector<double> values;
  for (int i = 0; i < 104; ++i) values.push_back(plugin.GetParam(i)->Constrain(requested[static_cast<size_t>(i)]));
  return values;
}

std::vector<double> CurrentValues(const TolvanePlugin& plugin) {
  std::vector<double> values;
  for (int i = 0; i < 104; ++i) values.push_back(plugin.GetParam(i)->Value());
  return values;
}

std::vector<double> PresetValues(int preset) {
  return std::vector<double>(std::begin(kTolvaneFactoryPresets[preset].values),
                             std::end(kTolvaneFactoryPresets[preset].values));
}

// Fires requests of both kinds, gestures and idle ticks at the running plug-in; returns the
// values of the last request.
std::vector<double> FireRequests(TolvanePlugin& plugin, int count) {
  std::vector<double> fileValues[2] = {PresetValues(5), PresetValues(11)};
  fileValues[0][kParamDelayTimeL] = 123.0;
  fileValues[1][kParamReverbMix] = 77.0;
  const std::string files[2] = {tolvane::test::WritePresetFile("cross-a.tlvp", fileValues[0]),
                                tolvane::test::WritePresetFile("cross-b.tlvp", fileValues[1])};
  std::vector<double> last;
  for (int r = 0; r < count; ++r) {
    plugin.SendParameterValueFromUI(kParamStructure, (r % 10) / 10.0);
    if (r % 3 == 0) {
      EXPECT_TRUE(plugin.LoadProjectFromFile(files[r % 2].c_str()));
      last = fileValues[r % 2];
    } else {
      plugin.ApplyFactoryPreset(r % kNumFactoryPresets);
      last = PresetValues(r % kNumFactoryPresets);
    }
    plugin.OnIdle();
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (r % 7)));
  }
  return ValuesOf(plugin, last);
}

TEST(TolvanePluginCrossThread, EveryRequestEndsAppliedWhileAudioRuns) {
  auto plugin = tolvane::test::MakeTolvane();
  AudioThread audio(*plugin);
  while (audio.Blocks() == 0) std::this_thread::yield();

  const std::vector<double> expected = FireRequests(*plugin, 90);
  // The audio thread applies the last request within a few fades.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (plugin->IsRequestPending() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(plugin->IsRequestPending());
  const long blocksAfterLast = audio.Blocks();
  while (audio.Blocks() < blocksAfterLast + 200 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  audio.Stop();

  EXPECT_TRUE(audio.AllFinite());
  EXPECT_EQ(CurrentValues(*plugin), expected);
  EXPECT_GT(plugin->mPresetFadeGain, 0.999);  // not left silent
  plugin->OnIdle();
  EXPECT_FALSE(plugin->mParamsChangedForUI.load());
}

TEST(TolvanePluginCrossThread, RequestsSurviveTheStreamStopping) {
  auto plugin = tolvane::test::MakeTolvane();
  AudioThread audio(*plugin);
  while (audio.Blocks() == 0) std::this_thread::yield();

  const std::vector<double> expected = FireRequests(*plugin, 30);
  audio.Stop();  // possibly in the middle of a fade
  plugin->OnActivate(false);

  EXPECT_TRUE(audio.AllFinite());
  EXPECT_FALSE(plugin->IsRequestPending());
  EXPECT_EQ(CurrentValues(*plugin), expected);
  // The next stream starts at full gain.
  plugin->OnReset();
  tolvane::test::Render(*plugin, 64);
  EXPECT_EQ(plugin->mPresetFadeGain, 1.0);
}

}  // namespace
