#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "app/app_host.h"
#include "app/jack_server_watch.h"
#include "frame/app_plugin.h"

namespace frame {

namespace {

// The ALSA sequencer where the machine has one, else JACK MIDI; both clients use the same.
RtMidi::Api MidiApi() { return access("/dev/snd/seq", F_OK) == 0 ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK; }

// A port name without the sequencer's trailing " client:port" numbers, which change between
// sessions.
std::string WithoutPortNumbers(const std::string& name) {
  const size_t blank = name.rfind(' ');
  if (blank == std::string::npos) return name;
  const std::string tail = name.substr(blank + 1);
  const size_t colon = tail.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == tail.size()) return name;
  for (size_t i = 0; i < tail.size(); ++i)
    if (i != colon && (tail[i] < '0' || tail[i] > '9')) return name;
  return name.substr(0, blank);
}

// RtMidi's errors, on whichever thread they happen: printed, and remembered so that a back end
// that cannot be reached does not make stored port names look stale.
void PrintMidiError(RtMidiError::Type type, const std::string& text, void* flag) {
  std::cerr << text << "\n";
  // A back end that cannot be reached only warns ("JACK server not running?").
  if (flag && type != RtMidiError::DEBUG_WARNING) static_cast<std::atomic<bool>*>(flag)->store(true);
}

std::atomic<bool> gMidiFailed{false};

std::vector<std::string> PortNames(RtMidi& client) {
  std::vector<std::string> names;
  try {
    const unsigned count = client.getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(client.getPortName(i));
  } catch (const RtMidiError& error) {
    error.printMessage();
    gMidiFailed.store(true);
  }
  return names;
}

}  // namespace

bool AppHost::QueueMidiInput(AppPlugin& plug, const unsigned char* bytes, size_t size) {
  if (!bytes || size == 0) return false;
  if (size <= 3) {
    MidiMsg msg;
    msg.mOffset = 0;
    msg.mStatus = bytes[0];
    msg.mData1 = size > 1 ? bytes[1] : 0;
    msg.mData2 = size > 2 ? bytes[2] : 0;
    return plug.mDeviceMidiQueue.Push(msg);
  }
  if (size > static_cast<size_t>(SysExData::kMaxBytes)) return false;
  SysExData data;
  data.Set(0, static_cast<int>(size), bytes);
  return plug.mDeviceSysExQueue.Push(data);
}

namespace {

bool IsStatus(unsigned char byte) { return byte >= 0x80; }
bool IsRealTime(unsigned char byte) { return byte >= 0xF8; }

// The length of the message that begins with a status byte other than F0.
size_t MessageLength(unsigned char status) {
  if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;  // program change, channel pressure: 2
  if (status == 0xF1 || status == 0xF3) return 2;
  return status == 0xF2 ? 3 : 1;
}

}  // namespace

void AppHost::DeliverMidiInput(AppPlugin& plug, const unsigned char* bytes, size_t size) {
  if (!bytes || size == 0) return;
  if (bytes[0] != 0xF0) {
    QueueMidiInput(plug, bytes, size);
    return;
  }
  size_t pos = 0;
  while (pos < size) {
    const unsigned char* at = bytes + pos;
    const size_t left = size - pos;
    if (at[0] == 0xF0) {
      // A system-exclusive message ends at F7; any other status byte but a real-time one ends it
      // unfinished (MIDI 1.0), and it is dropped.
      size_t end = 1;
      while (end < left && !(IsStatus(at[end]) && !IsRealTime(at[end]))) ++end;
      if (end == left) {
        QueueMidiInput(plug, at, left);  // as the library delivered it
        return;
      }
      if (at[end] == 0xF7) QueueMidiInput(plug, at, end + 1);
      pos += at[end] == 0xF7 ? end + 1 : end;
    } else if (IsStatus(at[0])) {
      size_t length = 1;
      while (length < std::min(left, MessageLength(at[0])) && !IsStatus(at[length])) ++length;
      QueueMidiInput(plug, at, length);
      pos += length;
    } else {
      ++pos;  // data without a status byte to belong to
    }
  }
}

void AppHost::MIDICallback(double, std::vector<unsigned char>* message, void* user) {
  auto* host = static_cast<AppHost*>(user);
  if (!host || !message || message->empty() || host->mExiting.load(std::memory_order_acquire)) return;
  DeliverMidiInput(*host->mPlug, message->data(), message->size());
}

namespace {

// MIDI clients whose JACK server went away. Never deleted: their destructors would close their
// ports on the dead server (a crash in the JACK library). They hold a little memory each.
std::vector<RtMidi*>& AbandonedClients() {
  static auto* clients = new std::vector<RtMidi*>;
  return *clients;
}

}  // namespace

bool AppHost::LetGoOfDeadMidiClients() {
  if (!mMidiServer || !mMidiServer->ServerGone()) return false;
  std::cerr << "tolvane: the JACK server of the MIDI ports went away\n";
  if (mMidiIn) {
    try {
      mMidiIn->cancelCallback();  // touches no server
    } catch (const RtMidiError&) {
    }
    AbandonedClients().push_back(mMidiIn.release());
  }
  if (mMidiOut) AbandonedClients().push_back(mMidiOut.release());
  mMidiServer.reset();  // its client, too, is left to the library
  mMidiInputNames.clear();
  mMidiOutputNames.clear();
  return true;
}

bool AppHost::InitMidi() {
  if (GetNoIO()) return true;
  if (MidiApi() == RtMidi::UNIX_JACK) {
    // Clients made while no server runs would connect later on their own, unwatched: without a
    // server there are none, and the next RefreshDevices tries again.
    mMidiServer = std::make_unique<JackServerWatch>();
    if (!mMidiServer->Connected()) {
      mMidiServer.reset();
      std::cerr << "tolvane: no JACK server for MIDI\n";
      return false;
    }
  }
  try {
    mMidiIn = std::make_unique<RtMidiIn>(MidiApi(), "RtMidi Input Client", 100);
    mMidiIn->setErrorCallback(&PrintMidiError, &gMidiFailed);
  } catch (const RtMidiError& error) {
    error.printMessage();
    mMidiIn.reset();
    return false;
  }
  try {
    mMidiOut = std::make_unique<RtMidiOut>(MidiApi(), "RtMidi Output Client");
    mMidiOut->setErrorCallback(&PrintMidiError, &gMidiFailed);
  } catch (const RtMidiError& error) {
    error.printMessage();
    mMidiOut.reset();
    return false;
  }
  try {
    mMidiIn->setCallback(&MIDICallback, this);
    mMidiIn->ignoreTypes(false, true, false);
  } catch (const RtMidiError& error) {
    error.printMessage();
  }
  return true;
}

void AppHost::ProbeMidiIO() {
  LetGoOfDeadMidiClients();
  if (!mMidiIn || !mMidiOut) return;
  gMidiFailed.store(false);
  mMidiInputNames = {"off", "virtual input"};
  mMidiOutputNames = {"off", "virtual output"};
  for (std::string& name : PortNames(*mMidiIn)) mMidiInputNames.push_back(std::move(name));
  for (std::string& name : PortNames(*mMidiOut)) mMidiOutputNames.push_back(std::move(name));
  mMidiUnreachable = gMidiFailed.load();
}

int AppHost::GetMIDIPortNumber(ERoute direction, const char* name) const {
  if (!name) return -1;
  const std::string wanted = name;
  if (wanted == "off") return 0;
  if (wanted == (direction == kInput ? "virtual input" : "virtual output")) return 1;
  RtMidi* client = direction == kInput ? static_cast<RtMidi*>(mMidiIn.get()) : mMidiOut.get();
  if (!client) return -1;
  // The live port list: ports come and go while the program runs.
  const std::vector<std::string> ports = PortNames(*client);
  for (size_t i = 0; i < ports.size(); ++i)
    if (ports[i] == wanted) return static_cast<int>(i) + 2;
  const std::string stem = WithoutPortNumbers(wanted);
  for (size_t i = 0; i < ports.size(); ++i)
    if (WithoutPortNumbers(ports[i]) == stem) return static_cast<int>(i) + 2;
  return -1;
}

bool AppHost::SelectMIDIDevice(ERoute direction, const char* name) {
  LetGoOfDeadMidiClients();
  RtMidi* client = direction == kInput ? static_cast<RtMidi*>(mMidiIn.get()) : mMidiOut.get();
  if (!client || !name) return false;
  std::string& stored = direction == kInput ? mState.mMidiInDevice : mState.mMidiOutDevice;

  gMidiFailed.store(false);
  int port = GetMIDIPortNumber(direction, name);
  const bool unreachable = gMidiFailed.load() || mMidiUnreachable;
  if (port == -1) {
    if (unreachable) {
      // The back end cannot be asked: the stored name may well be right next time.
      std::cerr << "tolvane: MIDI ports cannot be listed; keeping \"" << name << "\"\n";
      return false;
    }
    stored = "off";
    UpdateINI();
    port = 0;
  }
  try {
    client->closePort();
    if (port == 1) {
      client->openVirtualPort(std::string(direction == kInput ? "To " : "From ") + kProductFolder);
    } else if (port >= 2) {
      client->openPort(static_cast<unsigned>(port - 2), direction == kInput ? "RtMidi Input" : "RtMidi Output");
    }
  } catch (const RtMidiError& error) {
    error.printMessage();
    return false;
  }
  if (port >= 2 && !client->isPortOpen()) return false;
  return true;
}

}  // namespace frame
