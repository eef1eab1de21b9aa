#pragma once

#include "frame/config.h"
#include "frame/instance_info.h"
#include "frame/midi_msg.h"
#include "frame/plugin_api_base.h"
#include "frame/plugin_processor.h"
#include "frame/spsc_queue.h"
#include "frame/sysex.h"

namespace frame {

// The stand-alone application's plug-in frame: it joins the API base and the processor base into
// one object, owns the two queues that the host's MIDI input thread fills, and offers the host's
// audio callback one block entry, AppProcess. It resizes the main window when the editor asks for
// a new size, and sends MIDI output through the host when the configuration has MIDI output on.
class AppPlugin : public PluginAPIBase, public PluginProcessor {
 public:
  // Frames of one AppProcess call.
  static constexpr int kBlockFrames = 64;

  AppPlugin(const InstanceInfo& info, const Config& config);
  ~AppPlugin() override;

  // System exclusive from the editor goes straight to SendSysEx.
  bool SendSysexMsgFromUI(const SysEx& msg) override;
  void InformHostOfPresetChange() override {}
  // Resizes the main window's client area to width x height and stores the new editor size;
  // false (nothing touched) when the size is the stored one.
  bool EditorResize(int width, int height) override;
  void BeginInformHostOfParamChange(int) override {}
  void EndInformHostOfParamChange(int) override {}
  void InformHostOfParamChange(int, double) override {}
  // False unless the configuration has MIDI output on and the host has an output client.
  bool SendMidiMsg(const MidiMsg& msg) override;
  bool SendSysEx(const SysEx& msg) override;

  // Audio thread: processes one block of kBlockFrames frames. inputs and outputs are arrays of
  // channel pointers (either may be null), each addressing at least kBlockFrames frames; nFrames
  // must be kBlockFrames. In order: connections (an instrument's inputs stay disconnected and
  // read zeros), buffers attached, the device MIDI queue (each message processed, then echoed to
  // the main thread), the device system-exclusive queue (likewise), the editor's MIDI queue (not
  // echoed), then ProcessBlock.
  void AppProcess(double** inputs, double** outputs, int nFrames);

  AppHost* GetAppHost() const { return mHost; }

  // Filled by the host's MIDI input thread, drained by AppProcess.
  SpscQueue<MidiMsg> mDeviceMidiQueue{33};
  SpscQueue<SysExData> mDeviceSysExQueue{5};

 protected:
  AppHost* mHost = nullptr;  // not owned; only used to reach the host's MIDI output

 private:
  // The audio thread's record for the system-exclusive queue: a member, so that a block with no
  // message does not clear a record's bytes.
  SysExData mSysExScratch;
};

}  // namespace frame
