#pragma once

#include <cstddef>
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
};

// Through RtMidi on the ALSA sequencer. Null when the client cannot be made; why then holds the
// library's reason (nothing is printed).
std::unique_ptr<MidiClient> MakeRtMidiClient(bool input, const std::string& clientName, std::string* why);
// A JACK MIDI client of its own, input or output, which is made again when the server stops waking
// it (RestartIfStalled). The input hands over every JACK event as it comes (RtMidi's joins a
// system-exclusive message that lacks its end with everything after it). Null without a server.
std::unique_ptr<MidiClient> MakeJackMidiClient(bool input, const std::string& clientName);

}  // namespace frame
