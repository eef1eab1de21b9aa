#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <sstream>

#include "app/midi_client.h"

namespace frame {

namespace {

// RtMidi behind the host's MIDI client interface. RtMidi reports its errors through the error
// callback (remembered, so that a call can answer false and the host can say why) or by throwing.
class RtMidiClient final : public MidiClient {
 public:
  RtMidiClient(std::unique_ptr<RtMidiIn> in, std::unique_ptr<RtMidiOut> out) : mIn(std::move(in)), mOut(std::move(out)) {
    Guard([&] {
      Client().setErrorCallback(&OnError, this);
      if (mIn) mIn->ignoreTypes(false, true, false);
    });
  }

  bool PortNames(std::vector<std::string>& names) override {
    names.clear();
    return Guard([&] {
      const unsigned count = Client().getPortCount();
      for (unsigned i = 0; i < count; ++i) names.push_back(Client().getPortName(i));
    });
  }
  bool OpenPort(unsigned index, const std::string& portName) override {
    std::string source;
    const bool opened =
        Guard([&] {
          source = Client().getPortName(index);
          Client().openPort(index, portName);
        }) &&
        Client().isPortOpen();
    mSource = opened ? source : std::string();
    return opened;
  }
  bool OpenVirtualPort(const std::string& portName) override {
    mSource.clear();
    return Guard([&] { Client().openVirtualPort(portName); });
  }
  void ClosePort() override {
    mSource.clear();
    Guard([&] { Client().closePort(); });
  }
  // The library tells nothing of connections: a port opened to a source counts that source for
  // as long as it is listed.
  int ConnectionCount() override {
    if (!mIn || !IsPortOpen()) return mIn ? 0 : -1;
    if (mSource.empty()) return -1;
    std::vector<std::string> names;
    PortNames(names);
    return std::find(names.begin(), names.end(), mSource) != names.end() ? 1 : 0;
  }
  bool IsPortOpen() const override { return (mIn ? static_cast<RtMidi&>(*mIn) : *mOut).isPortOpen(); }
  std::string LastError() const override { return mLastError; }

  void SetReceiver(Receiver receiver, void* user) override {
    if (!mIn) return;
    Guard([&] {
      if (receiver) {
        mReceiver = receiver;
        mUser = user;
        mIn->setCallback(&Deliver, this);
      } else if (mReceiver) {
        mIn->cancelCallback();
        mReceiver = nullptr;
      }
    });
  }

 private:
  RtMidi& Client() { return mIn ? static_cast<RtMidi&>(*mIn) : *mOut; }

  static void OnError(RtMidiError::Type type, const std::string& text, void* self) {
    if (type == RtMidiError::DEBUG_WARNING) return;
    auto* client = static_cast<RtMidiClient*>(self);
    client->mLastError = text;
    client->mFailed.store(true);
  }

  static void Deliver(double, std::vector<unsigned char>* message, void* self) {
    auto* client = static_cast<RtMidiClient*>(self);
    if (message && !message->empty()) client->mReceiver(message->data(), message->size(), client->mUser);
  }

  template <typename Call>
  bool Guard(Call&& call) {
    mFailed.store(false);
    try {
      call();
    } catch (const RtMidiError& error) {
      mLastError = error.getMessage();
      return false;
    }
    return !mFailed.load();
  }

  std::unique_ptr<RtMidiIn> mIn;
  std::unique_ptr<RtMidiOut> mOut;
  std::atomic<bool> mFailed{false};
  std::string mLastError;  // of the last call that failed (main thread)
  std::string mSource;     // the listed port that the open port is connected to
  Receiver mReceiver = nullptr;  // set before the callback is installed
  void* mUser = nullptr;
};

}  // namespace

std::unique_ptr<MidiClient> MakeRtMidiClient(bool input, const std::string& clientName, std::string* why) {
  const RtMidi::Api api = RtMidi::LINUX_ALSA;
  // A constructor that fails prints its error before it throws; the error is the caller's to
  // report, so the printing is caught.
  std::ostringstream printed;
  std::streambuf* terminal = std::cerr.rdbuf(printed.rdbuf());
  std::unique_ptr<MidiClient> client;
  try {
    if (input)
      client = std::make_unique<RtMidiClient>(std::make_unique<RtMidiIn>(api, clientName, 100), nullptr);
    else
      client = std::make_unique<RtMidiClient>(nullptr, std::make_unique<RtMidiOut>(api, clientName));
  } catch (const RtMidiError& error) {
    if (why) *why = error.getMessage();
  }
  std::cerr.rdbuf(terminal);
  return client;
}

}  // namespace frame
