// The JACK driver: one client of our own, "tolvane", made directly with libjack. The same client
// lists the devices (the other clients' audio ports), carries the stream's two output ports and
// hears the server's notices: its shutdown, xruns, new periods and connections.
#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/audio_backend.h"
#include "app/jack_client_open.h"

namespace frame {

namespace {

constexpr const char* kClientName = "tolvane";
constexpr uint32_t kMaxChannels = 2;
// The host's callback is handed at most this many frames at a time; a longer period (a server
// may change it while running) is played in several calls.
constexpr uint32_t kChunkFrames = 2048;
// A running server that has not run the client for this long (and eight periods) no longer wakes
// it: the stream is lost.
constexpr double kStallSeconds = 0.5;

std::string ClientOf(const std::string& port) { return port.substr(0, port.find(':')); }

std::string ShortName(const std::string& port) {
  const size_t colon = port.find(':');
  return colon == std::string::npos ? port : port.substr(colon + 1);
}

// The JACK ports of one type and direction, in the server's order.
std::vector<std::string> ListPorts(jack_client_t* client, unsigned long flags) {
  std::vector<std::string> names;
  if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags)) {
    for (const char** port = ports; *port; ++port) names.emplace_back(*port);
    jack_free(ports);
  }
  return names;
}

class JackAudioBackend final : public AudioBackend {
 public:
  explicit JackAudioBackend(AudioErrorFunc onError) : mOnError(onError) {}

  ~JackAudioBackend() override { CloseClient(); }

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
                 AudioCallbackFunc callback, void* user, const std::string&) override {
    if (mPortsOpen) return Fail("a stream is open already");
    if (!Connect()) return 1;
    const Device* device = Find(output.deviceId);
    if (!device) return Fail("no such audio device");
    if (output.nChannels == 0 || output.nChannels > kMaxChannels) return Fail("the stream asks for too many channels");
    const jack_nframes_t rate = jack_get_sample_rate(mClient);
    if (sampleRate != 0 && sampleRate != rate)
      return Fail("the JACK server runs at " + std::to_string(rate) + " Hz, not " + std::to_string(sampleRate) + " Hz");
    mTargets.clear();
    const std::vector<std::string> inputs = DeviceInputs(device->info.name);
    for (uint32_t c = 0; c < output.nChannels; ++c)
      mTargets.push_back(output.firstChannel + c < inputs.size() ? inputs[output.firstChannel + c] : std::string());
    for (uint32_t c = 0; c < output.nChannels; ++c) {
      const std::string name = "outport " + std::to_string(c);
      mPorts[c] = jack_port_register(mClient, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
      if (!mPorts[c]) {
        UnregisterPorts();
        return Fail("the JACK server did not make the port \"" + name + "\"");
      }
    }
    mChannels = output.nChannels;
    mPortsOpen = true;
    mCallback = callback;
    mUser = user;
    mRate = rate;
    bufferFrames = jack_get_buffer_size(mClient);
    return 0;
  }

  int StartStream() override {
    if (!mPortsOpen || mRunning) return Fail("no stream to start");
    mLastError.clear();
    mCycles.store(0, std::memory_order_relaxed);
    mStall.Reset(mClient, 0);
    auto activated = std::make_shared<std::atomic<int>>(-1);
    jack_client_t* client = mClient;
    if (!RunJackCall([client, activated] { activated->store(jack_activate(client)); })) {
      // The call goes on by itself and may still write: it owns nothing of ours from here on.
      mClient = nullptr;
      mPortsOpen = false;
      return Fail("the JACK server does not answer");
    }
    if (activated->load() != 0) return Fail("the JACK server did not start the client");
    mActive = true;
    for (uint32_t c = 0; c < mChannels; ++c) {
      if (mTargets[c].empty()) continue;
      const int result = jack_connect(mClient, jack_port_name(mPorts[c]), mTargets[c].c_str());
      if (result != 0 && result != EEXIST) {
        Deactivate();
        return Fail("the JACK server refused the connection to " + mTargets[c]);
      }
    }
    mRunning = true;
    ReadConnections();
    return 0;
  }

  int AbortStream() override {
    if (!mRunning) return 1;
    if (!IsStreamLost() && !Deactivate()) return 1;
    mRunning = false;
    return 0;
  }

  void CloseStream() override {
    if (!mPortsOpen) return;
    const bool lost = IsStreamLost();
    mRunning = false;
    if (lost) {
      // A client that its server let go of (or no longer runs) is closed whole: the next stream
      // gets a new one.
      CloseClient();
      return;
    }
    if (mConnectionsChanged.exchange(false)) ReadConnections();
    if (!Deactivate()) {
      CloseClient();
      return;
    }
    UnregisterPorts();
  }

  bool IsStreamOpen() override { return mPortsOpen; }
  bool IsStreamRunning() override { return mRunning && !IsStreamLost(); }
  uint32_t GetStreamSampleRate() override { return mPortsOpen ? mRate : 0; }

  bool IsStreamLost() override {
    if (mLost) return true;
    if (!mRunning) return false;
    if (mShutdown.load(std::memory_order_acquire)) {
      mLost = true;
      mLastError = "the JACK server closed the client";
      if (!mShutdownReason.empty()) mLastError += ": " + mShutdownReason;
      Report(mLastError);
      return true;
    }
    if (mStall.Stalled(mClient, mCycles.load(std::memory_order_relaxed))) {
      mLost = true;
      mLastError = "the JACK server no longer runs the client";
      Report(mLastError);
      return true;
    }
    if (mConnectionsChanged.exchange(false)) ReadConnections();
    return false;
  }

  bool GetServerFormat(uint32_t& sampleRate, uint32_t& period) override {
    if (!Connect()) return false;
    sampleRate = jack_get_sample_rate(mClient);
    period = jack_get_buffer_size(mClient);
    return sampleRate > 0 && period > 0;
  }

  std::vector<std::pair<std::string, std::string>> StreamConnections() override { return mConnections; }

  void RestoreConnections(const std::vector<std::pair<std::string, std::string>>& connections) override {
    if (!mPortsOpen || mLost) return;
    const std::string own = OwnPrefix();
    for (const auto& [port, other] : connections) {
      if (ClientOf(other) == ClientOf(own)) continue;  // never to our own ports
      const auto* ours = std::find_if(mPorts.begin(), mPorts.begin() + mChannels, [&](jack_port_t* p) {
        return p && ShortName(jack_port_name(p)) == port;
      });
      if (ours == mPorts.begin() + mChannels || !jack_port_by_name(mClient, other.c_str())) continue;
      jack_connect(mClient, jack_port_name(*ours), other.c_str());
    }
    ReadConnections();
  }

  std::string LastError() override { return mLastError; }

 private:
  struct Device {
    uint32_t id = 0;
    AudioDeviceInfo info;
  };

  // Opens the client when there is none; false (with the reason) when no server answers.
  bool Connect() {
    if (mClient) return true;
    std::string why;
    mClient = OpenJackClient(kClientName, why);
    if (!mClient) {
      mLastError = why;
      Report(why);
      return false;
    }
    mShutdown.store(false, std::memory_order_relaxed);
    mShutdownReason.clear();
    mLost = false;
    jack_set_process_callback(mClient, &Process, this);
    // jackd calls the one with a reason, PipeWire's library the plain one.
    jack_on_shutdown(mClient, &OnPlainShutdown, this);
    jack_on_info_shutdown(mClient, &OnShutdown, this);
    jack_set_xrun_callback(mClient, &OnXrun, this);
    jack_set_port_connect_callback(mClient, &OnConnect, this);
    return true;
  }

  // False when the server did not answer: the stream is then lost.
  bool Deactivate() {
    if (!mActive || !mClient) return true;
    jack_client_t* client = mClient;
    mActive = false;
    if (RunJackCall([client] { jack_deactivate(client); })) return true;
    mLost = true;
    mLastError = "the JACK server does not answer";
    return false;
  }

  void UnregisterPorts() {
    for (jack_port_t*& port : mPorts) {
      if (port && mClient) jack_port_unregister(mClient, port);
      port = nullptr;
    }
    mPortsOpen = false;
    mChannels = 0;
  }

  // Closes the client and ends its threads. A server that does not answer holds only the thread
  // that closes.
  void CloseClient() {
    if (!mClient) return;
    jack_client_t* client = mClient;
    mClient = nullptr;
    mActive = false;
    mRunning = false;
    mPortsOpen = false;
    mChannels = 0;
    mPorts.fill(nullptr);
    mDevices.clear();
    CloseJackClient(client);
  }

  // Our own ports' prefix, "tolvane:" (or the name the server gave a second client of that name).
  std::string OwnPrefix() const { return mClient ? std::string(jack_get_client_name(mClient)) + ":" : std::string(); }

  // The input ports of the device (a client of the server), which the stream plays into.
  std::vector<std::string> DeviceInputs(const std::string& device) {
    std::vector<std::string> inputs;
    for (const std::string& port : ListPorts(mClient, JackPortIsInput))
      if (ClientOf(port) == device) inputs.push_back(port);
    return inputs;
  }

  // Every other client with audio ports to play into is an output device, and every client with
  // physical capture ports an input device; "system" (the sound card) is the default, else the
  // first with physical ports, else the first of each direction.
  void Refresh() {
    if (!Connect()) {
      mDevices.clear();
      return;
    }
    mLastError.clear();
    const std::string own = ClientOf(OwnPrefix());
    std::vector<Device> devices;
    std::map<std::string, bool> physical;
    auto add = [&](unsigned long flags, bool playback) {
      for (const std::string& port : ListPorts(mClient, flags)) {
        const std::string client = ClientOf(port);
        if (client == own) continue;
        auto found = std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.info.name == client; });
        if (found == devices.end()) {
          Device device;
          device.info.name = client;
          devices.push_back(device);
          found = devices.end() - 1;
        }
        (playback ? found->info.outputChannels : found->info.inputChannels)++;
        if (jack_port_t* p = jack_port_by_name(mClient, port.c_str()); p && (jack_port_flags(p) & JackPortIsPhysical))
          physical[client] = true;
      }
    };
    add(JackPortIsInput, true);
    // Only sound cards record: another program's playback is no input device.
    add(JackPortIsOutput | JackPortIsPhysical, false);
    const uint32_t rate = jack_get_sample_rate(mClient);
    for (Device& device : devices) {
      device.info.sampleRates = {rate};
      device.info.preferredSampleRate = rate;
      auto [entry, added] = mIds.try_emplace(device.info.name, static_cast<uint32_t>(mIds.size()));
      device.id = entry->second;
    }
    auto pick = [&](auto channels, auto flag) {
      Device* chosen = nullptr;
      for (Device& d : devices)
        if (!chosen && channels(d) > 0 && d.info.name == "system") chosen = &d;
      for (Device& d : devices)
        if (!chosen && channels(d) > 0 && physical[d.info.name]) chosen = &d;
      for (Device& d : devices)
        if (!chosen && channels(d) > 0) chosen = &d;
      if (chosen) flag(*chosen) = true;
    };
    pick([](const Device& d) { return d.info.inputChannels; }, [](Device& d) -> bool& { return d.info.isDefaultInput; });
    pick([](const Device& d) { return d.info.outputChannels; }, [](Device& d) -> bool& { return d.info.isDefaultOutput; });
    if (devices.empty()) mLastError = "the JACK server has no audio ports to play into";
    mDevices = std::move(devices);
  }

  const Device* Find(uint32_t id) {
    if (mDevices.empty()) Refresh();
    for (const Device& device : mDevices)
      if (device.id == id) return &device;
    return nullptr;
  }

  // Main thread: the connections of our ports that the player made, kept for the next stream. The
  // ones to the device are the stream's own: a stream on another device must not keep them.
  void ReadConnections() {
    if (!mPortsOpen || !mClient || mShutdown.load(std::memory_order_acquire)) return;
    std::vector<std::pair<std::string, std::string>> connections;
    for (uint32_t c = 0; c < mChannels; ++c) {
      const std::string own = ShortName(jack_port_name(mPorts[c]));
      if (const char** others = jack_port_get_all_connections(mClient, mPorts[c])) {
        for (const char** other = others; *other; ++other)
          if (c >= mTargets.size() || mTargets[c] != *other) connections.emplace_back(own, *other);
        jack_free(others);
      }
    }
    mConnections = std::move(connections);
  }

  int Fail(const std::string& why) {
    mLastError = why;
    Report(why);
    return 1;
  }

  void Report(const std::string& text) const {
    if (mOnError) mOnError(0, text);
  }

  static int Process(jack_nframes_t frames, void* self) {
    auto* backend = static_cast<JackAudioBackend*>(self);
    backend->mCycles.fetch_add(1, std::memory_order_relaxed);
    const uint32_t channels = backend->mChannels;
    std::array<float*, kMaxChannels> outputs{};
    for (uint32_t c = 0; c < channels; ++c)
      outputs[c] = static_cast<float*>(jack_port_get_buffer(backend->mPorts[c], frames));
    uint32_t status = backend->mXrun.exchange(false, std::memory_order_relaxed) ? uint32_t{kAudioOutputUnderflow} : 0u;
    for (jack_nframes_t done = 0; done < frames;) {
      const uint32_t count = std::min<uint32_t>(frames - done, kChunkFrames);
      double* buffer = backend->mBuffer.data();
      backend->mCallback(buffer, nullptr, count, 0.0, status, backend->mUser);
      status = 0;
      for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t i = 0; i < count; ++i) outputs[c][done + i] = static_cast<float>(buffer[c * count + i]);
      done += count;
    }
    return 0;
  }

  static void OnShutdown(jack_status_t, const char* reason, void* self) {
    auto* backend = static_cast<JackAudioBackend*>(self);
    // Written before the flag, read only after it; the libraries call one of the two handlers.
    if (backend->mShutdown.load(std::memory_order_acquire)) return;
    backend->mShutdownReason = reason ? reason : "";
    backend->mShutdown.store(true, std::memory_order_release);
  }

  static void OnPlainShutdown(void* self) {
    static_cast<JackAudioBackend*>(self)->mShutdown.store(true, std::memory_order_release);
  }

  static int OnXrun(void* self) {
    static_cast<JackAudioBackend*>(self)->mXrun.store(true, std::memory_order_relaxed);
    return 0;
  }

  static void OnConnect(jack_port_id_t, jack_port_id_t, int, void* self) {
    static_cast<JackAudioBackend*>(self)->mConnectionsChanged.store(true, std::memory_order_release);
  }

  AudioErrorFunc mOnError;
  jack_client_t* mClient = nullptr;
  bool mActive = false;
  bool mPortsOpen = false;
  bool mRunning = false;
  bool mLost = false;
  std::array<jack_port_t*, kMaxChannels> mPorts{};
  uint32_t mChannels = 0;
  uint32_t mRate = 0;
  std::vector<std::string> mTargets;  // the device ports each of ours plays into
  AudioCallbackFunc mCallback = nullptr;
  void* mUser = nullptr;
  std::array<double, kMaxChannels * kChunkFrames> mBuffer{};
  std::vector<Device> mDevices;
  std::map<std::string, uint32_t> mIds;
  std::vector<std::pair<std::string, std::string>> mConnections;
  std::string mLastError;
  std::string mShutdownReason;
  std::atomic<bool> mShutdown{false};
  std::atomic<bool> mXrun{false};
  std::atomic<bool> mConnectionsChanged{false};
  std::atomic<uint64_t> mCycles{0};
  JackStallWatch mStall{kStallSeconds};
};

}  // namespace

std::unique_ptr<AudioBackend> MakeJackAudioBackend(AudioErrorFunc onError) {
  return std::make_unique<JackAudioBackend>(onError);
}

}  // namespace frame
