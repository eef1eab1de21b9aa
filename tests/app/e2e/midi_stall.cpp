// A JACK MIDI client of the host that its server stops waking, as libjack can leave one: once the
// client runs and is connected, its process callback is held (it never finishes, and the server
// reports it late every cycle), and the host's watchdog must make the client again, with its port
// and its connection, so that MIDI passes once more.
//   midi_stall input|output   exit status 0 when the client came back and MIDI passed
// Needs a running JACK server (JACK_DEFAULT_SERVER).
#include <dlfcn.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "app/midi_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// The host's clients register their callbacks through this definition, which wraps the one of
// registration gHeldRegistration (the output's client comes after the input that lists for it):
// once gHold is set, it no longer returns (until it is cancelled with its client, or after a
// safety limit).
std::atomic<int> gRegistrations{0};
std::atomic<int> gHeldRegistration{0};
std::atomic<bool> gHold{false};
JackProcessCallback gFirstCallback = nullptr;

int FirstProcess(jack_nframes_t frames, void* arg) {
  if (!gHold.load()) return gFirstCallback(frames, arg);
  const auto limit = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < limit) usleep(1000);  // a cancellation point: closing the client ends it
  return 0;
}

}  // namespace

extern "C" int jack_set_process_callback(jack_client_t* client, JackProcessCallback callback, void* arg) {
  using Real = int (*)(jack_client_t*, JackProcessCallback, void*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "jack_set_process_callback"));
  if (gRegistrations.fetch_add(1) == gHeldRegistration.load()) {
    gFirstCallback = callback;
    return real(client, &FirstProcess, arg);
  }
  return real(client, callback, arg);
}

namespace {

// The other side: a plain client with one MIDI port of each direction. Its output sends a note
// every cycle; its input counts the events it receives; its cycles show the graph running.
struct Peer {
  jack_client_t* client = nullptr;
  jack_port_t* out = nullptr;
  jack_port_t* in = nullptr;
  std::atomic<uint64_t> cycles{0};
  std::atomic<uint64_t> received{0};

  static int Process(jack_nframes_t frames, void* self) {
    auto* peer = static_cast<Peer*>(self);
    peer->cycles.fetch_add(1);
    void* out = jack_port_get_buffer(peer->out, frames);
    jack_midi_clear_buffer(out);
    const unsigned char note[] = {0x90, 60, 100};
    jack_midi_event_write(out, 0, note, sizeof note);
    peer->received.fetch_add(jack_midi_get_event_count(jack_port_get_buffer(peer->in, frames)));
    return 0;
  }
};

bool g_failed = false;
void Check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
  if (!ok) g_failed = true;
}

std::atomic<uint64_t> gDelivered{0};
void Receive(const unsigned char* bytes, size_t size, void*) {
  if (size == 3 && bytes[0] == 0x90) gDelivered.fetch_add(1);
}

// Waits up to seconds for ready().
template <typename Ready>
bool Within(double seconds, Ready&& ready) {
  const auto limit = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < limit) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ready();
}

}  // namespace

int main(int argc, char** argv) {
  const bool input = argc > 1 && std::strcmp(argv[1], "input") == 0;
  if (argc < 2 || (!input && std::strcmp(argv[1], "output") != 0)) {
    std::fprintf(stderr, "usage: %s input|output\n", argv[0]);
    return 2;
  }
  // The host's client first: its callback is the one held.
  const std::string clientName = input ? "RtMidi Input Client" : "RtMidi Output Client";
  // An output lists through an input's client and opens its own with its port.
  gHeldRegistration.store(input ? 0 : 1);
  std::unique_ptr<frame::MidiClient> lister = input ? nullptr : frame::MakeJackMidiInput("stall lister", nullptr);
  std::unique_ptr<frame::MidiClient> host =
      input ? frame::MakeJackMidiInput(clientName, nullptr) : lister ? frame::MakeJackMidiOutput(clientName, *lister) : nullptr;
  if (!host) {
    std::printf("FAIL: no JACK server\n");
    return 1;
  }
  host->SetReceiver(&Receive, nullptr);
  const std::string portName = input ? "To tolvane" : "From tolvane";
  Check(host->OpenVirtualPort(portName), "the host's port opens");

  Peer peer;
  peer.client = jack_client_open("stall peer", JackNoStartServer, nullptr);
  if (!peer.client) return 1;
  peer.out = jack_port_register(peer.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  peer.in = jack_port_register(peer.client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(peer.client, &Peer::Process, &peer);
  jack_activate(peer.client);
  const std::string hostPort = clientName + ":" + portName;
  const int connected = input ? jack_connect(peer.client, "stall peer:out", hostPort.c_str())
                              : jack_connect(peer.client, hostPort.c_str(), "stall peer:in");
  Check(connected == 0, "the peer connects to the host's port");

  if (input) Check(Within(2.0, [] { return gDelivered.load() > 0; }), "MIDI reaches the running host");

  // The server stops waking the host's client.
  gHold.store(true);
  Check(!host->RestartIfStalled(), "not made again before the stall has lasted");

  const auto heldSince = Clock::now();
  bool remade = false;
  Within(3.0, [&] { return remade = host->RestartIfStalled(); });
  const double after = std::chrono::duration<double>(Clock::now() - heldSince).count();
  std::printf("made again after %.2f s of polling\n", after);
  Check(remade, "the stalled client is made again");

  const uint64_t cyclesRemade = peer.cycles.load();
  Check(Within(2.0, [&] { return peer.cycles.load() > cyclesRemade + 20; }), "the server runs the other client");
  gDelivered.store(0);
  jack_port_t* own = jack_port_by_name(peer.client, hostPort.c_str());
  Check(own != nullptr, "the host's port is there again under its name");
  Check(own && jack_port_connected_to(own, input ? "stall peer:out" : "stall peer:in"),
        "the port's connection is made again");
  if (input) {
    Check(Within(2.0, [] { return gDelivered.load() > 0; }), "MIDI reaches the host again");
  } else {
    const uint64_t seen = peer.received.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Check(peer.received.load() == seen, "the output sends nothing of its own");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Check(!host->RestartIfStalled(), "a running client is not made again");

  host.reset();
  jack_client_close(peer.client);
  std::printf(g_failed ? "midi stall %s: FAILED\n" : "midi stall %s: ok\n", argv[1]);
  return g_failed ? 1 : 0;
}
