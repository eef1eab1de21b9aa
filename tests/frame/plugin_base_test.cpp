/*
 * Tests the plug-in base through TestPlugin. They cover identity values taken from the
 * configuration, state written to a byte chunk and read back, and the checks made while reading
 * it. Each test builds a fresh TestPlugin and, where values matter, gives it three parameters
 * through InitParams. It then checks parameter values and the handler log that TestPlugin keeps. A
 * read is expected to snap and clamp each value into range, to stop at a short chunk, and to
 * reject a chunk holding any non-finite value before changing anything.
 */
#include "frame/plugin_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/frame/test_plugin.h"

namespace frame {
namespace {

using test::MakeTestConfig;
using test::TestPlugin;

// Three parameters of different kinds.
void InitParams(TestPlugin& plugin) {
  // Level spans 0 to 1, Model is an enumeration of 12 values starting at 0, and Time spans 1 to
  // 2000 ms. Their defaults 0.8, 0 and 375 are what a failed or partial read leaves in place.
  plugin.GetParam(0)->InitDouble("Level", 0.8, 0, 1, 0.001);
  plugin.GetParam(1)->InitEnum("Model", 0, 12);
  plugin.GetParam(2)->InitDouble("Time", 375, 1, 2000, 1, "ms");
}

TEST(PluginBase, IdentityComesFromTheConfiguration) {
  Config config = MakeTestConfig(3);
  config.minWidth = 4096;  // limits given the wrong way round are swapped
  config.maxWidth = 600;
  // The 200-character name is expected back cut to 128 characters. The configuration receives only
  // the c_str() pointer, so longName must stay alive while the plug-in is built.
  const std::string longName(200, 'n');
  config.pluginName = longName.c_str();
  config.bundleId = nullptr;
  TestPlugin plugin({}, config);
  // PackVersion(1, 0, 8) gives 65544, which is hex 10008. The decimal form is expected to read
  // 10008.
  EXPECT_EQ(plugin.GetPluginVersion(false), 65544);
  EXPECT_EQ(plugin.GetPluginVersion(true), 10008);
  EXPECT_EQ(plugin.GetUniqueId(), FourCharCode("Tst1"));
  // The first character lands in the top byte: 'T' 0x54, 's' 0x73, 't' 0x74, '1' 0x31.
  EXPECT_EQ(plugin.GetUniqueId(), 0x54737431);
  EXPECT_EQ(plugin.GetPluginName(), std::string(128, 'n'));
  EXPECT_EQ(plugin.GetMakerName(), "Maker");
  EXPECT_EQ(plugin.GetBundleId(), "");
  EXPECT_EQ(plugin.GetMinWidth(), 600);
  EXPECT_EQ(plugin.GetMaxWidth(), 4096);
  EXPECT_EQ(plugin.GetEditorWidth(), 900);
  EXPECT_EQ(plugin.GetEditorHeight(), 640);
  EXPECT_EQ(plugin.GetAPI(), kAPIApp);
  EXPECT_EQ(plugin.GetHost(), -1);
  EXPECT_EQ(plugin.GetHostVersion(), 0);
  EXPECT_TRUE(plugin.DoesStateChunks());
  ASSERT_EQ(plugin.NPresets(), 1);
  EXPECT_EQ(plugin.GetPreset(0)->mName, "empty");
  EXPECT_EQ(plugin.GetPreset(0)->mChunk.Size(), 0);
}

TEST(PluginBase, StateRoundTripsExactly) {
  TestPlugin source({}, MakeTestConfig(3));
  InitParams(source);
  source.GetParam(0)->Set(0.123456789);
  source.GetParam(1)->Set(7);
  source.GetParam(2)->Set(1234.5);
  ByteChunk chunk;
  ASSERT_TRUE(source.SerializeState(chunk));
  // Three doubles of eight bytes each make 24 bytes, written in parameter order.
  EXPECT_EQ(chunk.Size(), 24);

  TestPlugin target({}, MakeTestConfig(3));
  InitParams(target);
  // It returns 24, the end of the three values read from position 0.
  EXPECT_EQ(target.UnserializeState(chunk, 0), 24);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(target.GetParam(i)->Value(), source.GetParam(i)->Value()) << i;
  EXPECT_TRUE(target.CompareState(chunk, 0));
  // The values reach the handlers with the preset-recall source.
  EXPECT_EQ(target.mLog.front(), "change 0 src2 off-1");
  EXPECT_EQ(target.mLog.back(), "changeUI 2 src2");
}

TEST(PluginBase, UnserializeSnapsClampsAndStopsAtAShortChunk) {
  struct Case {
    const char* what;
    std::vector<double> values;
    int startPos;
    int result;
    double expected[3];
  };
  // In the first case, 2.0 clamps to Level's 1.0, 5.5 snaps to Model's 6, and 0.0 clamps to Time's
  // minimum of 1.0. Starting at byte 8, the values 3 and 10 land in Level (clamped to 1.0) and
  // Model. The missing third value then gives -1.
  const Case cases[] = {
      {"snapped and clamped", {2.0, 5.5, 0.0}, 0, 24, {1.0, 6.0, 1.0}},
      {"short chunk keeps the rest", {0.5}, 0, -1, {0.5, 0.0, 375.0}},
      {"longer chunk: trailing bytes ignored", {0.5, 3, 10, 99}, 0, 24, {0.5, 3.0, 10.0}},
      {"negative start reads nothing", {0.5, 3, 10}, -1, -1, {0.8, 0.0, 375.0}},
      {"start past the first value", {0.5, 3, 10}, 8, -1, {1.0, 10.0, 375.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPlugin plugin({}, MakeTestConfig(3));
    InitParams(plugin);
    ByteChunk chunk;
    for (double value : c.values) chunk.Put(&value);
    EXPECT_EQ(plugin.UnserializeParams(chunk, c.startPos), c.result);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(plugin.GetParam(i)->Value(), c.expected[i]) << i;
    // Every parameter is notified, whatever was read.
    EXPECT_EQ(plugin.mLog.size(), 6u);
  }
}

TEST(PluginBase, UnserializeRefusesAChunkWithANonFiniteValueWhole) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  for (const std::vector<double>& values :
       {std::vector<double>{nan, 4, 10}, std::vector<double>{0.5, 3, -inf}, std::vector<double>{0.5, inf}}) {
    TestPlugin plugin({}, MakeTestConfig(3));
    InitParams(plugin);
    ByteChunk chunk;
    for (double value : values) chunk.Put(&value);
    // The second and third chunks begin with valid values, yet all defaults stay and the log stays
    // empty. The whole chunk is checked before any parameter is set or notified.
    EXPECT_EQ(plugin.UnserializeParams(chunk, 0), -1);
    EXPECT_EQ(plugin.GetParam(0)->Value(), 0.8);
    EXPECT_EQ(plugin.GetParam(1)->Value(), 0.0);
    EXPECT_EQ(plugin.GetParam(2)->Value(), 375.0);
    EXPECT_TRUE(plugin.mLog.empty());
  }
}

}  // namespace
}  // namespace frame
