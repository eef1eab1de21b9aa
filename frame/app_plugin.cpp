/*
 * Builds the stand-alone plug-in frame: channels start connected with a 512-frame block size, and
 * outgoing MIDI and system exclusive go through the host's installed sender. AppProcess runs one
 * 64-frame block on the audio thread. It drains the device queues before the editor queue, so
 * device messages reach the processor first and are then pushed onward to the processor-side
 * queues.
 */
#include "frame/app_plugin.h"

#include <algorithm>
#include <cassert>

#include "frame/app_host_link.h"

namespace frame {

AppPlugin::AppPlugin(const InstanceInfo& info, const Config& config)
    : PluginAPIBase(config, kAPIApp), PluginProcessor(config, kAPIApp), mHost(info.host) {
  // Every channel starts connected; AppProcess decides the connections again for each block.
  SetChannelConnections(kInput, 0, MaxNChannels(kInput), true);
  SetChannelConnections(kOutput, 0, MaxNChannels(kOutput), true);
  // 512 frames leaves room for one kBlockFrames block of 64; AppProcess checks the block size
  // against that.
  SetBlockSize(512);
  CreateTimer();
}

AppPlugin::~AppPlugin() = default;

bool AppPlugin::SendSysexMsgFromUI(const SysEx& msg) { return SendSysEx(msg); }

bool AppPlugin::EditorResize(int width, int height) {
  // A request for the stored size returns false without calling the host's resizer.
  if (width == GetEditorWidth() && height == GetEditorHeight()) return false;
  if (MainWindowResizeFunc resize = GetMainWindowResizer()) resize(width, height);
  SetEditorSize(width, height);
  return true;
}

bool AppPlugin::SendMidiMsg(const MidiMsg& msg) {
  if (!DoesMidiOut()) return false;
  HostMidiOutputFunc send = GetHostMidiOutput();
  if (!send) return false;
  // Only the status byte and two data bytes are sent, whatever the message's kind.
  const uint8_t bytes[3] = {msg.mStatus, msg.mData1, msg.mData2};
  return send(mHost, bytes, 3);
}

bool AppPlugin::SendSysEx(const SysEx& msg) {
  if (!DoesMidiOut()) return false;
  HostMidiOutputFunc send = GetHostMidiOutput();
  // An empty or null payload is rejected before the host is called.
  if (!send || msg.mSize <= 0 || !msg.mData) return false;
  return send(mHost, msg.mData, msg.mSize);
}

void AppPlugin::AppProcess(double** inputs, double** outputs, int nFrames) {
  (void)nFrames;
  assert(nFrames == kBlockFrames && "the host delivers blocks of exactly 64 frames");
  assert(GetBlockSize() >= kBlockFrames && "the scratch buffers must hold a whole block");
  // The asserts are gone in release builds, so this check is what keeps a too-short block size
  // from running the block at all.
  if (GetBlockSize() < kBlockFrames) {
    // The disconnected channels' scratch buffers are too short for a block: write silence
    // rather than let the block read past them.
    for (int c = 0; outputs && c < MaxNChannels(kOutput); ++c) {
      if (outputs[c]) std::fill(outputs[c], outputs[c] + kBlockFrames, 0.0);
    }
    return;
  }

  // An instrument's inputs, or a null inputs array, stay disconnected, so the processor reads the
  // scratch zeros instead.
  SetChannelConnections(kInput, 0, MaxNChannels(kInput), !IsInstrument() && inputs);
  SetChannelConnections(kOutput, 0, MaxNChannels(kOutput), outputs != nullptr);
  AttachBuffers(kInput, 0, NChannelsConnected(kInput), inputs, kBlockFrames);
  AttachBuffers(kOutput, 0, NChannelsConnected(kOutput), outputs, kBlockFrames);

  MidiMsg msg;
  while (mDeviceMidiQueue.Pop(msg)) {
    ProcessMidiMsg(msg);
    mProcessorMidiQueue.Push(msg);
  }

  SysExData& sysex = mSysExScratch;
  while (mDeviceSysExQueue.Pop(sysex)) {
    if (sysex.mSize < 0 || sysex.mSize > SysExData::kMaxBytes) continue;  // a record that cannot be valid is dropped
    ProcessSysEx(sysex.View());
    mProcessorSysExQueue.Push(sysex);
  }

  while (mEditorMidiQueue.Pop(msg)) ProcessMidiMsg(msg);

  // The processor runs only after all queued MIDI and system exclusive has been handled, so those
  // messages take effect from the block's first frame.
  ProcessBuffers(0.0, kBlockFrames);
}

}  // namespace frame
