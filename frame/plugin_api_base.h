#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frame/config.h"
#include "frame/midi_msg.h"
#include "frame/param_tuple.h"
#include "frame/plugin_base.h"
#include "frame/spsc_queue.h"
#include "frame/sysex.h"
#include "frame/timer.h"

namespace frame {

// The framework layer between the plug-in base and the plug-in format class. It takes the
// plug-in's identity from the configuration, records which host runs it, owns the main-thread
// idle timer and the lock-free queues between the main thread and the audio thread, and handles
// the editor's side of parameter changes.
//
// Queues (slots; a ring of C slots holds C - 1 records), producer -> consumer:
//   mProcessorParamQueue  513  audio side -> main thread (OnTimer); nothing produces into it here
//   mEditorMidiQueue       33  main thread (DeferMidiMsg) -> audio thread (the format's block entry)
//   mProcessorMidiQueue    33  audio thread (MIDI input echo) -> main thread (OnTimer)
//   mEditorSysExQueue       5  main thread (DeferSysexMsg) -> audio side; nothing drains it here
//   mProcessorSysExQueue    5  audio thread (system-exclusive input echo) -> main thread (OnTimer)
class PluginAPIBase : public PluginBase {
 public:
  static constexpr uint32_t kIdleIntervalMs = 20;

  PluginAPIBase(const Config& config, EAPI api);
  ~PluginAPIBase() override;

  // Editor to delegate.
  void DirtyParametersFromUI() override;
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  // SetParameterValue, the same converted value stored again, then OnParamChangeUI(paramIdx, kUI).
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;
  // With needsPlatformResize: EditorResize(width, height); without: true at once.
  bool EditorResizeFromUI(int width, int height, bool needsPlatformResize) override;
  void SendMidiMsgFromUI(const MidiMsg& msg) override;
  bool SendSysexMsgFromUI(const SysEx& msg) override;
  void SendArbitraryMsgFromUI(int msgTag, int ctrlTag = -1, int dataSize = 0, const void* data = nullptr) override;
  // Queues the message for the audio thread; false (dropped) when the queue is full.
  bool DeferMidiMsg(const MidiMsg& msg) override;
  // Copies the message into a queue record; false (not deferred) for a size outside 0..512 or a
  // full queue.
  bool DeferSysexMsg(const SysEx& msg) override;

  // True when the chunk holds, from startPos, every parameter's current value exactly.
  virtual bool CompareState(const ByteChunk& chunk, int startPos) const;
  virtual bool OnHostRequestingAboutBox() { return false; }
  virtual bool OnHostRequestingProductHelp() { return false; }
  virtual void OnHostIdentified() {}
  // The first count parameter indices.
  virtual void OnHostRequestingImportantParameters(int count, std::vector<int>& results);
  virtual bool OnHostRequestingSupportedViewConfiguration(int width, int height);
  virtual void OnHostSelectedViewConfiguration(int width, int height);
  // Writes an empty string, returns false.
  virtual bool GetMidiNoteText(int noteNumber, char* text) const;
  // The editor's graphics context, null while no editor is open.
  virtual void* GetAAXViewInterface();
  // Called by OnTimer every 20 ms, after the queues are drained.
  virtual void OnIdle() {}
  virtual void GetTrackColor(int& r, int& g, int& b);
  virtual void GetTrackName(std::string& name);
  virtual int GetTrackIndex() { return 0; }
  virtual void GetTrackNamespace(std::string& name);
  virtual int GetTrackNamespaceIndex() { return 0; }
  // Sets a parameter from the plug-in API, then OnParamChange(paramIdx, kHost, -1).
  virtual void SendParameterValueFromAPI(int paramIdx, double value, bool normalized);
  virtual void HostSpecificInit() {}
  // Asks the platform for an editor window of a new size. Format classes say how.
  virtual bool EditorResize(int width, int height) = 0;
  virtual void BeginInformHostOfParamChange(int paramIdx) = 0;
  virtual void EndInformHostOfParamChange(int paramIdx) = 0;
  virtual void InformHostOfParamChange(int paramIdx, double normalizedValue) = 0;
  virtual void TransmitMidiMsgFromProcessor(const MidiMsg&) {}
  virtual void TransmitSysExDataFromProcessor(const SysExData&) {}

  // Starts (or restarts) the 20 ms idle timer, whose callback is OnTimer.
  void CreateTimer();
  // Main thread, on every idle tick: drains the parameter queue into
  // SendParameterValueFromDelegate, the MIDI queue into SendMidiMsgFromDelegate and the
  // system-exclusive queue into SendSysexMsgFromDelegate, in that order, each until it is empty,
  // then calls OnIdle.
  void OnTimer(Timer& timer);

  // Records the host and finds its id from the name (0 for an unknown host), then
  // HostSpecificInit and OnHostIdentified.
  void SetHost(const char* name, int version);

  // The parameter takes the value for a normalised position, then
  // InformHostOfParamChange(paramIdx, normalizedValue) and OnParamChange(paramIdx, kUI, -1).
  // Out-of-range indices and positions that are not finite are ignored.
  void SetParameterValue(int paramIdx, double normalizedValue);

 protected:
  std::unique_ptr<Timer> mIdleTimer;
  SpscQueue<ParamTuple> mProcessorParamQueue{513};
  SpscQueue<MidiMsg> mEditorMidiQueue{33};
  SpscQueue<MidiMsg> mProcessorMidiQueue{33};
  SpscQueue<SysExData> mEditorSysExQueue{5};
  SpscQueue<SysExData> mProcessorSysExQueue{5};
};

}  // namespace frame
