// Plays notes into a MIDI input port through RtMidi, on the same MIDI back end as the host.
//   midi_sender PORT note DELAY_MS HOLD_MS   one note 60 after DELAY_MS, held for HOLD_MS
//   midi_sender PORT sysex-note DELAY_MS HOLD_MS   the same, right after a system-exclusive
//                                                  message that lacks its end (F0 01 02 03)
//   midi_sender PORT sysex-joined-note DELAY_MS HOLD_MS   the same, the note in one message
//                                                  with an unfinished system-exclusive one
//                                                  (F0 7D 01 02 90 3C 7F)
//   midi_sender NAME source DELAY_MS HOLD_MS  a source of its own: a virtual output port NAME,
//                                             connected by the receiver; then one note as above
//   midi_sender PORT chords SECONDS          a new three-note chord every 250 ms
// PORT is a part of the target port's name. The sender stays alive half a second after its last
// message so that the receiver has read it. Exit status 3 when the port does not appear.
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void Send(RtMidiOut& out, unsigned char status, unsigned char note, unsigned char velocity) {
  std::vector<unsigned char> message = {status, note, velocity};
  out.sendMessage(&message);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PORT note DELAY_MS HOLD_MS | PORT chords SECONDS\n", argv[0]);
    return 1;
  }
  const std::string wanted = argv[1];
  const std::string mode = argv[2];
  try {
    const RtMidi::Api api = access("/dev/snd/seq", F_OK) == 0 ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
    RtMidiOut out(api, "tolvane test sender");
    if (mode == "source") {
      out.openVirtualPort(wanted);
      std::fprintf(stderr, "sender: source \"%s\" open\n", wanted.c_str());
    } else {
      int port = -1;
      for (int attempt = 0; attempt < 100 && port < 0; ++attempt) {
        for (unsigned i = 0; i < out.getPortCount(); ++i)
          if (out.getPortName(i).find(wanted) != std::string::npos) port = static_cast<int>(i);
        if (port < 0) Sleep(100);
      }
      if (port < 0) {
        std::fprintf(stderr, "sender: no port named like \"%s\"\n", wanted.c_str());
        return 3;
      }
      out.openPort(static_cast<unsigned>(port), "out");
    }
    Sleep(200);  // the connection settles
    if ((mode == "note" || mode == "sysex-note" || mode == "sysex-joined-note" || mode == "source") && argc >= 5) {
      Sleep(std::atoi(argv[3]));
      if (mode == "sysex-note") {
        std::vector<unsigned char> unfinished = {0xF0, 0x01, 0x02, 0x03};
        out.sendMessage(&unfinished);
      }
      if (mode == "sysex-joined-note") {
        std::vector<unsigned char> joined = {0xF0, 0x7D, 0x01, 0x02, 0x90, 60, 0x7F};
        out.sendMessage(&joined);
      } else {
        Send(out, 0x90, 60, 110);
      }
      std::fprintf(stderr, "sender: note on\n");
      Sleep(std::atoi(argv[4]));
      Send(out, 0x80, 60, 0);
    } else if (mode == "chords") {
      const int chords = std::atoi(argv[3]) * 4;
      const unsigned char roots[] = {48, 53, 55, 50, 57, 52};
      for (int c = 0; c < chords; ++c) {
        const unsigned char root = roots[c % 6];
        for (int k : {0, 4, 7}) Send(out, 0x90, static_cast<unsigned char>(root + k), 100);
        Sleep(250);
        for (int k : {0, 4, 7}) Send(out, 0x80, static_cast<unsigned char>(root + k), 0);
      }
    } else {
      std::fprintf(stderr, "sender: unknown mode %s\n", mode.c_str());
      return 1;
    }
    Sleep(500);
  } catch (const RtMidiError& error) {
    error.printMessage();
    return 4;
  }
  return 0;
}
