#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "frame/app_plugin.h"
#include "tests/frame/test_plugin.h"

namespace frame {
namespace {

// A plug-in used from three threads at once: MIDI input, audio and main. Each record is written
// by one thread only and read by the test after the threads have joined.
class ThreadedPlugin : public AppPlugin {
 public:
  ThreadedPlugin() : AppPlugin({}, test::MakeTestConfig(1)) {
    GetParam(0)->InitDouble("Level", 0.0, 0.0, 1.0, 0.001);
    SetBlockSize(kBlockFrames);
  }

  // Audio thread. The sequence number travels in the sample offset; the status tells the source.
  void ProcessMidiMsg(const MidiMsg& msg) override {
    (msg.mStatus == 0x90 ? mDeviceSeen : mEditorSeen).push_back(msg.mOffset);
  }

  void ProcessBlock(double**, double** outputs, int nFrames) override {
    const double level = GetParam(0)->Value();  // written by the main thread meanwhile
    for (int i = 0; i < nFrames; ++i) outputs[0][i] = outputs[1][i] = level;
    mLevelsInRange = mLevelsInRange && level >= 0.0 && level <= 1.0;
  }

  // Main thread.
  void Tick() { OnTimer(*mIdleTimer); }
  void SendMidiMsgFromDelegate(const MidiMsg& msg) override { mEchoes.push_back(msg.mOffset); }

  std::vector<int> mDeviceSeen, mEditorSeen;  // audio thread
  bool mLevelsInRange = true;                 // audio thread
  std::vector<int> mEchoes;                   // main thread
};

bool IsStrictlyIncreasing(const std::vector<int>& values) {
  for (size_t i = 1; i < values.size(); ++i)
    if (values[i] <= values[i - 1]) return false;
  return true;
}

TEST(AppPluginCrossThread, MidiFromDeviceAndEditorArrivesOnceAndInOrder) {
  constexpr int kDeviceCount = 3000;
  constexpr int kEditorCount = 1000;
  ThreadedPlugin plugin;
  std::atomic<bool> producersDone{false};

  std::thread midi([&plugin] {
    for (int i = 0; i < kDeviceCount; ++i) {
      while (!plugin.mDeviceMidiQueue.Push(MidiMsg{i, 0x90, 60, 100})) std::this_thread::yield();
    }
  });

  std::thread audio([&plugin, &producersDone] {
    double left[AppPlugin::kBlockFrames];
    double right[AppPlugin::kBlockFrames];
    double* outputs[2] = {left, right};
    while (true) {
      const bool lastRound = producersDone.load(std::memory_order_acquire);
      plugin.AppProcess(nullptr, outputs, AppPlugin::kBlockFrames);
      if (lastRound) break;  // one more block after the producers finished drains what they left
      std::this_thread::yield();
    }
  });

  // Main thread: editor notes, parameter changes and idle ticks.
  for (int i = 0; i < kEditorCount; ++i) {
    while (!plugin.DeferMidiMsg(MidiMsg{i, 0x80, 60, 0})) {
      plugin.Tick();
      std::this_thread::yield();
    }
    plugin.SetParameterValue(0, (i % 100) / 99.0);
    if (i % 8 == 0) plugin.Tick();
  }
  midi.join();
  producersDone.store(true, std::memory_order_release);
  audio.join();
  plugin.Tick();

  ASSERT_EQ(plugin.mDeviceSeen.size(), static_cast<size_t>(kDeviceCount));
  ASSERT_EQ(plugin.mEditorSeen.size(), static_cast<size_t>(kEditorCount));
  EXPECT_TRUE(IsStrictlyIncreasing(plugin.mDeviceSeen));
  EXPECT_TRUE(IsStrictlyIncreasing(plugin.mEditorSeen));
  EXPECT_TRUE(plugin.mLevelsInRange);
  // Echoes may be dropped while the main thread is busy, but never duplicated or reordered.
  EXPECT_GT(plugin.mEchoes.size(), 0u);
  EXPECT_LE(plugin.mEchoes.size(), static_cast<size_t>(kDeviceCount));
  EXPECT_TRUE(IsStrictlyIncreasing(plugin.mEchoes));
}

}  // namespace
}  // namespace frame
