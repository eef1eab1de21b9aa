#include <rtmidi/RtMidi.h>

#include <atomic>
#include <iostream>

#include "app/midi_client.h"

namespace frame {

namespace {

// RtMidi behind the host's MIDI client interface. RtMidi reports its errors through the error
// callback (printed here, and remembered so that a call can answer false) or by throwing.
class RtMidiClient final : public MidiClient {
 public:
  RtMidiClient(std::unique_ptr<RtMidiIn> in, std::unique_ptr<RtMidiOut> out) : mIn(std::move(in)), mOut(std::move(out)) {
    Guard([&] {
      Client().setErrorCallback(&OnError, &mFailed);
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
    return Guard([&] { Client().openPort(index, portName); }) && Client().isPortOpen();
  }
  bool OpenVirtualPort(const std::string& portName) override {
    return Guard([&] { Client().openVirtualPort(portName); });
  }
  void ClosePort() override {
    Guard([&] { Client().closePort(); });
  }
  bool IsPortOpen() const override { return (mIn ? static_cast<RtMidi&>(*mIn) : *mOut).isPortOpen(); }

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

  static void OnError(RtMidiError::Type type, const std::string& text, void* failed) {
    std::cerr << text << "\n";
    if (type != RtMidiError::DEBUG_WARNING) static_cast<std::atomic<bool>*>(failed)->store(true);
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
      error.printMessage();
      return false;
    }
    return !mFailed.load();
  }

  std::unique_ptr<RtMidiIn> mIn;
  std::unique_ptr<RtMidiOut> mOut;
  std::atomic<bool> mFailed{false};
  Receiver mReceiver = nullptr;  // set before the callback is installed
  void* mUser = nullptr;
};

}  // namespace

std::unique_ptr<MidiClient> MakeRtMidiClient(bool input, bool jack, const std::string& clientName) {
  const RtMidi::Api api = jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
  try {
    if (input) return std::make_unique<RtMidiClient>(std::make_unique<RtMidiIn>(api, clientName, 100), nullptr);
    return std::make_unique<RtMidiClient>(nullptr, std::make_unique<RtMidiOut>(api, clientName));
  } catch (const RtMidiError& error) {
    error.printMessage();
    return nullptr;
  }
}

}  // namespace frame
