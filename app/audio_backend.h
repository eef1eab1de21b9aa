#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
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

  // Opens an output-only stream of 64-bit float, non-interleaved samples named streamName (the
  // application never listens to an input, so no capture stream is ever opened). bufferFrames is
  // the size asked for; the device may change it, and a server may change it while the stream
  // runs (callbacks then bring another nFrames). 0 on success.
  virtual int OpenStream(const AudioStreamParameters& output, uint32_t sampleRate, uint32_t& bufferFrames,
                         AudioCallbackFunc callback, void* user, const std::string& streamName) = 0;
  // Non-zero unless the stream really runs afterwards: an error the back end reports during the
  // start counts as a failure even when the call itself returned normally.
  virtual int StartStream() = 0;
  virtual int AbortStream() = 0;
  // Closes the stream and ends its threads, a lost stream's too: nothing of a stream outlives it.
  // Never waits long on a server that does not answer.
  virtual void CloseStream() = 0;
  virtual bool IsStreamOpen() = 0;
  virtual bool IsStreamRunning() = 0;
  // The rate the open stream really runs at; 0 without a stream.
  virtual uint32_t GetStreamSampleRate() = 0;
  // Main thread, asked on every tick of the host: the one place that decides whether the running
  // stream is alive, from the driver's own signals (a server's shutdown notice, writes that fail,
  // a lost connection, callbacks that a running server no longer makes). Once true it stays true
  // until the stream is closed; LastError then says why, in the library's words. The host closes
  // a lost stream and opens a new one when the server or device answers again.
  virtual bool IsStreamLost() { return false; }
  // The sample rate and period (frames per cycle) of the server the back end runs on, which
  // every stream then takes (JACK); false for a back end without one or a server that does not
  // answer.
  virtual bool GetServerFormat(uint32_t& /*sampleRate*/, uint32_t& /*period*/) { return false; }
  // The connections that the player made from the stream's ports to other programs' ports (those
  // to the stream's own device excepted), as last seen while the stream lived: pairs of the
  // stream's own port (its short name) and the other port (its full name). Empty for a back end
  // without ports.
  virtual std::vector<std::pair<std::string, std::string>> StreamConnections() { return {}; }
  // Connects the open stream's ports as listed (pairs as StreamConnections gives them); pairs
  // whose ports are not there are skipped.
  virtual void RestoreConnections(const std::vector<std::pair<std::string, std::string>>& /*connections*/) {}
  // The text of the last error (of a failed call, of a list that came out empty, or of why the
  // stream was lost); empty when there was none.
  virtual std::string LastError() { return {}; }
};

// The audio drivers of this build, in index order of the settings' "driver" key.
const std::vector<std::string>& AudioDriverNames();

// Makes the back end of a driver index; null for an index outside the list or a back end that
// cannot be created.
using AudioBackendFactory = std::unique_ptr<AudioBackend> (*)(uint32_t driverIndex, AudioErrorFunc onError);
// Every driver of the list: PulseAudio and ALSA through RtAudio, JACK through a client of our own.
std::unique_ptr<AudioBackend> MakeAudioBackend(uint32_t driverIndex, AudioErrorFunc onError);
// The drivers that run through RtAudio (driver indices 0, PulseAudio, and 2, ALSA); null for
// any other index.
std::unique_ptr<AudioBackend> MakeRtAudioBackend(uint32_t driverIndex, AudioErrorFunc onError);
// The JACK driver: one client of our own, "tolvane" (its name given to OpenStream); null when the
// back end cannot be made.
std::unique_ptr<AudioBackend> MakeJackAudioBackend(AudioErrorFunc onError);

}  // namespace frame
