#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "app/audio_backend.h"
#include "app/bounded_call.h"

namespace frame {

namespace {

constexpr uint32_t kPulseDriver = 0;
constexpr uint32_t kAlsaDriver = 2;

// A close that waits longer than this on a server that does not answer goes on by itself.
constexpr std::chrono::milliseconds kCloseLimit{2000};
// Callbacks that stop for this long, and for four buffers, while an ALSA stream runs mean that its
// device no longer takes sound. A PulseAudio server may take sound in bursts seconds apart (a null
// sink that nobody records), and says itself when the connection is gone: a write fails.
constexpr int64_t kSilenceLimitNs = 2'000'000'000;

bool IsCompiled(RtAudio::Api api) {
  std::vector<RtAudio::Api> apis;
  RtAudio::getCompiledApi(apis);
  return std::find(apis.begin(), apis.end(), api) != apis.end();
}

int64_t NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How many buffers of bufferFrames a PulseAudio playback stream may hold: enough for 30 ms, and
// at least three. With less the server's own scheduling leaves gaps now and then (four buffers of
// 256 frames at 48 kHz did, on a busy machine); large buffers need one being played, one
// written and one to spare.
unsigned PulseBufferCount(uint32_t bufferFrames, uint32_t sampleRate) {
  const uint64_t floorFrames = static_cast<uint64_t>(sampleRate) * 3 / 100;
  const uint64_t frames = std::max<uint32_t>(bufferFrames, 1);
  return static_cast<unsigned>(std::max<uint64_t>(3, (floorFrames + frames - 1) / frames));
}

// What one stream's thread reaches: the host's callback, and what the thread tells of the stream.
// Errors RtAudio reports on that thread (a write that fails: the server or device went away)
// make the stream fail: its next callback stops it, so that no thread spins on writes that fail
// at once.
struct StreamLink {
  AudioCallbackFunc callback = nullptr;
  void* user = nullptr;
  uint32_t outputChannels = 0;
  AudioErrorFunc onError = nullptr;
  std::atomic<int64_t> lastCallbackNs{0};
  std::atomic<bool> failed{false};
  std::string failure;  // written once, before failed is set

  void Fail(int type, const std::string& text) {
    if (failed.load(std::memory_order_acquire)) return;
    failure = text;
    failed.store(true, std::memory_order_release);
    if (onError) onError(type, text);
  }
};

// The stream whose callback runs on this thread: RtAudio's error callback carries no user data,
// and reports a stream's errors on that stream's own thread.
thread_local StreamLink* tStreamLink = nullptr;

// RtAudio 5.2 behind the interface the host expects: stable device ids, unique device names,
// errors as texts instead of exceptions, and a stream that is lost when its writes fail or its
// callbacks stop.
class RtAudioBackend final : public AudioBackend {
 public:
  RtAudioBackend(RtAudio::Api api, AudioErrorFunc onError) : mApi(api), mOnError(onError) { MakeAudio(); }

  ~RtAudioBackend() override { Close(false); }

  std::vector<uint32_t> GetDeviceIds() override {
    Refresh();
    std::vector<uint32_t> ids;
    for (const Device& device : mDevices) ids.push_back(device.id);
    return ids;
  }

  bool GetDeviceInfo(uint32_t id, AudioDeviceInfo& info) override {
    if (const Device* device = Find(id)) {
      info = device->info;
      return true;
    }
    return false;
  }

  int OpenStream(const AudioStreamParameters& output, uint32_t sampleRate, uint32_t& bufferFrames,
                 AudioCallbackFunc callback, void* user, const std::string& streamName) override {
    CloseStream();
    mLastError.clear();
    const Device* out = Find(output.deviceId);
    if (!out) return Fail(mLastError.empty() ? "no such audio device" : mLastError);
    RtAudio::StreamParameters outParams;
    outParams.deviceId = out->index;
    outParams.nChannels = output.nChannels;
    outParams.firstChannel = output.firstChannel;
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED;
    options.streamName = streamName;
    // Without a bound the PulseAudio server buffers as much as it likes, whatever the size asked.
    if (mApi == RtAudio::LINUX_PULSE) options.numberOfBuffers = PulseBufferCount(bufferFrames, sampleRate);
    mLink = std::make_shared<StreamLink>();
    mLink->callback = callback;
    mLink->user = user;
    mLink->outputChannels = output.nChannels;
    mLink->onError = mOnError;
    unsigned int frames = bufferFrames;
    const bool ok = Guard([&] {
      mAudio->openStream(&outParams, nullptr, RTAUDIO_FLOAT64, sampleRate, &frames, &Trampoline, mLink.get(),
                         &options, &ErrorTrampoline);
    });
    if (!ok || mCallError || !IsOpen()) {
      CloseStream();
      if (mApi == RtAudio::LINUX_PULSE) AddServerReason();
      if (mLastError.empty()) mLastError = "the stream did not open";
      return 1;
    }
    bufferFrames = frames;
    mPeriodNs = sampleRate ? static_cast<int64_t>(1e9 * frames / sampleRate) : 0;
    return 0;
  }

  int StartStream() override {
    if (!IsOpen()) return Fail("no stream is open");
    mLastError.clear();
    mLink->lastCallbackNs.store(NowNanoseconds(), std::memory_order_relaxed);
    // With an error callback installed, RtAudio reports a failed start only through it and
    // returns normally: the stream's own state tells.
    bool running = false;
    const bool ok = Guard([&] {
      mAudio->startStream();
      running = mAudio->isStreamRunning();
    });
    mRunning = ok && running && !mCallError;
    if (!mRunning && mLastError.empty()) mLastError = "the stream did not start";
    return mRunning ? 0 : 1;
  }

  int AbortStream() override {
    mRunning = false;
    if (!IsOpen()) return 0;
    // A stream that failed has stopped itself already.
    if (mLink->failed.load(std::memory_order_acquire)) return 0;
    return Guard([&] {
      if (mAudio->isStreamRunning()) mAudio->abortStream();
    })
               ? 0
               : 1;
  }

  void CloseStream() override { Close(true); }

  bool IsStreamOpen() override { return IsOpen(); }

  bool IsStreamRunning() override { return mRunning && !IsStreamLost(); }

  uint32_t GetStreamSampleRate() override {
    uint32_t rate = 0;
    if (IsOpen()) Guard([&] { rate = mAudio->getStreamSampleRate(); });
    return rate;
  }

  bool IsStreamLost() override {
    if (mLost) return true;
    if (!mRunning || !mLink) return false;
    if (mLink->failed.load(std::memory_order_acquire)) {
      mLastError = mLink->failure;
    } else if (mApi == RtAudio::LINUX_ALSA) {
      const int64_t silence = NowNanoseconds() - mLink->lastCallbackNs.load(std::memory_order_relaxed);
      if (silence < std::max<int64_t>(kSilenceLimitNs, 4 * mPeriodNs)) return false;
      mLastError = "the audio stream stopped: its server or device no longer takes sound";
      if (mOnError) mOnError(RtAudioError::SYSTEM_ERROR, mLastError);
    } else {
      return false;
    }
    mLost = true;
    mRunning = false;
    return true;
  }

  std::string LastError() override { return mLastError; }

 private:
  struct Device {
    uint32_t id = 0;
    unsigned index = 0;  // RtAudio's index at the last refresh
    AudioDeviceInfo info;
  };

  void MakeAudio() {
    mAudio = std::make_unique<RtAudio>(mApi);
    mAudio->showWarnings(false);
    mDevices.clear();  // RtAudio's indices belong to its object
  }

  // The close runs on a thread of its own under a time limit: it ends the stream's thread, which
  // may wait on a server that does not answer. Past the limit it goes on by itself with everything
  // it touches, and a fresh RtAudio object serves this back end (when another is wanted).
  void Close(bool another) {
    mRunning = false;
    mLost = false;
    if (!mLink) return;
    std::shared_ptr<RtAudio> audio(std::move(mAudio));
    std::shared_ptr<StreamLink> link(std::move(mLink));
    RunBounded(
        [audio, link] {
          try {
            if (audio->isStreamOpen()) audio->closeStream();
          } catch (const std::exception&) {
          }
        },
        kCloseLimit);
    if (another) MakeAudio();
  }

  bool IsOpen() {
    if (!mLink || !mAudio) return false;
    bool open = false;
    Guard([&] { open = mAudio->isStreamOpen(); });
    return open;
  }

  static int Trampoline(void* output, void* input, unsigned int nFrames, double streamTime, RtAudioStreamStatus status,
                        void* user) {
    auto* link = static_cast<StreamLink*>(user);
    tStreamLink = link;
    // 2 aborts the stream: its thread then waits for the close instead of failing again at once.
    if (link->failed.load(std::memory_order_acquire)) {
      if (output) std::fill_n(static_cast<double*>(output), static_cast<size_t>(link->outputChannels) * nFrames, 0.0);
      return 2;
    }
    link->lastCallbackNs.store(NowNanoseconds(), std::memory_order_relaxed);
    uint32_t flags = 0;
    if (status & RTAUDIO_INPUT_OVERFLOW) flags |= kAudioInputOverflow;
    if (status & RTAUDIO_OUTPUT_UNDERFLOW) flags |= kAudioOutputUnderflow;
    return link->callback(output, input, nFrames, streamTime, flags, link->user);
  }

  // RtAudio's errors. During one of our calls they belong to that call (RtAudio then returns
  // normally); on a stream's own thread they end that stream, except an underrun, which the
  // stream survives (ALSA tells of each one).
  static void ErrorTrampoline(RtAudioError::Type type, const std::string& text) {
    if (RtAudioBackend* caller = tCaller) {
      caller->mCallError = true;
      caller->mLastError = text;
      if (caller->mOnError) caller->mOnError(type, text);
    } else if (StreamLink* link = tStreamLink) {
      if (text.find("underrun") != std::string::npos || text.find("overrun") != std::string::npos) return;
      link->Fail(type, text);
    }
  }

  template <typename Call>
  bool Guard(Call&& call) {
    mCallError = false;
    RtAudioBackend* const outer = tCaller;
    tCaller = this;
    bool ok = false;
    try {
      call();
      ok = true;
    } catch (const RtAudioError& error) {
      mLastError = error.getMessage();
      if (mOnError) mOnError(error.getType(), error.getMessage());
    } catch (const std::exception& error) {
      mLastError = error.what();
      if (mOnError) mOnError(RtAudioError::UNSPECIFIED, error.what());
    }
    tCaller = outer;
    return ok;
  }

  int Fail(const std::string& text) {
    mLastError = text;
    if (mOnError) mOnError(RtAudioError::INVALID_USE, text);
    return 1;
  }

  // RtAudio's PulseAudio open says only that it could not connect; the server's own answer to a
  // new connection says why.
  void AddServerReason() {
    const std::string reason = PulseServerAnswer();
    if (reason.empty() || mLastError.find(reason) != std::string::npos) return;
    mLastError = (mLastError.empty() ? std::string() : mLastError + " ") + "(" + reason + ")";
  }

  std::string PulseServerAnswer() {
    // Listing the devices connects to the server, and RtAudio warns with the server's answer.
    std::unique_ptr<RtAudio> probe;
    const std::string warnings = CaptureWarnings([&] {
      try {
        probe = std::make_unique<RtAudio>(mApi);
        probe->showWarnings(true);
        probe->getDeviceCount();
      } catch (const std::exception& error) {
        std::cerr << error.what();
      }
    });
    return warnings;
  }

  // RtAudio only prints its warnings (a server it cannot reach while listing devices); they are
  // caught from the error stream so that an empty list can say why.
  template <typename Call>
  static std::string CaptureWarnings(Call&& call) {
    std::ostringstream captured;
    std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
    call();
    std::cerr.rdbuf(old);
    std::string text = captured.str();
    std::replace(text.begin(), text.end(), '\n', ' ');
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  }

  const Device* Find(uint32_t id) {
    if (mDevices.empty()) Refresh();
    for (const Device& device : mDevices)
      if (device.id == id) return &device;
    return nullptr;
  }

  // Lists the devices again. Names that repeat get " (2)", " (3)", ... so that each name finds
  // one device; a name keeps its id for the life of this object.
  void Refresh() {
    // RtAudio's list belongs to its object; while a stream is open it stays as it was.
    if (IsOpen() && !mDevices.empty()) return;
    mLastError.clear();
    std::vector<Device> devices;
    const std::string warnings = CaptureWarnings([&] {
      mAudio->showWarnings(true);
      Guard([&] {
        const unsigned count = mAudio->getDeviceCount();
        for (unsigned index = 0; index < count; ++index) {
          RtAudio::DeviceInfo rt;
          try {
            rt = mAudio->getDeviceInfo(index);
          } catch (const RtAudioError&) {
            continue;
          }
          if (!rt.probed && rt.name.empty()) continue;
          Device device;
          device.index = index;
          device.info.name = rt.name;
          device.info.inputChannels = rt.inputChannels;
          device.info.outputChannels = rt.outputChannels;
          device.info.isDefaultInput = rt.isDefaultInput;
          device.info.isDefaultOutput = rt.isDefaultOutput;
          device.info.sampleRates.assign(rt.sampleRates.begin(), rt.sampleRates.end());
          device.info.preferredSampleRate = rt.preferredSampleRate;
          devices.push_back(device);
        }
      });
      mAudio->showWarnings(false);
    });
    if (devices.empty() && mLastError.empty())
      mLastError = warnings.empty() ? std::string("no audio devices found") : warnings;
    std::map<std::string, int> seen;
    for (Device& device : devices) {
      const int count = ++seen[device.info.name];
      if (count > 1) device.info.name += " (" + std::to_string(count) + ")";
      auto [entry, added] = mIds.try_emplace(device.info.name, static_cast<uint32_t>(mIds.size()));
      device.id = entry->second;
    }
    MarkDefaults(devices);
    mDevices = std::move(devices);
  }

  // The system's default devices: "default" on ALSA when it is there, else the device RtAudio
  // flags, else the first with channels of that direction.
  void MarkDefaults(std::vector<Device>& devices) const {
    const char* preferred = mApi == RtAudio::LINUX_ALSA ? "default" : "";
    auto pick = [&](auto channels, auto flag) {
      Device* chosen = nullptr;
      for (Device& d : devices)
        if (!chosen && channels(d) > 0 && d.info.name == preferred) chosen = &d;
      for (Device& d : devices)
        if (!chosen && channels(d) > 0 && flag(d)) chosen = &d;
      for (Device& d : devices)
        if (!chosen && channels(d) > 0) chosen = &d;
      for (Device& d : devices) flag(d) = &d == chosen;
    };
    pick([](const Device& d) { return d.info.inputChannels; },
         [](Device& d) -> bool& { return d.info.isDefaultInput; });
    pick([](const Device& d) { return d.info.outputChannels; },
         [](Device& d) -> bool& { return d.info.isDefaultOutput; });
  }

  // The back end whose call is running on this thread, which RtAudio's errors then belong to.
  static inline thread_local RtAudioBackend* tCaller = nullptr;

  RtAudio::Api mApi;
  AudioErrorFunc mOnError;
  std::unique_ptr<RtAudio> mAudio;
  std::vector<Device> mDevices;
  std::map<std::string, uint32_t> mIds;
  std::shared_ptr<StreamLink> mLink;  // of the open stream
  bool mRunning = false;
  bool mLost = false;
  bool mCallError = false;  // an error came through the callback during the current call
  std::string mLastError;
  int64_t mPeriodNs = 0;
};

}  // namespace

std::unique_ptr<AudioBackend> MakeRtAudioBackend(uint32_t driverIndex, AudioErrorFunc onError) {
  RtAudio::Api api;
  if (driverIndex == kPulseDriver) api = RtAudio::LINUX_PULSE;
  else if (driverIndex == kAlsaDriver) api = RtAudio::LINUX_ALSA;
  else return nullptr;
  const std::string name = AudioDriverNames()[driverIndex];
  if (!IsCompiled(api)) {
    if (onError) onError(RtAudioError::DRIVER_ERROR, "this RtAudio has no " + name + " support");
    return nullptr;
  }
  try {
    return std::make_unique<RtAudioBackend>(api, onError);
  } catch (const std::exception& error) {
    if (onError) onError(RtAudioError::DRIVER_ERROR, error.what());
    return nullptr;
  }
}

}  // namespace frame
