// A MIDI source swapped for another: source A holds three notes, is disconnected from the host's
// input, and source B is connected GAP_MS later; with "third" a source C stays connected
// throughout. The notes of A must end however quickly B takes its place.
//   midi_swap GAP_MS [third]   prints "released at S" (seconds since the start) when A goes
// Needs a running JACK server (JACK_DEFAULT_SERVER) and the host's input "To tolvane".
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr const char* kHostInput = "RtMidi Input Client:To tolvane";

struct Sender {
  jack_client_t* client = nullptr;
  jack_port_t* ports[3] = {};
  std::atomic<bool> sendNotes{false};  // three note-ons on port A at the next cycle

  static int Process(jack_nframes_t frames, void* self) {
    auto* sender = static_cast<Sender*>(self);
    for (jack_port_t* port : sender->ports) jack_midi_clear_buffer(jack_port_get_buffer(port, frames));
    if (sender->sendNotes.exchange(false)) {
      void* out = jack_port_get_buffer(sender->ports[0], frames);
      for (unsigned char key : {60, 64, 67}) {
        const unsigned char note[] = {0x90, key, 100};
        jack_midi_event_write(out, 0, note, sizeof note);
      }
    }
    return 0;
  }
};

std::string PortName(const Sender& sender, int i) { return jack_port_name(sender.ports[i]); }

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s GAP_MS [third]\n", argv[0]);
    return 2;
  }
  const double gap = std::atof(argv[1]) / 1000.0;
  const bool third = argc > 2 && std::strcmp(argv[2], "third") == 0;
  const auto start = std::chrono::steady_clock::now();
  Sender sender;
  sender.client = jack_client_open("swap sender", JackNoStartServer, nullptr);
  if (!sender.client) {
    std::fprintf(stderr, "swap: no JACK server\n");
    return 1;
  }
  const char* names[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i)
    sender.ports[i] = jack_port_register(sender.client, names[i], JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(sender.client, &Sender::Process, &sender);
  if (jack_activate(sender.client) != 0) return 1;
  if (jack_connect(sender.client, PortName(sender, 0).c_str(), kHostInput) != 0) {
    std::fprintf(stderr, "swap: cannot connect to %s\n", kHostInput);
    return 1;
  }
  if (third) jack_connect(sender.client, PortName(sender, 2).c_str(), kHostInput);
  Sleep(0.3);
  sender.sendNotes.store(true);
  Sleep(1.5);
  jack_disconnect(sender.client, PortName(sender, 0).c_str(), kHostInput);
  const double released = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (gap > 0) Sleep(gap);
  jack_connect(sender.client, PortName(sender, 1).c_str(), kHostInput);
  std::printf("released at %.3f\n", released);
  std::fflush(stdout);
  Sleep(3.0);
  jack_client_close(sender.client);
  return 0;
}
