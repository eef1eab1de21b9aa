#pragma once

#include <atomic>
#include <memory>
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

  // What the next back end made by Make is built from, and the last one made.
  static inline std::vector<Device> sDevices;
  static inline bool sThreaded = false;
  // A stream without a thread reports itself running only when asked to; a running stream
  // makes every stop wait for a fade-out that nobody delivers.
  static inline bool sReportsRunning = false;
  static inline uint32_t sForcedRate = 0;  // the device runs at this rate when not 0
  static inline uint32_t sForcedFrames = 0;
  static inline FakeAudioBackend* sLast = nullptr;

  static std::unique_ptr<AudioBackend> Make(uint32_t, AudioErrorFunc) {
    auto backend = std::make_unique<FakeAudioBackend>();
    backend->mDevices = sDevices;
    sLast = backend.get();
    return backend;
  }

  ~FakeAudioBackend() override {
    StopThread();
    if (sLast == this) sLast = nullptr;
  }

  std::vector<uint32_t> GetDeviceIds() override {
    std::vector<uint32_t> ids;
    for (const Device& d : mDevices) ids.push_back(d.id);
    return ids;
  }
  bool GetDeviceInfo(uint32_t id, AudioDeviceInfo& info) override {
    for (const Device& d : mDevices)
      if (d.id == id) return info = d.info, true;
    return false;
  }
  int OpenStream(const AudioStreamParameters& output, const AudioStreamParameters* input, uint32_t sampleRate,
                 uint32_t& bufferFrames, AudioCallbackFunc callback, void* user, const std::string&) override {
    ++openAttempts;
    for (const Device& d : mDevices) {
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
    mOpen = mRunning = false;
  }
  bool IsStreamOpen() override { return mOpen; }
  bool IsStreamRunning() override { return mRunning; }
  uint32_t GetStreamSampleRate() override { return mOpen ? rate : 0; }

  // Runs one callback of the open stream on the caller's thread.
  void Callback(double* output, double* input, uint32_t status = 0) {
    mCallback(output, input, frames, 0.0, status, mUser);
  }

  int openAttempts = 0;
  uint32_t openedInputChannels = 0;
  uint32_t openedOutputDevice = 0;
  uint32_t frames = 0;
  uint32_t rate = 0;
  std::vector<double> lastOutput;  // written by the stream thread; read after it stopped

 private:
  void StopThread() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
  }

  std::vector<Device> mDevices;
  bool mOpen = false;
  bool mRunning = false;
  AudioCallbackFunc mCallback = nullptr;
  void* mUser = nullptr;
  std::thread mThread;
  std::atomic<bool> mStop{false};
};

}  // namespace frame
