#pragma once

#include <string>
#include <vector>

#include "frame/app_plugin.h"
#include "frame/config.h"

namespace frame::test {

// A configuration like the instrument's: an instrument with "2-2" channels, MIDI in, no MIDI out.
Config MakeTestConfig(int nParams = 4, int plugKind = kPlugKindInstrument, bool midiOut = false);

// A small plug-in that records every call of the frame into a readable log, for checking the
// order in which the frame calls its handlers. Single-threaded use only.
class TestPlugin : public AppPlugin {
 public:
  TestPlugin(const InstanceInfo& info, const Config& config);

  void OnParamChange(int paramIdx, EParamSource source, int sampleOffset) override;
  void OnParamChangeUI(int paramIdx, EParamSource source) override;
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;
  void SendMidiMsgFromDelegate(const MidiMsg& msg) override;
  void SendSysexMsgFromDelegate(const SysEx& msg) override;
  void OnIdle() override;
  void ProcessMidiMsg(const MidiMsg& msg) override;
  void ProcessSysEx(const SysEx& msg) override;
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;

  // One idle tick, as the timer gives it.
  void Tick() { OnTimer(*mIdleTimer); }

  using AppPlugin::mEditorMidiQueue;
  using AppPlugin::mEditorSysExQueue;
  using AppPlugin::mProcessorMidiQueue;
  using AppPlugin::mProcessorParamQueue;
  using AppPlugin::mProcessorSysExQueue;

  std::vector<std::string> mLog;
  // What the last ProcessBlock received.
  std::vector<double*> mBlockInputs;
  std::vector<double*> mBlockOutputs;
  int mBlockFrames = 0;
};

// "midi 90 3c 64" style text of a message, as the log writes it.
std::string MidiText(const MidiMsg& msg);

}  // namespace frame::test
