#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <iostream>

#include "app/jack_client_open.h"
#include "app/midi_client.h"

namespace frame {

namespace {

bool IsTiming(unsigned char status) { return status == 0xF8 || status == 0xF1; }

// A callback that misses this long a stretch of the server's cycles (and eight periods) is not
// being woken.
constexpr double kStallSeconds = 0.3;

// A JACK MIDI input or output with a client of its own, which notices when the server no longer
// wakes it or lets it go. The input hands every event to the receiver as it came, so that one
// rule, the receiver's, splits a system-exclusive message that a status byte interrupts, and counts
// every source disconnected from its port. The output has a client only while its port is open
// (it lists through the input's client) and sends nothing yet: each cycle it leaves its port's
// buffer empty.
class JackMidiClient final : public MidiClient {
 public:
  JackMidiClient(jack_client_t* client, std::string clientName, bool input, JackMidiClient* lister = nullptr)
      : mClientName(std::move(clientName)), mInput(input), mLister(lister) {
    if (client) Start(client);
  }

  ~JackMidiClient() override { CloseClient(); }

  // The ports on the other side: sources for an input, destinations for an output.
  bool PortNames(std::vector<std::string>& names) override {
    names.clear();
    jack_client_t* client = mClient ? mClient : mLister ? mLister->mClient : nullptr;
    if (!client || IsLost() || (mLister && mLister->IsLost())) return false;
    const char** ports =
        jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, mInput ? JackPortIsOutput : JackPortIsInput);
    if (!ports) return true;
    for (const char** port = ports; *port; ++port) names.emplace_back(*port);
    jack_free(ports);
    return true;
  }

  bool OpenPort(unsigned index, const std::string& portName) override {
    std::vector<std::string> others;
    PortNames(others);
    if (index >= others.size()) {
      mLastError = "no such port";
      return false;
    }
    return Register(portName) && Connect(others[index]);
  }

  bool OpenVirtualPort(const std::string& portName) override { return Register(portName); }

  void ClosePort() override {
    mPortName.clear();
    if (!mInput) {
      CloseClient();  // an output with no port runs no client; its port goes with it
      return;
    }
    jack_port_t* port = mPort.exchange(nullptr);
    if (port && mClient && !IsLost()) jack_port_unregister(mClient, port);
  }

  bool IsLost() const override { return mClient && mShutdown.load(std::memory_order_acquire); }

  uint64_t Disconnections() const override { return mDisconnections.load(std::memory_order_acquire); }

  bool IsPortOpen() const override { return mPort.load() != nullptr; }

  int ConnectionCount() override {
    if (!mInput) return -1;
    jack_port_t* port = mPort.load();
    return port && !IsLost() ? jack_port_connected(port) : 0;
  }

  std::string LastError() const override { return mLastError; }

  void SetReceiver(Receiver receiver, void* user) override {
    if (!mInput) return;
    mUser.store(user);
    mReceiver.store(receiver);
  }

  bool RestartIfStalled() override {
    if (!mClient || IsLost() || !mStall.Stalled(mClient, mCycles.load(std::memory_order_relaxed))) return false;
    std::vector<std::string> others;
    if (jack_port_t* port = mPort.load()) {
      if (const char** connected = jack_port_get_connections(port)) {
        for (const char** name = connected; *name; ++name) others.emplace_back(*name);
        jack_free(connected);
      }
    }
    const std::string portName = mPortName;
    // The old client goes first, so that the new one takes its name.
    mPort.store(nullptr);
    mPortName.clear();
    CloseClient();
    std::string why;
    jack_client_t* client = OpenJackClient(mClientName.c_str(), why);
    if (!client) {
      std::cerr << "tolvane: the JACK MIDI " << Direction() << " cannot be made again\n";
      return true;
    }
    Start(client);
    if (!portName.empty() && Register(portName))
      for (const std::string& other : others) Connect(other);
    return true;
  }

 private:
  const char* Direction() const { return mInput ? "input" : "output"; }

  void Start(jack_client_t* client) {
    mClient = client;
    mShutdown.store(false, std::memory_order_relaxed);
    mNoticeClient.store(client, std::memory_order_release);
    jack_set_process_callback(mClient, mInput ? &ProcessInput : &ProcessOutput, this);
    // jackd calls the one with a reason, PipeWire's library the plain one.
    jack_on_shutdown(mClient, &OnPlainShutdown, this);
    jack_on_info_shutdown(mClient, &OnShutdown, this);
    if (mInput) jack_set_port_connect_callback(mClient, &OnConnect, this);
    mStall.Reset(mClient, mCycles.load(std::memory_order_relaxed));
    if (jack_activate(mClient) != 0) std::cerr << "tolvane: the JACK MIDI " << Direction() << " cannot be activated\n";
  }

  void CloseClient() {
    if (!mClient) return;
    jack_client_t* client = mClient;
    mClient = nullptr;
    mPort.store(nullptr);
    CloseJackClient(client);
  }

  bool Register(const std::string& portName) {
    if (mPort.load()) return true;
    if (!mClient && !mInput) {
      // The output's client comes with its port.
      std::string why;
      if (jack_client_t* client = OpenJackClient(mClientName.c_str(), why)) {
        Start(client);
      } else {
        mLastError = why;
        return false;
      }
    }
    if (!mClient) return false;
    jack_port_t* port = jack_port_register(mClient, portName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                           mInput ? JackPortIsInput : JackPortIsOutput, 0);
    if (!port) {
      mLastError = "the JACK server did not make the port \"" + portName + "\"";
      return false;
    }
    mPortName = portName;
    mPort.store(port);
    return true;
  }

  bool Connect(const std::string& other) {
    const char* own = jack_port_name(mPort.load());
    const int result =
        mInput ? jack_connect(mClient, other.c_str(), own) : jack_connect(mClient, own, other.c_str());
    if (result != 0 && result != EEXIST) {
      mLastError = "the JACK server refused the connection " + std::string(mInput ? "from " : "to ") + other;
      return false;
    }
    return true;
  }

  static int ProcessInput(jack_nframes_t frames, void* self) {
    auto* input = static_cast<JackMidiClient*>(self);
    input->mCycles.fetch_add(1, std::memory_order_relaxed);
    jack_port_t* port = input->mPort.load(std::memory_order_acquire);
    const Receiver receiver = input->mReceiver.load(std::memory_order_acquire);
    if (!port || !receiver) return 0;
    void* user = input->mUser.load(std::memory_order_acquire);
    void* buffer = jack_port_get_buffer(port, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
      const unsigned char status = event.buffer[0];
      if (status < 0x80 || IsTiming(status)) continue;
      receiver(event.buffer, event.size, user);
    }
    return 0;
  }

  static void OnShutdown(jack_status_t, const char*, void* self) { OnPlainShutdown(self); }
  static void OnPlainShutdown(void* self) {
    static_cast<JackMidiClient*>(self)->mShutdown.store(true, std::memory_order_release);
  }

  // The server's thread of notices: a source disconnected from our port is counted at once.
  static void OnConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self) {
    auto* input = static_cast<JackMidiClient*>(self);
    jack_client_t* client = input->mNoticeClient.load(std::memory_order_acquire);
    if (connected || !client) return;
    jack_port_t* own = input->mPort.load(std::memory_order_acquire);
    if (own && (jack_port_by_id(client, b) == own || jack_port_by_id(client, a) == own))
      input->mDisconnections.fetch_add(1, std::memory_order_acq_rel);
  }

  static int ProcessOutput(jack_nframes_t frames, void* self) {
    auto* output = static_cast<JackMidiClient*>(self);
    output->mCycles.fetch_add(1, std::memory_order_relaxed);
    if (jack_port_t* port = output->mPort.load(std::memory_order_acquire))
      jack_midi_clear_buffer(jack_port_get_buffer(port, frames));
    return 0;
  }

  const std::string mClientName;
  const bool mInput;
  JackMidiClient* const mLister;  // the output's: the input, whose client lists the ports
  jack_client_t* mClient = nullptr;
  std::atomic<bool> mShutdown{false};
  std::atomic<jack_client_t*> mNoticeClient{nullptr};  // the client, for its own thread of notices
  std::atomic<uint64_t> mDisconnections{0};
  std::string mPortName;  // of the open port
  std::atomic<jack_port_t*> mPort{nullptr};
  std::atomic<Receiver> mReceiver{nullptr};
  std::atomic<void*> mUser{nullptr};
  std::string mLastError;
  std::atomic<uint64_t> mCycles{0};  // process callbacks so far
  JackStallWatch mStall{kStallSeconds};
};

}  // namespace

std::unique_ptr<MidiClient> MakeJackMidiInput(const std::string& clientName, std::string* why) {
  std::string reason;
  jack_client_t* client = OpenJackClient(clientName.c_str(), reason);
  if (!client) {
    if (why) *why = reason;
    return nullptr;  // no server: nothing to list, and the caller says what it needs
  }
  return std::make_unique<JackMidiClient>(client, clientName, true);
}

std::unique_ptr<MidiClient> MakeJackMidiOutput(const std::string& clientName, MidiClient& input) {
  return std::make_unique<JackMidiClient>(nullptr, clientName, false, dynamic_cast<JackMidiClient*>(&input));
}

}  // namespace frame
