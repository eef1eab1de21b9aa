#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <iostream>

#include "app/midi_client.h"

namespace frame {

namespace {

bool IsTiming(unsigned char status) { return status == 0xF8 || status == 0xF1; }

// A callback that misses this long a stretch of the server's cycles is not being woken.
constexpr jack_nframes_t kStallPeriods = 8;
constexpr double kStallSeconds = 0.3;

// A JACK MIDI input or output with a client of its own, which notices when the server no longer
// wakes it. The input hands every event to the receiver as it came, so that one rule, the
// receiver's, splits a system-exclusive message that a status byte interrupts. The output sends
// nothing yet: each cycle it leaves its port's buffer empty.
class JackMidiClient final : public MidiClient {
 public:
  JackMidiClient(jack_client_t* client, std::string clientName, bool input)
      : mClientName(std::move(clientName)), mInput(input) {
    Start(client);
  }

  // Only while the server runs: the host never deletes a client whose server went away.
  ~JackMidiClient() override {
    if (mClient) jack_client_close(mClient);
  }

  // The ports on the other side: sources for an input, destinations for an output.
  bool PortNames(std::vector<std::string>& names) override {
    names.clear();
    if (!mClient) return false;
    const char** ports =
        jack_get_ports(mClient, nullptr, JACK_DEFAULT_MIDI_TYPE, mInput ? JackPortIsOutput : JackPortIsInput);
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
    jack_port_t* port = mPort.exchange(nullptr);
    if (port && mClient) jack_port_unregister(mClient, port);
    mPortName.clear();
  }

  bool IsPortOpen() const override { return mPort.load() != nullptr; }

  int ConnectionCount() override {
    if (!mInput) return -1;
    jack_port_t* port = mPort.load();
    return port ? jack_port_connected(port) : 0;
  }

  std::string LastError() const override { return mLastError; }

  void SetReceiver(Receiver receiver, void* user) override {
    if (!mInput) return;
    mUser.store(user);
    mReceiver.store(receiver);
  }

  bool RestartIfStalled() override {
    if (!mClient || !Stalled()) return false;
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
    jack_client_close(mClient);
    mClient = nullptr;
    jack_client_t* client = jack_client_open(mClientName.c_str(), JackNoStartServer, nullptr);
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
    jack_set_process_callback(mClient, mInput ? &ProcessInput : &ProcessOutput, this);
    mSeenCycles = mCycles.load(std::memory_order_relaxed);
    mSeenAtFrame = jack_last_frame_time(mClient);
    if (jack_activate(mClient) != 0) std::cerr << "tolvane: the JACK MIDI " << Direction() << " cannot be activated\n";
  }

  // Reads only what the server shares with its clients: it never waits for the server.
  bool Stalled() {
    const uint64_t cycles = mCycles.load(std::memory_order_relaxed);
    const jack_nframes_t now = jack_last_frame_time(mClient);
    if (cycles != mSeenCycles) {
      mSeenCycles = cycles;
      mSeenAtFrame = now;
      return false;
    }
    const jack_nframes_t limit = std::max(kStallPeriods * jack_get_buffer_size(mClient),
                                          static_cast<jack_nframes_t>(kStallSeconds * jack_get_sample_rate(mClient)));
    return now - mSeenAtFrame >= limit;
  }

  bool Register(const std::string& portName) {
    if (mPort.load()) return true;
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

  static int ProcessOutput(jack_nframes_t frames, void* self) {
    auto* output = static_cast<JackMidiClient*>(self);
    output->mCycles.fetch_add(1, std::memory_order_relaxed);
    if (jack_port_t* port = output->mPort.load(std::memory_order_acquire))
      jack_midi_clear_buffer(jack_port_get_buffer(port, frames));
    return 0;
  }

  const std::string mClientName;
  const bool mInput;
  jack_client_t* mClient = nullptr;
  std::string mPortName;  // of the open port
  std::atomic<jack_port_t*> mPort{nullptr};
  std::atomic<Receiver> mReceiver{nullptr};
  std::atomic<void*> mUser{nullptr};
  std::string mLastError;
  std::atomic<uint64_t> mCycles{0};  // process callbacks so far
  uint64_t mSeenCycles = 0;
  jack_nframes_t mSeenAtFrame = 0;  // the server's frame time when mSeenCycles was last seen to change
};

}  // namespace

std::unique_ptr<MidiClient> MakeJackMidiClient(bool input, const std::string& clientName) {
  jack_client_t* client = jack_client_open(clientName.c_str(), JackNoStartServer, nullptr);
  if (!client) return nullptr;  // no server: nothing to list, and the caller says what it needs
  return std::make_unique<JackMidiClient>(client, clientName, input);
}

}  // namespace frame
