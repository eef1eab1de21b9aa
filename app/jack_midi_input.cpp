/*
 * Provides a JACK MIDI input on a client that MakeJackMidiInput opens once and the constructor
 * activates with Process as its callback. One input port is registered on demand and may be
 * connected to a listed source. The main thread writes the port, receiver and user through atomics
 * that Process reads each cycle on the server's thread, so these can change while the client runs.
 * Data bytes with no status and timing bytes are dropped, and every other event goes to the
 * receiver unsplit.
 */
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <iostream>

#include "app/midi_client.h"

namespace frame {

namespace {

// 0xF8 is clock and 0xF1 is time code, the two kinds the MidiClient contract drops.
bool IsTiming(unsigned char status) { return status == 0xF8 || status == 0xF1; }

// JACK MIDI input with a client of its own. Every event goes to the receiver as it came, so that
// one rule, the receiver's, splits a system-exclusive message that a status byte interrupts.
class JackMidiInput final : public MidiClient {
 public:
  // The callback is set before activation, so the first cycle already reaches Process.
  explicit JackMidiInput(jack_client_t* client) : mClient(client) {
    jack_set_process_callback(mClient, &Process, this);
    if (jack_activate(mClient) != 0) std::cerr << "tolvane: the JACK MIDI input cannot be activated\n";
  }

  // Only while the server runs: the host never deletes a client whose server went away.
  ~JackMidiInput() override { jack_client_close(mClient); }

  bool PortNames(std::vector<std::string>& names) override {
    names.clear();
    // Other clients' output ports are the sources an input connects from; no list means no
    // sources, still answered true.
    const char** ports = jack_get_ports(mClient, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    if (!ports) return true;
    for (const char** port = ports; *port; ++port) names.emplace_back(*port);
    jack_free(ports);
    return true;
  }

  bool OpenPort(unsigned index, const std::string& portName) override {
    std::vector<std::string> sources;
    // The index refers to the order of this listing, so it must match a list the caller took just
    // before.
    PortNames(sources);
    if (index >= sources.size()) {
      mLastError = "no such port";
      return false;
    }
    // A port registered here stays open even if the connection below fails.
    if (!Register(portName)) return false;
    const int result = jack_connect(mClient, sources[index].c_str(), jack_port_name(mPort.load()));
    // EEXIST means the two ports are already connected, which counts as success.
    if (result != 0 && result != EEXIST) {
      mLastError = "the JACK server refused the connection from " + sources[index];
      return false;
    }
    return true;
  }

  bool OpenVirtualPort(const std::string& portName) override { return Register(portName); }

  void ClosePort() override {
    // The field is cleared before unregistering, so a later Process load sees null.
    jack_port_t* port = mPort.exchange(nullptr);
    if (port) jack_port_unregister(mClient, port);
  }

  bool IsPortOpen() const override { return mPort.load() != nullptr; }

  int ConnectionCount() override {
    jack_port_t* port = mPort.load();
    return port ? jack_port_connected(port) : 0;
  }

  std::string LastError() const override { return mLastError; }

  void SetReceiver(Receiver receiver, void* user) override {
    // User is stored before receiver, so a Process that loads the new receiver also sees its user.
    mUser.store(user);
    mReceiver.store(receiver);
  }

 private:
  bool Register(const std::string& portName) {
    // A second open while a port is open keeps the first port under its first name.
    if (mPort.load()) return true;
    jack_port_t* port = jack_port_register(mClient, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!port) {
      mLastError = "the JACK server did not make the port \"" + portName + "\"";
      return false;
    }
    mPort.store(port);
    return true;
  }

  static int Process(jack_nframes_t frames, void* self) {
    auto* input = static_cast<JackMidiInput*>(self);
    jack_port_t* port = input->mPort.load(std::memory_order_acquire);
    const Receiver receiver = input->mReceiver.load(std::memory_order_acquire);
    // Without a port or a receiver, the cycle's events are left unread.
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

  jack_client_t* mClient;
  std::atomic<jack_port_t*> mPort{nullptr};
  std::atomic<Receiver> mReceiver{nullptr};
  std::atomic<void*> mUser{nullptr};
  std::string mLastError;
};

}  // namespace

std::unique_ptr<MidiClient> MakeJackMidiInput(const std::string& clientName) {
  // JackNoStartServer makes the open fail instead of launching a server; no status is requested,
  // so the message gives no reason.
  jack_client_t* client = jack_client_open(clientName.c_str(), JackNoStartServer, nullptr);
  if (!client) {
    std::cerr << "tolvane: no JACK server for the MIDI input\n";
    return nullptr;
  }
  return std::make_unique<JackMidiInput>(client);
}

}  // namespace frame
