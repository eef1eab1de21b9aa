#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/audio_backend.h"

namespace frame {

// An audio back end made of a device table. Its stream either stays still (the test drives
// the callback) or runs the callback from a thread of its own.
class FakeAudioBackend final : public AudioBackend {
 public:
  struct Device {
    uint32_t id;
    AudioDeviceInfo info;
    uint32_t maxInputChannelsToOpen = 2;  // more input channels than this fail to open
  };

  // The devices every back end lists (read afresh on each call, as a real one does), and the
  // last back end made.
  static inline std::vector<Device> sDevices;
  static inline bool sThreaded = false;
  // A stream without a thread reports itself running only when asked to; a running stream
  // makes every stop wait for a fade-out that nobody delivers.
  static inline bool sReportsRunning = false;
  static inline uint32_t sForcedRate = 0;  // the device runs at this rate when not 0
  static inline uint32_t sForcedFrames = 0;
  // Failures: of every open, of every start, with this text as the back end's reason.
  static inline bool sOpenFails = false;
  static inline bool sStartFails = false;
  static inline std::string sError;
  static inline FakeAudioBackend* sLast = nullptr;
  static inline int sMade = 0;  // back ends made so far

  // The JACK driver's server, when sServerPeriod is not 0.
  static inline uint32_t sServerRate = 0;
  static inline uint32_t sServerPeriod = 0;

  static std::unique_ptr<AudioBackend> Make(uint32_t driver, AudioErrorFunc) {
    auto backend = std::make_unique<FakeAudioBackend>();
    backend->driver = driver;
    sLast = backend.get();
    ++sMade;
    return backend;
  }

  ~FakeAudioBackend() override {
    StopThread();
    if (sLast == this) sLast = nullptr;
  }

  std::vector<uint32_t> GetDeviceIds() override {
    std::vector<uint32_t> ids;
    for (const Device& d : sDevices) ids.push_back(d.id);
    return ids;
  }
  bool GetDeviceInfo(uint32_t id, AudioDeviceInfo& info) override {
    for (const Device& d : sDevices)
      if (d.id == id) return info = d.info, true;
    return false;
  }
  int OpenStream(const AudioStreamParameters& output, uint32_t sampleRate, uint32_t& bufferFrames,
                 AudioCallbackFunc callback, void* user, const std::string&) override {
    const AudioStreamParameters* input = nullptr;
    ++openAttempts;
    if (sOpenFails) return 1;
    for (const Device& d : sDevices) {
      if (input && d.id == input->deviceId && input->nChannels > d.maxInputChannelsToOpen) return 1;
    }
    mOpen = true;
    openedInputChannels = input ? input->nChannels : 0;
    openedOutputDevice = output.deviceId;
    if (sForcedFrames) bufferFrames = sForcedFrames;
    frames = bufferFrames;
    rate = sForcedRate ? sForcedRate : sampleRate;
    mCallback = callback;
    mUser = user;
    return 0;
  }
  int StartStream() override {
    if (sStartFails) return 1;
    mRunning = sThreaded || sReportsRunning;
    if (sThreaded) {
      mStop = false;
      mThread = std::thread([this] {
        std::vector<double> out(2 * frames), in(2 * frames);
        while (!mStop.load()) {
          Callback(out.data(), in.data());
          lastOutput = out;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    }
    return 0;
  }
  int AbortStream() override {
    StopThread();
    mRunning = false;
    return 0;
  }
  void CloseStream() override {
    StopThread();
    mOpen = mRunning = lost = false;
  }
  bool IsStreamOpen() override { return mOpen; }
  bool IsStreamRunning() override { return mRunning; }
  uint32_t GetStreamSampleRate() override { return mOpen ? rate : 0; }
  bool IsStreamLost() override { return lost; }
  std::string LastError() override { return lost ? lostReason : sError; }
  std::vector<std::pair<std::string, std::string>> StreamConnections() override { return connections; }
  void RestoreConnections(const std::vector<std::pair<std::string, std::string>>& list) override {
    connections = list;
  }
  bool GetServerFormat(uint32_t& sampleRate, uint32_t& period) override {
    if (driver != 1 || sServerPeriod == 0) return false;
    sampleRate = sServerRate;
    period = sServerPeriod;
    return true;
  }

  // Runs one callback of the open stream on the caller's thread.
  void Callback(double* output, double* input, uint32_t status = 0) {
    mCallback(output, input, frames, 0.0, status, mUser);
  }

  uint32_t driver = 0;
  int openAttempts = 0;
  uint32_t openedInputChannels = 0;
  uint32_t openedOutputDevice = 0;
  uint32_t frames = 0;
  uint32_t rate = 0;
  std::atomic<bool> lost{false};  // set by a test, from any thread: the stream's server went away
  std::string lostReason;
  std::vector<std::pair<std::string, std::string>> connections;  // of the stream's ports
  std::vector<double> lastOutput;  // written by the stream thread; read after it stopped

 private:
  void StopThread() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
  }

  bool mOpen = false;
  bool mRunning = false;
  AudioCallbackFunc mCallback = nullptr;
  void* mUser = nullptr;
  std::thread mThread;
  std::atomic<bool> mStop{false};
};

}  // namespace frame
