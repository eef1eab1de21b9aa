#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frame/channel_data.h"
#include "frame/config.h"
#include "frame/frame_types.h"
#include "frame/io_config.h"
#include "frame/midi_msg.h"
#include "frame/nchan_delay_line.h"
#include "frame/sysex.h"
#include "frame/transport_info.h"
#include "frame/typed_buf.h"

namespace frame {

// The processing half of the plug-in frame: channel configurations parsed from the channel I/O
// string, one channel record and one pointer slot per channel, connecting channels, attaching the
// host's buffers and calling the block operation. It also holds the sample rate, the block size
// with a zeroed scratch buffer per channel, the latency and tail size, the configuration's MIDI
// flags and plug-in kind, and the transport record.
//
// Construction and SetBlockSize run on the main thread while no audio runs; the connection,
// attachment and block calls run on the audio thread and never allocate.
class PluginProcessor {
 public:
  PluginProcessor(const Config& config, EAPI api);
  PluginProcessor(const PluginProcessor&) = delete;
  PluginProcessor& operator=(const PluginProcessor&) = delete;
  virtual ~PluginProcessor();

  // Copies input channel i to output channel i for every i both routes have; zero-fills the
  // remaining outputs.
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
  // Passes the message on to SendMidiMsg.
  virtual void ProcessMidiMsg(const MidiMsg& msg);
  virtual void ProcessSysEx(const SysEx& msg);
  virtual void OnReset();
  virtual void OnActivate(bool active);
  virtual bool SendMidiMsg(const MidiMsg& msg) = 0;
  // SendMidiMsg for every message in order, also after a failure; true only when every call was.
  virtual bool SendMidiMsgs(TypedBuf<MidiMsg>& msgs);
  virtual bool SendSysEx(const SysEx& msg);
  // "Input"/"Main"/"Aux"/"Input %i" and "Output"/"Output %i", by route and bus count.
  virtual void GetBusName(ERoute direction, int busIdx, int nBuses, std::string& name) const;
  virtual void SetLatency(int frames);
  virtual void SetTailSize(int tailSize);

  // Parses a channel I/O string: configurations separated by blanks, each "inputs-outputs" with
  // buses separated by "." ("*" is a wildcard bus). Appends one IOConfig per configuration and
  // returns their count; the four totals are the maxima over the configurations.
  static int ParseChannelIOStr(const char* text, std::vector<IOConfig>& configs, int& inputChannels,
                               int& outputChannels, int& inputBuses, int& outputBuses);

  // Sets the connected flag of the channels first .. min(first + count, channels) - 1;
  // disconnecting points their slots at their scratch buffers.
  void SetChannelConnections(ERoute direction, int first, int count, bool connected);
  int NChannelsConnected(ERoute direction) const;
  // Over the same range, each connected channel takes the next pointer of data.
  void AttachBuffers(ERoute direction, int first, int count, double** data, int nFrames);
  // Calls ProcessBlock with the routes' pointer arrays (null for a route without channels).
  void ProcessBuffers(double, int nFrames);
  // Resizes every channel's scratch buffer to frames zeros (nothing when the size is unchanged).
  void SetBlockSize(int frames);

  int MaxNChannels(ERoute direction) const { return static_cast<int>(mChannels[direction].size()); }
  bool IsChannelConnected(ERoute direction, int chIdx) const;
  const std::vector<IOConfig>& GetIOConfigs() const { return mIOConfigList; }

  double GetSampleRate() const { return mSampleRate; }
  // The host sets the stream's rate before it resets the plug-in.
  void SetSampleRate(double sampleRate) { mSampleRate = sampleRate; }
  int GetBlockSize() const { return mBlockSize; }
  int GetLatency() const { return mLatency; }
  int GetTailSize() const { return mTailSize; }
  double GetTempo() const { return mTransport.mTempo; }
  const TransportInfo& GetTransport() const { return mTransport; }
  int GetPlugKind() const { return mPlugKind; }
  bool IsInstrument() const { return mPlugKind == kPlugKindInstrument; }
  bool DoesMidiIn() const { return mMidiInOn != 0; }
  bool DoesMidiOut() const { return mMidiOutOn != 0; }
  bool DoesMPE() const { return mMpeOn != 0; }

 protected:
  using Channel = ChannelData<float, double>;

  int mPlugKind = kPlugKindEffect;
  uint8_t mMidiInOn = 0;
  uint8_t mMidiOutOn = 0;
  uint8_t mMpeOn = 0;
  int mLatency = 0;
  double mSampleRate = 48000.0;
  int mBlockSize = 0;
  int mTailSize = 0;
  std::vector<IOConfig> mIOConfigList;
  std::vector<double*> mChannelPointers[2];  // sized once, at construction
  std::vector<std::unique_ptr<Channel>> mChannels[2];
  std::unique_ptr<NChanDelayLine<double>> mLatencyLine;
  TransportInfo mTransport;

 private:
  // The index range [begin, end) of a route's channels that first and count select.
  void ChannelRange(ERoute direction, int first, int count, int& begin, int& end) const;
  double* ScratchPointer(Channel& channel) const;
};

}  // namespace frame
