#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <sstream>

#include "app/audio_backend.h"
#include "app/bounded_call.h"
#include "app/jack_server_format.h"
#include "app/jack_server_watch.h"

namespace frame {

namespace {

// The drivers in settings order, with the RtAudio interface behind each.
struct Driver {
  const char* name;
  RtAudio::Api api;
};
constexpr Driver kDrivers[] = {
    {"PulseAudio", RtAudio::LINUX_PULSE}, {"JACK", RtAudio::UNIX_JACK}, {"ALSA", RtAudio::LINUX_ALSA}};

bool IsCompiled(RtAudio::Api api) {
  std::vector<RtAudio::Api> apis;
  RtAudio::getCompiledApi(apis);
  return std::find(apis.begin(), apis.end(), api) != apis.end();
}

int64_t NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What RtAudio's stream thread calls through. It outlives its back end when the stream is lost:
// once detached, a stream that runs again (a server that was stopped goes on) plays silence.
struct StreamLink {
  AudioCallbackFunc callback = nullptr;
  void* user = nullptr;
  uint32_t outputChannels = 0;
  std::atomic<bool> detached{false};
  std::atomic<int64_t> lastCallbackNs{0};
};

// Lost streams that RtAudio may still close from its own thread (after its server's shutdown
// notice), with what their thread calls: never deleted, since that close would race with ours.
struct LostStream {
  std::unique_ptr<RtAudio> audio;
  std::unique_ptr<StreamLink> link;
};
std::vector<LostStream*>& LostStreams() {
  static auto* streams = new std::vector<LostStream*>;
  return *streams;
}

// RtAudio 5.2 behind the interface the host expects: stable device ids, unique device names,
// errors as texts instead of exceptions, and a watch on callbacks that stop arriving (RtAudio
// closes a JACK stream from its own thread when the server goes away, without a word).
class RtAudioBackend final : public AudioBackend {
 public:
  RtAudioBackend(RtAudio::Api api, AudioErrorFunc onError) : mApi(api), mOnError(onError) {
    mAudio = std::make_unique<RtAudio>(api);
    mAudio->showWarnings(false);
  }

  ~RtAudioBackend() override {
    if (mLost) {
      ReleaseLostStream();
    } else {
      Guard([&] {
        if (mAudio->isStreamOpen()) mAudio->closeStream();
      });
    }
    RtAudioBackend* self = this;
    sStreamOwner.compare_exchange_strong(self, nullptr);
  }

  std::vector<uint32_t> GetDeviceIds() override {
    Refresh();
    std::vector<uint32_t> ids;
    for (const Device& device : mDevices) ids.push_back(device.id);
    return ids;
  }

  bool GetDeviceInfo(uint32_t id, AudioDeviceInfo& info) override {
    if (mDevices.empty()) Refresh();
    for (const Device& device : mDevices) {
      if (device.id != id) continue;
      info = device.info;
      return true;
    }
    return false;
  }

  int OpenStream(const AudioStreamParameters& output, uint32_t sampleRate, uint32_t& bufferFrames,
                 AudioCallbackFunc callback, void* user, const std::string& streamName) override {
    const AudioStreamParameters* input = nullptr;
    if (mLost) return Fail("the audio stream was lost; choose the driver again");
    mLastError.clear();
    const Device* out = Find(output.deviceId);
    const Device* in = input ? Find(input->deviceId) : nullptr;
    if (!out || (input && !in)) return Fail("no such audio device");
    RtAudio::StreamParameters outParams;
    outParams.deviceId = out->index;
    outParams.nChannels = output.nChannels;
    outParams.firstChannel = output.firstChannel;
    RtAudio::StreamParameters inParams;
    if (in) {
      inParams.deviceId = in->index;
      inParams.nChannels = input->nChannels;
      inParams.firstChannel = input->firstChannel;
    }
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED;
    options.streamName = streamName;
    mLink->callback = callback;
    mLink->user = user;
    mLink->outputChannels = output.nChannels;
    sStreamOwner.store(this, std::memory_order_release);
    unsigned int frames = bufferFrames;
    const bool ok = Guard([&] {
      mAudio->openStream(&outParams, in ? &inParams : nullptr, RTAUDIO_FLOAT64, sampleRate, &frames, &Trampoline,
                         mLink.get(), &options, &ErrorTrampoline);
    });
    if (!ok) return 1;
    bufferFrames = frames;
    mPeriodNs = sampleRate ? static_cast<int64_t>(1e9 * frames / sampleRate) : 0;
    return 0;
  }

  int StartStream() override {
    if (mLost) return 1;
    mLink->lastCallbackNs.store(NowNanoseconds(), std::memory_order_relaxed);
    mFailedWhileRunning.store(false, std::memory_order_relaxed);
    mLastError.clear();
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
    if (mLost) return 1;
    mRunning = false;
    return Guard([&] {
      if (mAudio->isStreamRunning()) mAudio->abortStream();
    })
               ? 0
               : 1;
  }

  void CloseStream() override {
    if (mLost) return;
    mRunning = false;
    Guard([&] {
      if (mAudio->isStreamOpen()) mAudio->closeStream();
    });
  }

  bool IsStreamOpen() override {
    if (mLost) return false;
    bool open = false;
    Guard([&] { open = mAudio->isStreamOpen(); });
    return open;
  }

  bool IsStreamRunning() override { return !mLost && mRunning && !IsStreamLost(); }

  uint32_t GetStreamSampleRate() override {
    if (mLost) return 0;
    uint32_t rate = 0;
    Guard([&] {
      if (mAudio->isStreamOpen()) rate = mAudio->getStreamSampleRate();
    });
    return rate;
  }

  bool IsStreamLost() override {
    if (mLost) return true;
    if (!mRunning) return false;
    // Callbacks that stop for a second, and for more than twenty periods, mean the stream is gone;
    // after an error from the stream's own thread (a new JACK period) four periods tell.
    const int64_t silence = NowNanoseconds() - mLink->lastCallbackNs.load(std::memory_order_relaxed);
    const int64_t limit = mFailedWhileRunning.load(std::memory_order_acquire)
                              ? std::max<int64_t>(100'000'000, 4 * mPeriodNs)
                              : std::max<int64_t>(1'000'000'000, 20 * mPeriodNs);
    if (silence < limit) return false;
    mLost = true;
    if (mApi == RtAudio::UNIX_JACK) DoubtJackServer();
    mRunning = false;
    if (mOnError)
      mOnError(RtAudioError::SYSTEM_ERROR, mFailedWhileRunning.load(std::memory_order_acquire)
                                               ? "the audio stream stopped after an error"
                                               : "the audio stream stopped: its server or device went away");
    return true;
  }

  void GiveUpStream() {
    if (!mRunning || mLost) return;
    mLost = true;
    mRunning = false;
  }

  std::string LastError() override { return mLastError; }

  bool GetServerFormat(uint32_t& sampleRate, uint32_t& period) override {
    return mApi == RtAudio::UNIX_JACK && ReadJackServerFormat(sampleRate, period);
  }

 private:
  struct Device {
    uint32_t id = 0;
    unsigned index = 0;  // RtAudio's index at the last refresh
    AudioDeviceInfo info;
  };

  static int Trampoline(void* output, void* input, unsigned int nFrames, double streamTime, RtAudioStreamStatus status,
                        void* user) {
    auto* link = static_cast<StreamLink*>(user);
    if (link->detached.load(std::memory_order_acquire)) {
      if (output) std::fill_n(static_cast<double*>(output), static_cast<size_t>(link->outputChannels) * nFrames, 0.0);
      return 0;
    }
    link->lastCallbackNs.store(NowNanoseconds(), std::memory_order_relaxed);
    uint32_t flags = 0;
    if (status & RTAUDIO_INPUT_OVERFLOW) flags |= kAudioInputOverflow;
    if (status & RTAUDIO_OUTPUT_UNDERFLOW) flags |= kAudioOutputUnderflow;
    return link->callback(output, input, nFrames, streamTime, flags, link->user);
  }

  // A lost stream whose server still answers stopped after an error on its own thread (a new
  // JACK period): RtAudio leaves it open, so it is closed here, on a thread of its own so that a
  // server that hangs meanwhile holds nobody up. Any other lost stream (its server went away, or
  // stopped answering) is RtAudio's to close when the server's shutdown notice comes: it is kept.
  void ReleaseLostStream() {
    mLink->detached.store(true, std::memory_order_release);
    if (mFailedWhileRunning.load(std::memory_order_acquire) && (mApi != RtAudio::UNIX_JACK || JackServerAnswers())) {
      RunBounded([audio = std::shared_ptr<RtAudio>(std::move(mAudio)), link = std::shared_ptr<StreamLink>(std::move(mLink))] {
        try {
          if (audio->isStreamOpen()) audio->closeStream();
        } catch (const RtAudioError&) {
        }
      }, kJackAnswerLimit);
      return;
    }
    LostStreams().push_back(new LostStream{std::move(mAudio), std::move(mLink)});
  }

  // RtAudio's stream errors. During one of our calls they belong to that call (RtAudio then
  // returns normally); on the stream's own thread they mean the stream has stopped processing.
  static void ErrorTrampoline(RtAudioError::Type type, const std::string& text) {
    RtAudioBackend* owner = sStreamOwner.load(std::memory_order_acquire);
    if (tInCall && owner) {
      owner->mCallError = true;
      owner->mLastError = text;
    } else if (owner) {
      owner->mFailedWhileRunning.store(true, std::memory_order_release);
    }
    sErrorSink(type, text);
  }

  template <typename Call>
  bool Guard(Call&& call) {
    sErrorSink = mOnError ? mOnError : [](int, const std::string&) {};
    mCallError = false;
    tInCall = true;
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
    tInCall = false;
    return ok;
  }

  int Fail(const char* text) {
    mLastError = text;
    if (mOnError) mOnError(RtAudioError::INVALID_USE, text);
    return 1;
  }

  // RtAudio only prints its warnings (a server it cannot reach while listing devices); they are
  // caught from the error stream so that an empty list can say why.
  template <typename Call>
  std::string CaptureWarnings(Call&& call) {
    std::ostringstream captured;
    std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
    mAudio->showWarnings(true);
    call();
    mAudio->showWarnings(false);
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
    if (mLost) return;
    mLastError.clear();
    // Listing goes through the JACK look client, whose opening waits for ever on a server that is
    // stopped.
    if (mApi == RtAudio::UNIX_JACK && !JackServerMayBeAsked()) {
      mLastError = "the JACK server does not answer";
      mDevices.clear();
      return;
    }
    std::vector<Device> devices;
    const std::string warnings = CaptureWarnings([&] { Guard([&] {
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
    }); });
    if (devices.empty() && mLastError.empty())
      mLastError = warnings.empty() ? std::string("no audio devices found") : warnings;
    // JACK's own ports come first.
    std::stable_partition(devices.begin(), devices.end(), [](const Device& d) { return d.info.name == "system"; });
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

  // The system's default devices: "default" on ALSA and "system" on JACK when they are there,
  // else the device RtAudio flags, else the first with channels of that direction.
  void MarkDefaults(std::vector<Device>& devices) const {
    const char* preferred = mApi == RtAudio::LINUX_ALSA ? "default" : mApi == RtAudio::UNIX_JACK ? "system" : "";
    auto pick = [&](auto channels, auto flag) {
      Device* chosen = nullptr;
      for (Device& d : devices)
        if (channels(d) > 0 && d.info.name == preferred) chosen = chosen ? chosen : &d;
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

  static inline AudioErrorFunc sErrorSink = [](int, const std::string&) {};
  // The back end whose stream RtAudio's error callback (which carries no user data) reports on.
  static inline std::atomic<RtAudioBackend*> sStreamOwner{nullptr};
  static inline thread_local bool tInCall = false;

  RtAudio::Api mApi;
  AudioErrorFunc mOnError;
  std::unique_ptr<RtAudio> mAudio;
  std::vector<Device> mDevices;
  std::map<std::string, uint32_t> mIds;
  std::unique_ptr<StreamLink> mLink = std::make_unique<StreamLink>();
  bool mRunning = false;
  bool mLost = false;
  bool mCallError = false;  // an error came through the callback during the current call
  std::string mLastError;
  std::atomic<bool> mFailedWhileRunning{false};
  int64_t mPeriodNs = 0;
};

}  // namespace

std::unique_ptr<AudioBackend> MakeRtAudioBackend(uint32_t driverIndex, AudioErrorFunc onError) {
  uint32_t index = 0;
  for (const Driver& driver : kDrivers) {
    if (!IsCompiled(driver.api)) continue;
    if (index++ != driverIndex) continue;
    try {
      return std::make_unique<RtAudioBackend>(driver.api, onError);
    } catch (const std::exception& error) {
      if (onError) onError(RtAudioError::DRIVER_ERROR, error.what());
      return nullptr;
    }
  }
  return nullptr;
}

}  // namespace frame
