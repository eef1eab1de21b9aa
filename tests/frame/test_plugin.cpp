/*
 * Supports the plug-in tests with a configuration helper, text forms of MIDI and SysEx messages,
 * and TestPlugin's overrides. Each override appends one line to mLog. All except OnParamChangeUI,
 * OnIdle and ProcessSysEx then pass the call on to AppPlugin. Tests read the log to check the
 * order of handler calls. MakePlugin is this test program's factory; it builds a TestPlugin with
 * the default test configuration while holding one lock.
 */
#include "tests/frame/test_plugin.h"

#include <cstdio>
#include <mutex>

#include "frame/make_plugin.h"

namespace frame::test {

Config MakeTestConfig(int nParams, int plugKind, bool midiOut) {
  Config config;
  config.paramCount = nParams;
  config.presetCount = 1;
  config.channelIO = "2-2";
  config.pluginName = "Test";
  config.productName = "Test";
  config.makerName = "Maker";
  // Version 1.0.8 packs to 65544, which plugin_base_test checks.
  config.version = PackVersion(1, 0, 8);
  config.uniqueId = FourCharCode("Tst1");
  config.makerId = FourCharCode("Mkr1");
  config.midiIn = true;
  config.midiOut = midiOut;
  config.stateChunks = true;
  config.plugKind = plugKind;
  config.hasEditor = true;
  config.editorWidth = 900;
  config.editorHeight = 640;
  config.minWidth = 600;
  config.maxWidth = 4096;
  config.minHeight = 500;
  config.maxHeight = 4096;
  config.hostResize = true;
  return config;
}

std::string MidiText(const MidiMsg& msg) {
  char text[32];
  // Each byte becomes two lowercase hex digits, so bytes 0x90 0x3c 0x64 read "90 3c 64".
  std::snprintf(text, sizeof(text), "%02x %02x %02x", msg.mStatus, msg.mData1, msg.mData2);
  return text;
}

namespace {

// "<prefix> <size> <first bytes...>", at most four bytes.
std::string SysExText(const char* prefix, const SysEx& msg) {
  std::string text(prefix);
  text.append(" ").append(std::to_string(msg.mSize));
  // Bytes are written in decimal. A 10-byte message shows its size and only its first four bytes.
  for (int i = 0; i < msg.mSize && i < 4; ++i) text.append(" ").append(std::to_string(msg.mData[i]));
  return text;
}

}  // namespace

TestPlugin::TestPlugin(const InstanceInfo& info, const Config& config) : AppPlugin(info, config) {}

void TestPlugin::OnParamChange(int paramIdx, EParamSource source, int sampleOffset) {
  // sampleOffset is written as it is, so -1 appears as "off-1".
  mLog.push_back("change " + std::to_string(paramIdx) + " src" + std::to_string(source) + " off" +
                 std::to_string(sampleOffset));
  AppPlugin::OnParamChange(paramIdx, source, sampleOffset);
}

void TestPlugin::OnParamChangeUI(int paramIdx, EParamSource source) {
  // This handler only logs; the base handler is not called.
  mLog.push_back("changeUI " + std::to_string(paramIdx) + " src" + std::to_string(source));
}

void TestPlugin::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) {
  char text[64];
  std::snprintf(text, sizeof(text), "toUI param %d %g %s", paramIdx, value, normalized ? "norm" : "plain");
  mLog.push_back(text);
  AppPlugin::SendParameterValueFromDelegate(paramIdx, value, normalized);
}

void TestPlugin::SendMidiMsgFromDelegate(const MidiMsg& msg) {
  mLog.push_back("toUI midi " + MidiText(msg));
  AppPlugin::SendMidiMsgFromDelegate(msg);
}

void TestPlugin::SendSysexMsgFromDelegate(const SysEx& msg) {
  mLog.push_back(SysExText("toUI sysex", msg));
  AppPlugin::SendSysexMsgFromDelegate(msg);
}

void TestPlugin::OnIdle() { mLog.push_back("idle"); }

void TestPlugin::ProcessMidiMsg(const MidiMsg& msg) {
  mLog.push_back("process midi " + MidiText(msg));
  AppPlugin::ProcessMidiMsg(msg);
}

void TestPlugin::ProcessSysEx(const SysEx& msg) { mLog.push_back(SysExText("process sysex", msg)); }

void TestPlugin::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  mLog.push_back("block " + std::to_string(nFrames));
  // The pointer arrays are copied up to MaxNChannels, so tests can compare them after the block.
  mBlockInputs.assign(inputs, inputs + MaxNChannels(kInput));
  mBlockOutputs.assign(outputs, outputs + MaxNChannels(kOutput));
  mBlockFrames = nFrames;
  AppPlugin::ProcessBlock(inputs, outputs, nFrames);
}

}  // namespace frame::test

namespace frame {

// The test program's plug-in factory: one lock held for the whole construction.
AppPlugin* MakePlugin(const InstanceInfo& info) {
  // The function-local mutex is created once, on first call, and every construction then goes
  // through it.
  static std::mutex constructionLock;
  std::lock_guard<std::mutex> lock(constructionLock);
  return new test::TestPlugin(info, test::MakeTestConfig());
}

}  // namespace frame
