// Preset changes and gestures from the main thread while the audio thread renders. Run under
// ThreadSanitizer by CI (the test names hold "CrossThread").

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/voice/tolvane_voice.h"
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
  EXPECT_GT(plugin->PresetFadeGain(), 0.999);  // not left silent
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
  EXPECT_EQ(plugin->PresetFadeGain(), 1.0);
}

// Knobs of modulated destinations moved on the main thread, again and again, while notes play:
// after every block the voice holds each destination's value plus its modulation, never the plain
// value that a gesture in the middle of the block would have written.
TEST(TolvanePluginCrossThread, GesturesNeverRemoveTheModulation) {
  struct Target {
    int param;
    int sum;  // index in kModTargetParams
    double value;
  };
  const Target targets[] = {{kParamStructure, 0, 0.3},
                            {kParamBrightness, 1, 0.4},
                            {kParamPosition, 3, 0.2},
                            {kParamFM, 5, 0.25},
                            {kParamFrequency, 4, 1.0}};
  auto plugin = tolvane::test::MakeTolvane();
  for (int slot = 0; slot < 5; ++slot) {
    tolvane::test::SetParam(*plugin, ModSlotParam(slot, kModSource), BK::BKModMatrix::kVelocity);
    tolvane::test::SetParam(*plugin, ModSlotParam(slot, kModDest), targets[slot].param);
    tolvane::test::SetParam(*plugin, ModSlotParam(slot, kModAmount), 0.5);
  }
  for (const Target& t : targets) tolvane::test::SetParam(*plugin, t.param, t.value);

  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::atomic<long> unmodulated{0};
  std::thread audio([&] {
    tolvane::test::StereoOut out(64);
    plugin->ProcessMidiMsg(tolvane::test::NoteOn(60, 127));
    while (!stop.load()) {
      plugin->ProcessBlock(nullptr, out.Pointers(), 64);
      const Tolvane::TolvaneVoice& voice = plugin->Voice();
      const reso::Patch patch = voice.target_patch();
      const float sum = plugin->mModDisplayValues[0].load();
      const float frequency_offset = voice.performance_state().note - voice.note();
      // A plain value here means a gesture overwrote the modulated one.
      if (sum == 0.0f || patch.structure != 0.3f + sum || patch.brightness != 0.4f + sum ||
          patch.position != 0.2f + sum || voice.fm() != 0.25f + sum ||
          std::fabs(frequency_offset - 12.0f * (1.0f + sum)) > 1e-3f)
        unmodulated.fetch_add(1);
      blocks.fetch_add(1);
    }
  });
  while (blocks.load() < 10) std::this_thread::yield();
  const long first = blocks.load();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (blocks.load() < first + 2000 && std::chrono::steady_clock::now() < deadline) {
    for (const Target& t : targets)
      plugin->SendParameterValueFromUI(t.param, plugin->GetParam(t.param)->GetNormalized());
  }
  stop.store(true);
  audio.join();

  EXPECT_GE(blocks.load(), first + 2000);
  EXPECT_EQ(unmodulated.load(), 0) << "of " << blocks.load() << " blocks";
}

}  // namespace
