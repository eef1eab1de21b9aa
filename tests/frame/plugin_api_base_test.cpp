/*
 * Tests PluginAPIBase through TestPlugin, whose mLog lists the calls it receives, in order, so
 * that sequences can be compared. The tests cover telling the host apart by its name, parameter
 * changes from the host and the editor, and the idle tick that drains the queues the processor
 * fills. They also cover deferring editor SysEx into a small fixed queue, and a few default
 * answers.
 */
#include "frame/plugin_api_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/frame/test_plugin.h"

namespace frame {
namespace {

using test::MakeTestConfig;
using test::TestPlugin;

TEST(PluginAPIBase, HostIdComesFromTheFirstKnownNameItContains) {
  struct Case {
    const char* name;
    int id;
  };
  // Case is ignored, since "standalone" and "Standalone" both give 24. Known names are tried in a
  // fixed order and the first one found wins, so "live" beats "logic", and "wavelab elements" is
  // tried before plain "wavelab".
  const Case cases[] = {
      {"standalone", 24},
      {"Standalone", 24},
      {"REAPER", 1},
      {"Ableton Live with Logic", 9},  // "live" comes before "logic"
      {"WaveLab Elements 11", 32},     // before plain "wavelab"
      {"WaveLab Pro", 31},
      {"Bitwig Studio", 34},
      {"my own host", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlugin plugin({}, MakeTestConfig(0));
    // The version is passed in and read back unchanged, alongside the name.
    plugin.SetHost(c.name, 65544);
    EXPECT_EQ(plugin.GetHost(), c.id);
    EXPECT_EQ(plugin.GetHostName(), c.name);
    EXPECT_EQ(plugin.GetHostVersion(), 65544);
  }

  // Only the first 255 characters are examined.
  TestPlugin plugin({}, MakeTestConfig(0));
  // The host name starts only after 255 spaces, outside the part that is examined, so no host is
  // found.
  plugin.SetHost((std::string(255, ' ') + "reaper").c_str(), 1);
  EXPECT_EQ(plugin.GetHost(), 0);
}

TEST(PluginAPIBase, ParameterValuesFromTheEditor) {
  TestPlugin plugin({}, MakeTestConfig(2));
  plugin.GetParam(0)->InitEnum("Model", 0, 12);
  plugin.GetParam(1)->InitDouble("Level", 0.8, 0, 1, 0.001);

  // Editor values are normalised: 0.5 of the range 0 to 11 is 5.5, which rounds to 6.
  plugin.SetParameterValue(0, 0.5);
  EXPECT_EQ(plugin.GetParam(0)->Value(), 6.0);  // 5.5 rounded away from zero
  EXPECT_EQ(plugin.mLog, (std::vector<std::string>{"change 0 src3 off-1"}));

  plugin.mLog.clear();
  // A value from the UI logs the ordinary change first and then a separate UI-side change.
  plugin.SendParameterValueFromUI(1, 0.25);
  EXPECT_EQ(plugin.GetParam(1)->Value(), 0.25);
  EXPECT_EQ(plugin.mLog, (std::vector<std::string>{"change 1 src3 off-1", "changeUI 1 src3"}));

  // Positions that are not finite and unknown indices are ignored.
  plugin.mLog.clear();
  // A NaN position, an index past the two parameters and a negative index are each dropped before
  // any callback, so the log stays empty.
  plugin.SendParameterValueFromUI(1, std::nan(""));
  plugin.SendParameterValueFromUI(2, 0.5);
  plugin.SetParameterValue(-1, 0.5);
  EXPECT_EQ(plugin.GetParam(1)->Value(), 0.25);
  EXPECT_TRUE(plugin.mLog.empty());
}

TEST(PluginAPIBase, IdleTickDrainsParametersThenMidiThenSysExThenIdles) {
  TestPlugin plugin({}, MakeTestConfig(2));
  // Filled in the opposite order to the drain.
  SysExData sysex;
  const uint8_t bytes[4] = {0xF0, 1, 2, 0xF7};
  ASSERT_TRUE(sysex.Set(0, 4, bytes));
  ASSERT_TRUE(plugin.mProcessorSysExQueue.Push(sysex));
  ASSERT_TRUE(plugin.mProcessorMidiQueue.Push(MidiMsg{0, 0x90, 60, 100}));
  ASSERT_TRUE(plugin.mProcessorMidiQueue.Push(MidiMsg{0, 0x80, 60, 0}));
  ASSERT_TRUE(plugin.mProcessorParamQueue.Push(ParamTuple{1, 0.5}));
  ASSERT_TRUE(plugin.mProcessorParamQueue.Push(ParamTuple{0, 1.0}));

  plugin.mLog.clear();
  // One tick drains every queued parameter in push order, then the MIDI messages, then the SysEx,
  // and idles last. Each parameter gives a message to the UI followed by a change callback.
  plugin.Tick();
  const std::vector<std::string> expected = {
      "toUI param 1 0.5 plain", "changeUI 1 src4",    "toUI param 0 1 plain",     "changeUI 0 src4",
      "toUI midi 90 3c 64",     "toUI midi 80 3c 00", "toUI sysex 4 240 1 2 247", "idle",
  };
  EXPECT_EQ(plugin.mLog, expected);
  EXPECT_EQ(plugin.mProcessorParamQueue.ElementsAvailable(), 0u);

  // An empty tick only idles.
  plugin.mLog.clear();
  // With all queues empty, only the idle callback runs.
  plugin.Tick();
  EXPECT_EQ(plugin.mLog, (std::vector<std::string>{"idle"}));
}

TEST(PluginAPIBase, EditorSysExIsDeferredOnlyWithinTheRecordSize) {
  struct Case {
    int size;
    bool withData;
    bool deferred;
  };
  // Sizes from 0 through 512 are deferred, while a negative size or one above 512 is refused. A
  // record with no source data is filled with zeros.
  const Case cases[] = {{-1, true, false}, {0, true, true},    {3, true, true},
                        {512, true, true}, {513, true, false}, {8, false, true}};
  std::vector<uint8_t> bytes(600);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TestPlugin plugin({}, MakeTestConfig(0));
    const SysEx msg{5, c.size, c.withData ? bytes.data() : nullptr};
    EXPECT_EQ(plugin.DeferSysexMsg(msg), c.deferred);
    SysExData record;
    ASSERT_EQ(plugin.mEditorSysExQueue.Pop(record), c.deferred);
    if (!c.deferred) continue;
    EXPECT_EQ(record.mOffset, 5);
    EXPECT_EQ(record.mSize, c.size);
    for (int i = 0; i < c.size; ++i) ASSERT_EQ(record.mData[i], c.withData ? bytes[static_cast<size_t>(i)] : 0) << i;
  }

  TestPlugin plugin({}, MakeTestConfig(0));
  const uint8_t one = 1;
  // Nothing pops the queue, so only four records fit and the fifth push fails.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(plugin.DeferSysexMsg(SysEx{0, 1, &one}));
  EXPECT_FALSE(plugin.DeferSysexMsg(SysEx{0, 1, &one}));  // 4 usable slots
}

TEST(PluginAPIBase, EditorResizeWithoutPlatformResizeIsAccepted) {
  TestPlugin plugin({}, MakeTestConfig(0));
  // The request is accepted, but the stored editor size stays at the 900 by 640 the plugin started
  // with.
  EXPECT_TRUE(plugin.EditorResizeFromUI(1000, 700, false));
  EXPECT_EQ(plugin.GetEditorWidth(), 900);
  EXPECT_EQ(plugin.GetEditorHeight(), 640);
}

TEST(PluginAPIBase, SmallDefaults) {
  TestPlugin plugin({}, MakeTestConfig(0));
  char text[8] = "x";
  // By default there is no note name and the buffer is cleared, the track colour is all zero,
  // there is no AAX view, and neither the about box nor the help request is handled.
  EXPECT_FALSE(plugin.GetMidiNoteText(60, text));
  EXPECT_STREQ(text, "");
  int r = 1, g = 2, b = 3;
  plugin.GetTrackColor(r, g, b);
  EXPECT_EQ(r + g + b, 0);
  EXPECT_EQ(plugin.GetAAXViewInterface(), nullptr);
  EXPECT_FALSE(plugin.OnHostRequestingAboutBox());
  EXPECT_FALSE(plugin.OnHostRequestingProductHelp());
}

}  // namespace
}  // namespace frame
