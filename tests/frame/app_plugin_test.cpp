/*
 * Tests the plug-in frame through a TestPlugin that records each call it receives as a line in
 * mLog. Each test clears mLog before driving AppProcess or Tick and then compares it with the
 * lines it expects. Together the tests cover the channel and MIDI setup at construction, where a
 * block's inputs come from, the order in which device and editor messages are handled and echoed,
 * the queue capacities and what happens beyond them, when MIDI output goes to the host, and that
 * MakePlugin keeps the host pointer.
 */
#include "frame/app_plugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/app_host_link.h"
#include "frame/make_plugin.h"
#include "tests/frame/test_plugin.h"

namespace frame {
namespace {

using test::MakeTestConfig;
using test::TestPlugin;

// One block's worth of host buffers.
struct HostBuffers {
  double in[2][AppPlugin::kBlockFrames] = {};
  double out[2][AppPlugin::kBlockFrames] = {};
  // These pointer arrays point into this object's own buffers, so a copied HostBuffers would still
  // point at the original's storage.
  double* inputs[2] = {in[0], in[1]};
  double* outputs[2] = {out[0], out[1]};

  // Channel 0 reads 0.5 and channel 1 reads 1.5, so a host input cannot be confused with the
  // zeroed scratch an instrument reads.
  HostBuffers() {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < AppPlugin::kBlockFrames; ++i) in[c][i] = 0.5 + c;
  }
};

std::vector<std::string> Filter(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> kept;
  // rfind(prefix, 0) only matches at position 0, so this is a starts-with test that keeps the
  // log's order.
  for (const std::string& line : log)
    if (line.rfind(prefix, 0) == 0) kept.push_back(line);
  return kept;
}

TEST(AppPlugin, ConstructionConnectsEverythingAtBlockSize512) {
  TestPlugin plugin({}, MakeTestConfig(4));
  EXPECT_EQ(plugin.GetBlockSize(), 512);
  EXPECT_EQ(plugin.NChannelsConnected(kInput), 2);
  EXPECT_EQ(plugin.NChannelsConnected(kOutput), 2);
  EXPECT_TRUE(plugin.IsInstrument());
  EXPECT_TRUE(plugin.DoesMidiIn());
  EXPECT_FALSE(plugin.DoesMidiOut());
}

// An instrument reports no connected inputs, yet mBlockInputs still holds non-null pointers to
// zero-filled scratch. An effect passes the host's input pointers straight through.
TEST(AppPlugin, InstrumentInputsReadZeroScratchWhileEffectsReadTheHost) {
  struct Case {
    const char* what;
    int kind;
    bool inputsConnected;
  };
  const Case cases[] = {{"instrument", kPlugKindInstrument, false}, {"effect", kPlugKindEffect, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPlugin plugin({}, MakeTestConfig(4, c.kind));
    plugin.SetBlockSize(AppPlugin::kBlockFrames);
    HostBuffers host;
    plugin.AppProcess(host.inputs, host.outputs, AppPlugin::kBlockFrames);
    EXPECT_EQ(plugin.NChannelsConnected(kInput), c.inputsConnected ? 2 : 0);
    EXPECT_EQ(plugin.mBlockFrames, AppPlugin::kBlockFrames);
    ASSERT_EQ(plugin.mBlockInputs.size(), 2u);
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_EQ(plugin.mBlockOutputs[static_cast<size_t>(ch)], host.outputs[ch]);
      const double* input = plugin.mBlockInputs[static_cast<size_t>(ch)];
      if (c.inputsConnected) {
        EXPECT_EQ(input, host.inputs[ch]);
      } else {
        ASSERT_NE(input, nullptr);
        EXPECT_NE(input, host.inputs[ch]);
        for (int i = 0; i < AppPlugin::kBlockFrames; ++i) ASSERT_EQ(input[i], 0.0) << i;
      }
      // The default block copies the (possibly silent) inputs into the host's outputs.
      EXPECT_EQ(host.out[ch][10], c.inputsConnected ? 0.5 + ch : 0.0);
    }
  }
}

TEST(AppPlugin, DeviceMidiComesBeforeEditorMidiAndOnlyDeviceMidiIsEchoed) {
  TestPlugin plugin({}, MakeTestConfig(0));
  plugin.SetBlockSize(AppPlugin::kBlockFrames);
  // The editor's note is queued first, yet the device's note is handled first.
  plugin.SendMidiMsgFromUI(MidiMsg{0, 0x90, 48, 127});
  ASSERT_TRUE(plugin.mDeviceMidiQueue.Push(MidiMsg{0, 0x90, 60, 100}));
  const uint8_t bytes[5] = {0xF0, 0x7E, 0x01, 0x02, 0xF7};
  SysExData sysex;
  ASSERT_TRUE(sysex.Set(0, 5, bytes));
  ASSERT_TRUE(plugin.mDeviceSysExQueue.Push(sysex));

  HostBuffers host;
  plugin.mLog.clear();
  // Expected order: device note (0x3c = 60, velocity 0x64 = 100), then device sysex, then the
  // editor's note (0x30 = 48, 0x7f = 127), and only then the block itself.
  plugin.AppProcess(host.inputs, host.outputs, AppPlugin::kBlockFrames);
  const std::vector<std::string> expected = {
      "process midi 90 3c 64",
      "process sysex 5 240 126 1 2",
      "process midi 90 30 7f",
      "block 64",
  };
  EXPECT_EQ(plugin.mLog, expected);

  // The echo reaches the editor on the next idle tick: the device note and the sysex only.
  plugin.mLog.clear();
  plugin.Tick();
  EXPECT_EQ(plugin.mLog, (std::vector<std::string>{"toUI midi 90 3c 64", "toUI sysex 5 240 126 1 2", "idle"}));
}

TEST(AppPlugin, MessagesBeyondTheQueuesAreDropped) {
  TestPlugin plugin({}, MakeTestConfig(0));
  plugin.SetBlockSize(AppPlugin::kBlockFrames);
  int deviceAccepted = 0;
  int editorAccepted = 0;
  int sysexAccepted = 0;
  // Forty pushes into each MIDI queue: the first 32 are accepted and the remaining 8 are refused.
  for (int i = 0; i < 40; ++i) {
    deviceAccepted += plugin.mDeviceMidiQueue.Push(MidiMsg{0, 0x90, static_cast<uint8_t>(i), 1}) ? 1 : 0;
    editorAccepted += plugin.DeferMidiMsg(MidiMsg{0, 0x80, static_cast<uint8_t>(i), 0}) ? 1 : 0;
  }
  // Six sysex pushes against a capacity of 4. The null data pointer is passed to Set along with a
  // size of 4.
  for (int i = 0; i < 6; ++i) {
    SysExData sysex;
    sysex.Set(0, 4, nullptr);
    sysexAccepted += plugin.mDeviceSysExQueue.Push(sysex) ? 1 : 0;
  }
  EXPECT_EQ(deviceAccepted, 32);
  EXPECT_EQ(editorAccepted, 32);
  EXPECT_EQ(sysexAccepted, 4);

  HostBuffers host;
  plugin.mLog.clear();
  plugin.AppProcess(host.inputs, host.outputs, AppPlugin::kBlockFrames);
  // Device notes come first, 0 through 31 (0x1f), then the 32 editor note-offs. Only the 32 device
  // notes reach mProcessorMidiQueue, since editor MIDI is not echoed.
  const std::vector<std::string> processed = Filter(plugin.mLog, "process midi");
  ASSERT_EQ(processed.size(), 64u);
  EXPECT_EQ(processed[0], "process midi 90 00 01");
  EXPECT_EQ(processed[31], "process midi 90 1f 01");
  EXPECT_EQ(processed[32], "process midi 80 00 00");
  EXPECT_EQ(processed[63], "process midi 80 1f 00");
  EXPECT_EQ(Filter(plugin.mLog, "process sysex").size(), 4u);
  EXPECT_EQ(plugin.mProcessorMidiQueue.ElementsAvailable(), 32u);

  // A second block while the editor has not drained the echo queue: handled, echo dropped.
  ASSERT_TRUE(plugin.mDeviceMidiQueue.Push(MidiMsg{0, 0x90, 100, 1}));
  plugin.mLog.clear();
  plugin.AppProcess(host.inputs, host.outputs, AppPlugin::kBlockFrames);
  EXPECT_EQ(plugin.mLog, (std::vector<std::string>{"process midi 90 64 01", "block 64"}));
  EXPECT_EQ(plugin.mProcessorMidiQueue.ElementsAvailable(), 32u);
}

namespace sent {
int gCalls = 0;
int gLastSize = 0;
// A host MIDI output client that counts its calls and remembers the last size. It returns true, so
// each send reports success.
bool Record(AppHost*, const uint8_t*, int size) {
  ++gCalls;
  gLastSize = size;
  return true;
}
}  // namespace sent

TEST(AppPlugin, MidiOutputNeedsTheConfigurationAndAnOutputClient) {
  struct Case {
    const char* what;
    bool midiOut;
    bool client;
    bool sent;
  };
  const Case cases[] = {
      {"output off, client present", false, true, false},
      {"output on, no client", true, false, false},
      {"output on, client present", true, true, true},
  };
  const uint8_t bytes[3] = {0xF0, 0x01, 0xF7};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sent::gCalls = 0;
    SetHostMidiOutput(c.client ? &sent::Record : nullptr);
    TestPlugin plugin({}, MakeTestConfig(0, kPlugKindInstrument, c.midiOut));
    EXPECT_EQ(plugin.SendMidiMsg(MidiMsg{0, 0x90, 60, 100}), c.sent);
    EXPECT_EQ(plugin.SendSysEx(SysEx{0, 3, bytes}), c.sent);
    EXPECT_EQ(plugin.SendSysexMsgFromUI(SysEx{0, 3, bytes}), c.sent);
    EXPECT_FALSE(plugin.SendSysEx(SysEx{0, 0, bytes}));  // an empty message sends nothing
    // Three calls when output is possible, one each from SendMidiMsg, SendSysEx and
    // SendSysexMsgFromUI. The empty SysEx adds no call.
    EXPECT_EQ(sent::gCalls, c.sent ? 3 : 0);
    if (c.sent) {
      EXPECT_EQ(sent::gLastSize, 3);
    }
    // Editor system exclusive never passes through the editor-to-processor queue.
    EXPECT_EQ(plugin.mEditorSysExQueue.ElementsAvailable(), 0u);
  }
  // The client is cleared so that later tests start without a host MIDI output.
  SetHostMidiOutput(nullptr);
}

TEST(AppPlugin, MakePluginCarriesTheHost) {
  // This pointer is only compared with what GetAppHost returns.
  AppHost* const host = reinterpret_cast<AppHost*>(0x1234);
  std::unique_ptr<AppPlugin> plugin(MakePlugin(InstanceInfo{host}));
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->GetAppHost(), host);
}

}  // namespace
}  // namespace frame
