#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace frame {

// What the host needs to know of one audio device.
struct AudioDeviceInfo {
  std::string name;
  uint32_t inputChannels = 0;
  uint32_t outputChannels = 0;
  bool isDefaultInput = false;
  bool isDefaultOutput = false;
  std::vector<uint32_t> sampleRates;  // the rates the device offers
  uint32_t preferredSampleRate = 0;
};

struct AudioStreamParameters {
  uint32_t deviceId = 0;
  uint32_t nChannels = 0;
  uint32_t firstChannel = 0;
};

// Status bits handed to the stream callback.
enum AudioStreamStatus : uint32_t { kAudioInputOverflow = 1, kAudioOutputUnderflow = 2 };

// The device callback: non-interleaved 64-bit float buffers; channel c of a buffer of nFrames
// frames starts at sample c * nFrames. Returns 0 to keep the stream running.
using AudioCallbackFunc = int (*)(void* output, void* input, uint32_t nFrames, double streamTime, uint32_t status,
                                  void* user);

// Receives every error text of the back end. May be called on the back end's own threads.
using AudioErrorFunc = void (*)(int type, const std::string& text);

// One audio back end with at most one stream, as the host uses it. Device ids are stable for
// the life of the object. No operation throws: failures answer a non-zero code (or false, or
// an empty result) and their text goes to the error function.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  virtual std::vector<uint32_t> GetDeviceIds() = 0;
  // False when the id names no device.
  virtual bool GetDeviceInfo(uint32_t id, AudioDeviceInfo& info) = 0;

  // Opens a stream of 64-bit float, non-interleaved samples named streamName. input may be null
  // for an output-only stream. bufferFrames is the size asked for; the device may change it.
  // 0 on success.
  virtual int OpenStream(const AudioStreamParameters& output, const AudioStreamParameters* input, uint32_t sampleRate,
                         uint32_t& bufferFrames, AudioCallbackFunc callback, void* user,
                         const std::string& streamName) = 0;
  // Non-zero unless the stream really runs afterwards: an error the back end reports during the
  // start counts as a failure even when the call itself returned normally.
  virtual int StartStream() = 0;
  virtual int AbortStream() = 0;
  virtual void CloseStream() = 0;
  virtual bool IsStreamOpen() = 0;
  virtual bool IsStreamRunning() = 0;
  // The rate the open stream really runs at; 0 without a stream.
  virtual uint32_t GetStreamSampleRate() = 0;
  // True once a running stream has stopped delivering callbacks on its own (its server went
  // away, or reported an error and stopped). Such a stream must not be touched again; the back
  // end is then replaced.
  virtual bool IsStreamLost() { return false; }
  // The sample rate and period (frames per cycle) of the server the back end runs on, which
  // every stream then takes (JACK); false for a back end without one or a server that does not
  // answer.
  virtual bool GetServerFormat(uint32_t& /*sampleRate*/, uint32_t& /*period*/) { return false; }
  // A running stream whose callbacks stopped (its server hangs or is going away) is treated as
  // lost from now on: nothing touches it again, and it goes with the back end.
  virtual void GiveUpStream() {}
  // The text of the last error (of a failed call, or of a device list that came out empty);
  // empty when there was none.
  virtual std::string LastError() { return {}; }
};

// The audio drivers of this build, in index order of the settings' "driver" key.
const std::vector<std::string>& AudioDriverNames();

// Makes the back end of a driver index; null for an index outside the list or a back end that
// cannot be created.
using AudioBackendFactory = std::unique_ptr<AudioBackend> (*)(uint32_t driverIndex, AudioErrorFunc onError);
std::unique_ptr<AudioBackend> MakeRtAudioBackend(uint32_t driverIndex, AudioErrorFunc onError);

}  // namespace frame
