#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>

#include "app/audio_backend.h"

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
    // A stream that its server dropped is RtAudio's to close; deleting the object later is safe.
    if (mLost) return;
    Guard([&] {
      if (mAudio->isStreamOpen()) mAudio->closeStream();
    });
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

  int OpenStream(const AudioStreamParameters& output, const AudioStreamParameters* input, uint32_t sampleRate,
                 uint32_t& bufferFrames, AudioCallbackFunc callback, void* user,
                 const std::string& streamName) override {
    if (mLost) return Fail("the audio stream was lost; choose the driver again");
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
    mCallback = callback;
    mUser = user;
    unsigned int frames = bufferFrames;
    const bool ok = Guard([&] {
      mAudio->openStream(&outParams, in ? &inParams : nullptr, RTAUDIO_FLOAT64, sampleRate, &frames, &Trampoline, this,
                         &options, &ErrorTrampoline);
    });
    if (!ok) return 1;
    bufferFrames = frames;
    mPeriodNs = sampleRate ? static_cast<int64_t>(1e9 * frames / sampleRate) : 0;
    return 0;
  }

  int StartStream() override {
    if (mLost) return 1;
    mLastCallbackNs.store(NowNanoseconds(), std::memory_order_relaxed);
    const bool ok = Guard([&] { mAudio->startStream(); });
    mRunning = ok;
    return ok ? 0 : 1;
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
    // Callbacks that stop for a second, and for more than twenty periods, mean the stream is gone.
    const int64_t silence = NowNanoseconds() - mLastCallbackNs.load(std::memory_order_relaxed);
    if (silence < std::max<int64_t>(1'000'000'000, 20 * mPeriodNs)) return false;
    mLost = true;
    mRunning = false;
    if (mOnError) mOnError(RtAudioError::SYSTEM_ERROR, "the audio stream stopped: its server or device went away");
    return true;
  }

 private:
  struct Device {
    uint32_t id = 0;
    unsigned index = 0;  // RtAudio's index at the last refresh
    AudioDeviceInfo info;
  };

  static int Trampoline(void* output, void* input, unsigned int nFrames, double streamTime, RtAudioStreamStatus status,
                        void* user) {
    auto* self = static_cast<RtAudioBackend*>(user);
    self->mLastCallbackNs.store(NowNanoseconds(), std::memory_order_relaxed);
    uint32_t flags = 0;
    if (status & RTAUDIO_INPUT_OVERFLOW) flags |= kAudioInputOverflow;
    if (status & RTAUDIO_OUTPUT_UNDERFLOW) flags |= kAudioOutputUnderflow;
    return self->mCallback(output, input, nFrames, streamTime, flags, self->mUser);
  }

  // RtAudio's stream errors; they come on its own threads, so they are only printed.
  static void ErrorTrampoline(RtAudioError::Type type, const std::string& text) { sErrorSink(type, text); }

  template <typename Call>
  bool Guard(Call&& call) {
    sErrorSink = mOnError ? mOnError : [](int, const std::string&) {};
    try {
      call();
      return true;
    } catch (const RtAudioError& error) {
      if (mOnError) mOnError(error.getType(), error.getMessage());
    } catch (const std::exception& error) {
      if (mOnError) mOnError(RtAudioError::UNSPECIFIED, error.what());
    }
    return false;
  }

  int Fail(const char* text) {
    if (mOnError) mOnError(RtAudioError::INVALID_USE, text);
    return 1;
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
    std::vector<Device> devices;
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

  RtAudio::Api mApi;
  AudioErrorFunc mOnError;
  std::unique_ptr<RtAudio> mAudio;
  std::vector<Device> mDevices;
  std::map<std::string, uint32_t> mIds;
  AudioCallbackFunc mCallback = nullptr;
  void* mUser = nullptr;
  bool mRunning = false;
  bool mLost = false;
  int64_t mPeriodNs = 0;
  std::atomic<int64_t> mLastCallbackNs{0};
};

}  // namespace

const std::vector<std::string>& AudioDriverNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const Driver& driver : kDrivers)
      if (IsCompiled(driver.api)) list.push_back(driver.name);
    return list;
  }();
  return names;
}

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
