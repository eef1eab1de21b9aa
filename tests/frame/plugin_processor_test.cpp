/*
 * Tests the audio processor side: parsing channel I/O strings into configurations and channel and
 * bus counts, and how connections decide which pointer slots take host buffers and which get
 * scratch buffers. They also cover the default block that copies inputs to outputs, bus naming,
 * batch MIDI sending, and stored latency and tail. RecordingProcessor is an instrument built from
 * a channel string. It copies the pointer arrays handed to ProcessBlock and records each MIDI data
 * byte sent, so tests see what ProcessBuffers passes on. The usual call order is SetBlockSize,
 * SetChannelConnections, AttachBuffers, then ProcessBuffers.
 */
#include "frame/plugin_processor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frame {
namespace {

// A processor that remembers the pointer arrays its block operation receives.
class RecordingProcessor : public PluginProcessor {
 public:
  // With failOddMessages set, SendMidiMsg reports failure for each message whose first data byte
  // is odd, after still recording it.
  explicit RecordingProcessor(const char* channelIO, bool failOddMessages = false)
      : PluginProcessor(MakeConfig(channelIO), kAPIApp), mFailOdd(failOddMessages) {}

  void ProcessBlock(double** inputs, double** outputs, int nFrames) override {
    // Only MaxNChannels pointers per side are copied. The base ProcessBlock still runs afterwards,
    // so its default copying happens as usual.
    mInputs.assign(inputs, inputs + MaxNChannels(kInput));
    mOutputs.assign(outputs, outputs + MaxNChannels(kOutput));
    PluginProcessor::ProcessBlock(inputs, outputs, nFrames);
  }

  bool SendMidiMsg(const MidiMsg& msg) override {
    mSent.push_back(msg.mData1);
    return !(mFailOdd && (msg.mData1 & 1));
  }

  static Config MakeConfig(const char* channelIO) {
    Config config;
    config.channelIO = channelIO;
    config.plugKind = kPlugKindInstrument;
    return config;
  }

  std::vector<double*> mInputs;
  std::vector<double*> mOutputs;
  std::vector<int> mSent;
  bool mFailOdd;
};

TEST(PluginProcessor, ParsesChannelIOStrings) {
  struct Case {
    const char* text;
    int configs, inputChannels, outputChannels, inputBuses, outputBuses;
  };
  // Each row gives the configurations found, then the input and output channels and buses
  // reported. A dot splits one side into buses whose counts add, so "2.2" is 4 channels on 2
  // buses. With "1-1 2-2" the reported counts are 2 and 2.
  const Case cases[] = {
      {"2-2", 1, 2, 2, 1, 1},
      {"0-2", 1, 0, 2, 0, 1},
      {"1-1 2-2", 2, 2, 2, 1, 1},
      {"2.2-2", 1, 4, 2, 2, 1},
      {"*-2", 1, 0, 2, 1, 1},  // a wildcard-only side counts -64: the total stays at 0
      {"2-2 *-*", 2, 2, 2, 1, 1},
      {"1--2", 1, 1, 2, 1, 1},  // a run of dashes separates once
      {"  2-2   1-1 ", 2, 2, 2, 1, 1},
      {"x-2", 1, 0, 2, 0, 1},  // a token without a number counts 0
      {"", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<IOConfig> configs;
    int in = -1, out = -1, inBuses = -1, outBuses = -1;
    // The outputs start at -1 so that a count left unwritten would show.
    EXPECT_EQ(PluginProcessor::ParseChannelIOStr(c.text, configs, in, out, inBuses, outBuses), c.configs);
    EXPECT_EQ(static_cast<int>(configs.size()), c.configs);
    EXPECT_EQ(in, c.inputChannels);
    EXPECT_EQ(out, c.outputChannels);
    EXPECT_EQ(inBuses, c.inputBuses);
    EXPECT_EQ(outBuses, c.outputBuses);
  }

  std::vector<IOConfig> configs;
  int in = 0, out = 0, inBuses = 0, outBuses = 0;
  // "2.1" gives two input buses of 2 and 1 channels, and "*" gives one output bus marked
  // kWildcardChannels. Asking for a second output bus returns nullptr.
  PluginProcessor::ParseChannelIOStr("2.1-*", configs, in, out, inBuses, outBuses);
  ASSERT_EQ(configs.size(), 1u);
  ASSERT_EQ(configs[0].NBuses(kInput), 2);
  EXPECT_EQ(configs[0].GetBusInfo(kInput, 0)->mNChans, 2);
  EXPECT_EQ(configs[0].GetBusInfo(kInput, 1)->mNChans, 1);
  EXPECT_EQ(configs[0].GetBusInfo(kInput, 1)->mDirection, kInput);
  ASSERT_EQ(configs[0].NBuses(kOutput), 1);
  EXPECT_EQ(configs[0].GetBusInfo(kOutput, 0)->mNChans, BusInfo::kWildcardChannels);
  EXPECT_EQ(configs[0].GetBusInfo(kOutput, 1), nullptr);
}

TEST(PluginProcessor, StartsWithDisconnectedChannelsAndNullSlots) {
  RecordingProcessor processor("2-2");
  EXPECT_EQ(processor.MaxNChannels(kInput), 2);
  EXPECT_EQ(processor.MaxNChannels(kOutput), 2);
  EXPECT_EQ(processor.NChannelsConnected(kInput), 0);
  EXPECT_EQ(processor.NChannelsConnected(kOutput), 0);
  // Before SetBlockSize the block size is 0. The processor starts at 48 kHz and 120 BPM.
  EXPECT_EQ(processor.GetBlockSize(), 0);
  EXPECT_EQ(processor.GetSampleRate(), 48000.0);
  EXPECT_EQ(processor.GetTempo(), 120.0);
  // With nothing connected and no block size set, every slot the block receives is null.
  processor.ProcessBuffers(0.0, 0);
  EXPECT_EQ(processor.mInputs, std::vector<double*>(2, nullptr));
  EXPECT_EQ(processor.mOutputs, std::vector<double*>(2, nullptr));
}

TEST(PluginProcessor, BlockSizeChangeZeroesTheScratchBuffers) {
  RecordingProcessor processor("2-2");
  processor.SetBlockSize(8);
  processor.SetChannelConnections(kInput, 0, 2, false);
  // A disconnected input gets a scratch buffer. One sample is marked to see whether a later size
  // change clears it.
  processor.ProcessBuffers(0.0, 8);
  double* scratch = processor.mInputs[0];
  ASSERT_NE(scratch, nullptr);
  scratch[3] = 5.0;
  processor.SetBlockSize(8);  // same size: untouched
  processor.ProcessBuffers(0.0, 8);
  EXPECT_EQ(processor.mInputs[0][3], 5.0);

  // A different size leaves both scratch buffers all zero, so the marked 5.0 is gone. Connections
  // are set again after the resize, before the next block.
  processor.SetBlockSize(16);
  processor.SetChannelConnections(kInput, 0, 2, false);
  processor.ProcessBuffers(0.0, 16);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 16; ++i) EXPECT_EQ(processor.mInputs[static_cast<size_t>(c)][i], 0.0) << c << " " << i;
}

TEST(PluginProcessor, ConnectionsDecideWhichSlotsTakeTheHostsPointers) {
  double a[4] = {}, b[4] = {};
  double* data[2] = {a, b};
  struct Case {
    const char* what;
    int connectFirst, connectCount;  // channels connected (the rest disconnected)
    int attachFirst, attachCount;
    int connected;
    // What each slot holds: 0 scratch, 1 a, 2 b.
    int slot0, slot1;
  };
  // Channels are first all disconnected, then connectFirst and connectCount reconnect a range.
  // AttachBuffers hands data's pointers, in order, to the connected channels within the attach
  // range. For example, with only channel 1 connected, channel 1 takes a. A connect range past the
  // two channels is clamped, and one starting below 0 connects nothing.
  const Case cases[] = {
      {"none connected: no pointer taken", 0, 0, 0, 2, 0, 0, 0},
      {"both connected", 0, 2, 0, 2, 2, 1, 2},
      {"range clamped to the channels", 1, 5, 0, 2, 1, 0, 1},
      {"first disconnected: the second takes the first pointer", 1, 1, 0, 2, 1, 0, 1},
      {"attach range starting at 1", 0, 2, 1, 1, 2, 0, 1},
      {"negative range does nothing", -3, 2, 0, 2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingProcessor processor("2-2");
    processor.SetBlockSize(4);
    processor.SetChannelConnections(kOutput, 0, 2, false);
    processor.SetChannelConnections(kOutput, c.connectFirst, c.connectCount, true);
    EXPECT_EQ(processor.NChannelsConnected(kOutput), c.connected);
    // data is passed whole each time; attachFirst and attachCount choose which channels may take
    // its pointers.
    processor.AttachBuffers(kOutput, c.attachFirst, c.attachCount, data, 4);
    processor.ProcessBuffers(0.0, 4);
    const int expected[2] = {c.slot0, c.slot1};
    for (int ch = 0; ch < 2; ++ch) {
      double* slot = processor.mOutputs[static_cast<size_t>(ch)];
      if (expected[ch] == 0) {
        // Either the scratch buffer (disconnected) or, for a connected channel that took no
        // pointer, whatever it held before: neither is a host buffer.
        EXPECT_NE(slot, a) << ch;
        EXPECT_NE(slot, b) << ch;
      } else {
        EXPECT_EQ(slot, data[expected[ch] - 1]) << ch;
      }
    }
  }
}

TEST(PluginProcessor, DefaultBlockCopiesInputsAndSilencesTheRest) {
  // With one input and two outputs, the base block copies the input into the first output and
  // writes zeros over the 9s of the second.
  RecordingProcessor processor("1-2");
  processor.SetBlockSize(4);
  processor.SetChannelConnections(kInput, 0, 1, true);
  processor.SetChannelConnections(kOutput, 0, 2, true);
  double in[4] = {1, 2, 3, 4};
  double outL[4] = {9, 9, 9, 9}, outR[4] = {9, 9, 9, 9};
  double* inputs[1] = {in};
  double* outputs[2] = {outL, outR};
  processor.AttachBuffers(kInput, 0, 1, inputs, 4);
  processor.AttachBuffers(kOutput, 0, 2, outputs, 4);
  processor.ProcessBuffers(0.0, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(outL[i], in[i]);
    EXPECT_EQ(outR[i], 0.0);
  }
}

TEST(PluginProcessor, BusNames) {
  struct Case {
    ERoute route;
    int busIdx, nBuses;
    const char* name;
  };
  // A single bus is named after its direction, and a pair of input buses is Main and Aux.
  // Otherwise the name is the direction plus the bus index, so index 2 of 3 is "Input 2".
  const Case cases[] = {
      {kInput, 0, 1, "Input"},   {kInput, 0, 2, "Main"},    {kInput, 1, 2, "Aux"},
      {kInput, 2, 3, "Input 2"}, {kOutput, 0, 1, "Output"}, {kOutput, 3, 4, "Output 3"},
  };
  RecordingProcessor processor("2-2");
  for (const Case& c : cases) {
    std::string name;
    processor.GetBusName(c.route, c.busIdx, c.nBuses, name);
    EXPECT_EQ(name, c.name);
  }
}

TEST(PluginProcessor, SendMidiMsgsSendsAllAndReportsAnyFailure) {
  RecordingProcessor processor("2-2", true);
  TypedBuf<MidiMsg> none;
  // An empty batch sends nothing and counts as success.
  EXPECT_TRUE(processor.SendMidiMsgs(none));
  EXPECT_TRUE(processor.mSent.empty());

  TypedBuf<MidiMsg> msgs(4);
  for (int i = 0; i < 4; ++i) msgs[static_cast<size_t>(i)].mData1 = static_cast<uint8_t>(i);
  // Every message is still sent after the first failure; the result is false when any one failed.
  EXPECT_FALSE(processor.SendMidiMsgs(msgs));  // 1 and 3 fail
  EXPECT_EQ(processor.mSent, (std::vector<int>{0, 1, 2, 3}));

  TypedBuf<MidiMsg> even(1);
  EXPECT_TRUE(processor.SendMidiMsgs(even));
}

TEST(PluginProcessor, LatencyAndTailAreStored) {
  RecordingProcessor processor("2-2");
  processor.SetLatency(32);
  processor.SetTailSize(4800);
  EXPECT_EQ(processor.GetLatency(), 32);
  EXPECT_EQ(processor.GetTailSize(), 4800);
}

}  // namespace
}  // namespace frame
