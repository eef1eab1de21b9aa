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
// On JACK the sender is a client of its own (RtMidi's JACK output can crash when it closes while
// its callback runs); on the ALSA sequencer it goes through RtMidi.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A JACK MIDI output port: messages queued from the main thread go out at the next cycle.
class JackSender {
 public:
  JackSender() : mQueue(jack_ringbuffer_create(1 << 14)) {}
  ~JackSender() {
    Close();
    jack_ringbuffer_free(mQueue);
  }

  // A client whose callback has not run within a second is not being woken by its server (a
  // libjack fault when another program's client has just closed): it is made again.
  bool Open(const std::string& portName) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      mClient = jack_client_open("tolvane test sender", JackNoStartServer, nullptr);
      if (!mClient) return false;
      mPort = jack_port_register(mClient, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
      jack_set_process_callback(mClient, &Process, this);
      if (!mPort || jack_activate(mClient) != 0) return false;
      for (int wait = 0; wait < 100 && mCycles.load() == 0; ++wait) Sleep(10);
      if (mCycles.load() > 0) return true;
      std::fprintf(stderr, "sender: the JACK server did not wake the sender; made again\n");
      Close();
    }
    return false;
  }

  std::vector<std::string> Destinations() const {
    std::vector<std::string> names;
    if (const char** ports = jack_get_ports(mClient, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
      for (const char** port = ports; *port; ++port) names.emplace_back(*port);
      jack_free(ports);
    }
    return names;
  }

  bool Connect(const std::string& destination) {
    return jack_connect(mClient, jack_port_name(mPort), destination.c_str()) == 0;
  }

  void Send(const std::vector<unsigned char>& message) {
    const unsigned char size = static_cast<unsigned char>(message.size());
    if (jack_ringbuffer_write_space(mQueue) < 1u + size) return;
    jack_ringbuffer_write(mQueue, reinterpret_cast<const char*>(&size), 1);
    jack_ringbuffer_write(mQueue, reinterpret_cast<const char*>(message.data()), size);
  }

 private:
  void Close() {
    if (!mClient) return;
    jack_deactivate(mClient);  // the callback has returned for good
    jack_client_close(mClient);
    mClient = nullptr;
    mPort = nullptr;
  }

  static int Process(jack_nframes_t frames, void* self) {
    auto* sender = static_cast<JackSender*>(self);
    sender->mCycles.fetch_add(1);
    void* buffer = jack_port_get_buffer(sender->mPort, frames);
    jack_midi_clear_buffer(buffer);
    unsigned char size = 0;
    while (jack_ringbuffer_read_space(sender->mQueue) > 0 &&
           jack_ringbuffer_peek(sender->mQueue, reinterpret_cast<char*>(&size), 1) == 1 &&
           jack_ringbuffer_read_space(sender->mQueue) >= 1u + size) {
      unsigned char bytes[256];
      jack_ringbuffer_read_advance(sender->mQueue, 1);
      jack_ringbuffer_read(sender->mQueue, reinterpret_cast<char*>(bytes), size);
      jack_midi_event_write(buffer, 0, bytes, size);
    }
    return 0;
  }

  jack_ringbuffer_t* mQueue;
  jack_client_t* mClient = nullptr;
  jack_port_t* mPort = nullptr;
  std::atomic<uint64_t> mCycles{0};
};

// One face for both back ends.
class Sender {
 public:
  explicit Sender(bool jack) {
    if (!jack) mAlsa = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "tolvane test sender");
  }
  bool OpenVirtual(const std::string& name) {
    if (mAlsa) {
      mAlsa->openVirtualPort(name);
      return true;
    }
    return mJack.Open(name);
  }
  // Connects to the first destination whose name holds wanted, waiting up to 10 s for it.
  bool OpenTo(const std::string& wanted) {
    if (!mAlsa && !mJack.Open("out")) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::vector<std::string> names = Destinations();
      for (unsigned i = 0; i < names.size(); ++i) {
        if (names[i].find(wanted) == std::string::npos) continue;
        if (!mAlsa) return mJack.Connect(names[i]);
        mAlsa->openPort(i, "out");
        return true;
      }
      Sleep(100);
    }
    return false;
  }
  void Send(std::vector<unsigned char> message) {
    if (mAlsa)
      mAlsa->sendMessage(&message);
    else
      mJack.Send(message);
  }
  void Send(unsigned char status, unsigned char note, unsigned char velocity) { Send({status, note, velocity}); }

 private:
  std::vector<std::string> Destinations() {
    if (!mAlsa) return mJack.Destinations();
    std::vector<std::string> names;
    for (unsigned i = 0; i < mAlsa->getPortCount(); ++i) names.push_back(mAlsa->getPortName(i));
    return names;
  }

  std::unique_ptr<RtMidiOut> mAlsa;
  JackSender mJack;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PORT note DELAY_MS HOLD_MS | PORT chords SECONDS\n", argv[0]);
    return 1;
  }
  const std::string wanted = argv[1];
  const std::string mode = argv[2];
  try {
    Sender out(access("/dev/snd/seq", F_OK) != 0);
    if (mode == "source") {
      if (!out.OpenVirtual(wanted)) {
        std::fprintf(stderr, "sender: the source \"%s\" cannot be made\n", wanted.c_str());
        return 4;
      }
      std::fprintf(stderr, "sender: source \"%s\" open\n", wanted.c_str());
    } else if (!out.OpenTo(wanted)) {
      std::fprintf(stderr, "sender: no port named like \"%s\"\n", wanted.c_str());
      return 3;
    }
    Sleep(200);  // the connection settles
    if ((mode == "note" || mode == "sysex-note" || mode == "sysex-joined-note" || mode == "source") && argc >= 5) {
      Sleep(std::atoi(argv[3]));
      if (mode == "sysex-note") {
        out.Send({0xF0, 0x01, 0x02, 0x03});
      }
      if (mode == "sysex-joined-note") {
        out.Send({0xF0, 0x7D, 0x01, 0x02, 0x90, 60, 0x7F});
      } else {
        out.Send(0x90, 60, 110);
      }
      std::fprintf(stderr, "sender: note on\n");
      Sleep(std::atoi(argv[4]));
      out.Send(0x80, 60, 0);
    } else if (mode == "chords") {
      const int chords = std::atoi(argv[3]) * 4;
      const unsigned char roots[] = {48, 53, 55, 50, 57, 52};
      for (int c = 0; c < chords; ++c) {
        const unsigned char root = roots[c % 6];
        for (int k : {0, 4, 7}) out.Send(0x90, static_cast<unsigned char>(root + k), 100);
        Sleep(250);
        for (int k : {0, 4, 7}) out.Send(0x80, static_cast<unsigned char>(root + k), 0);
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
