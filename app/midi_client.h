#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace frame {

// One MIDI client of the host, input or output: it lists the ports of its direction and keeps
// one port of its own open at a time, either connected to a listed port or virtual (for other
// programs to connect to). No exception leaves it: failures are answered false, with LastError.
class MidiClient {
 public:
  // Incoming messages, on the back end's thread.
  using Receiver = void (*)(const unsigned char* bytes, size_t size, void* user);

  virtual ~MidiClient() = default;

  // The names of the ports this client can connect to, in port order. False when the back end
  // could not be asked (names then holds what could be listed).
  virtual bool PortNames(std::vector<std::string>& names) = 0;
  virtual bool OpenPort(unsigned index, const std::string& portName) = 0;
  virtual bool OpenVirtualPort(const std::string& portName) = 0;
  virtual void ClosePort() = 0;
  virtual bool IsPortOpen() const = 0;
  // Input clients: how many sources are connected to the open port (0 without one); -1 when the
  // back end cannot tell (output clients, a virtual port of the ALSA sequencer).
  virtual int ConnectionCount() = 0;
  // Why the last call that answered false failed; empty when the client does not know.
  virtual std::string LastError() const = 0;
  // Input clients: where incoming messages go (system exclusive and active sensing kept, clock
  // and time code dropped); null stops the delivery. Output clients ignore it.
  virtual void SetReceiver(Receiver receiver, void* user) = 0;
  // Main thread. A client whose server keeps running its cycles while the client's own callback
  // has not run for a while (the server no longer wakes it) is made again, with its port and the
  // port's connections. True when it was made again.
  virtual bool RestartIfStalled() { return false; }
  // True once the client's server let it go (it quit or was killed). Such a client is deleted
  // and made again when a server answers.
  virtual bool IsLost() const { return false; }
  // Input clients: how many times a source was disconnected from the open port, counted as the
  // back end reports each one (not sampled), so that a source swapped for another between two
  // looks is seen. 0 for a back end that does not report them.
  virtual uint64_t Disconnections() const { return 0; }
};

// Through RtMidi on the ALSA sequencer. Null when the client cannot be made; why then holds the
// library's reason (nothing is printed).
std::unique_ptr<MidiClient> MakeRtMidiClient(bool input, const std::string& clientName, std::string* why);
// A JACK MIDI input with a client of its own, which is made again when the server stops waking it
// (RestartIfStalled). It hands over every JACK event as it comes (RtMidi's joins a
// system-exclusive message that lacks its end with everything after it). Null without a server;
// why then says what the server answered.
std::unique_ptr<MidiClient> MakeJackMidiInput(const std::string& clientName, std::string* why);
// A JACK MIDI output, which opens a client of its own only while a port is open; its port list is
// read through the input's client.
std::unique_ptr<MidiClient> MakeJackMidiOutput(const std::string& clientName, MidiClient& input);

}  // namespace frame
