#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <iterator>

#include "app/app_host.h"
#include "app/midi_client.h"
#include "frame/app_plugin.h"

namespace frame {

namespace {

std::atomic<const char*> gSequencerDevice{"/dev/snd/seq"};

// The ALSA sequencer where the machine has one, else JACK MIDI; both clients use the same.
bool HasSequencer() { return access(gSequencerDevice.load(), F_OK) == 0; }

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

constexpr const char* kInputClientName = "RtMidi Input Client";
constexpr const char* kOutputClientName = "RtMidi Output Client";
constexpr const char* kInputPortName = "RtMidi Input";
constexpr const char* kOutputPortName = "RtMidi Output";

std::string VirtualPortName(ERoute direction) {
  return std::string(direction == kInput ? "To " : "From ") + AppHost::kProductFolder;
}

}  // namespace

void AppHost::SetSequencerDevice(const char* path) { gSequencerDevice.store(path ? path : "/dev/snd/seq"); }

bool AppHost::IsOwnMidiPort(const std::string& name) {
  const size_t colon = name.find(':');
  if (colon == std::string::npos) return false;
  const std::string client = name.substr(0, colon);
  const std::string port = WithoutPortNumbers(name.substr(colon + 1));
  if (!IsClientNamed(client, kInputClientName) && !IsClientNamed(client, kOutputClientName)) return false;
  return port == kInputPortName || port == kOutputPortName || port == VirtualPortName(kInput) ||
         port == VirtualPortName(kOutput);
}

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

void AppHost::DeliverMidiInput(AppPlugin& plug, const unsigned char* bytes, size_t size, HeldNotes* held) {
  if (!bytes || size == 0) return;
  const auto queue = [&](const unsigned char* message, size_t length) {
    if (QueueMidiInput(plug, message, length) && held && length <= 3)
      held->Record(message[0], length > 1 ? message[1] : 0, length > 2 ? message[2] : 0);
  };
  if (bytes[0] != 0xF0) {
    queue(bytes, size);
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
        queue(at, left);  // as the library delivered it
        return;
      }
      if (at[end] == 0xF7) queue(at, end + 1);
      pos += at[end] == 0xF7 ? end + 1 : end;
    } else if (IsStatus(at[0])) {
      size_t length = 1;
      while (length < std::min(left, MessageLength(at[0])) && !IsStatus(at[length])) ++length;
      queue(at, length);
      pos += length;
    } else {
      ++pos;  // data without a status byte to belong to
    }
  }
}

void AppHost::MIDICallback(double, std::vector<unsigned char>* message, void* user) {
  if (message && !message->empty()) ReceiveMidi(message->data(), message->size(), user);
}

void AppHost::ReceiveMidi(const unsigned char* bytes, size_t size, void* user) {
  auto* host = static_cast<AppHost*>(user);
  if (!host || !bytes || size == 0 || host->mExiting.load(std::memory_order_acquire)) return;
  DeliverMidiInput(*host->mPlug, bytes, size, &host->mHeldNotes);
}

void AppHost::WatchMidiInput() {
  if (mMidiIn) {
    // A source that went away, even one swapped for another since the last look, ends the notes.
    const uint64_t disconnections = mMidiIn->Disconnections();
    if (disconnections != mMidiInDisconnections) mReleasePending = true;
    mMidiInDisconnections = disconnections;
    const int connections = mMidiIn->ConnectionCount();
    if (connections >= 0 && connections < mMidiInConnections) mReleasePending = true;
    mMidiInConnections = connections;
  }
  if (mReleasePending) mReleasePending = !ReleaseMidiInputNotes();
}

bool AppHost::ReleaseMidiInputNotes() {
  return mHeldNotes.ReleaseAll([this](uint8_t channel, uint8_t key) {
    MidiMsg off;
    off.mOffset = 0;
    off.mStatus = static_cast<uint8_t>(0x80 | channel);
    off.mData1 = key;
    off.mData2 = 0;
    if (!mPlug->DeferMidiMsg(off)) return false;
    mPlug->SendMidiMsgFromDelegate(off);  // the on-screen keyboard lets go of the key too
    return true;
  });
}

bool AppHost::LetGoOfDeadMidiClients() {
  if (!(mMidiIn && mMidiIn->IsLost()) && !(mMidiOut && mMidiOut->IsLost())) return false;
  std::cerr << "tolvane: the JACK server of the MIDI ports went away\n";
  LetGoOfMidiClients();
  return true;
}

void AppHost::LetGoOfMidiClients() {
  if (mMidiIn) mMidiIn->SetReceiver(nullptr, nullptr);
  // Closed whole: their threads end, and a server that came back gets new clients.
  mMidiIn.reset();
  mMidiOut.reset();
  mMidiInputNames.clear();
  mMidiOutputNames.clear();
  mMidiInConnections = -1;
  mMidiInDisconnections = 0;
  mReleasePending = !ReleaseMidiInputNotes();
}

void AppHost::RemakeMissingMidiClients(bool sayWhenNot) {
  if (HasMidiClients()) return;
  // Missing clients (their server was away) are made again; their ports reopen as stored.
  mMidiIn.reset();
  mMidiOut.reset();
  if (!InitMidi()) {
    if (sayWhenNot) std::cerr << "tolvane: the MIDI ports cannot be made again\n";
    return;
  }
  ProbeMidiIO();
  SelectMIDIDevice(kInput, mState.mMidiInDevice.c_str());
  SelectMIDIDevice(kOutput, mState.mMidiOutDevice.c_str());
}

bool AppHost::InitMidi() {
  if (GetNoIO()) return true;
  std::string sequencerFailure;
  if (HasSequencer()) {
    mMidiIn = MakeRtMidiClient(true, kInputClientName, &sequencerFailure);
    if (mMidiIn) {
      mMidiIn->SetReceiver(&ReceiveMidi, this);
      mMidiOut = MakeRtMidiClient(false, kOutputClientName, &sequencerFailure);
      if (!mMidiOut) std::cerr << "tolvane: no MIDI output: " << sequencerFailure << "\n";
      return mMidiOut != nullptr;
    }
    // The sequencer is there but cannot be opened: JACK MIDI stands in when a server runs.
  }
  // Every call to a JACK server is bounded: a server that is stopped holds no one up.
  std::string why;
  mMidiIn = MakeJackMidiInput(kInputClientName, &why);
  if (!mMidiIn) {
    // Without a sequencer and without a server there is simply nothing to list.
    if (!sequencerFailure.empty() && !mToldNoMidi)
      std::cerr << "tolvane: no MIDI input: the ALSA sequencer cannot be opened (" << sequencerFailure
                << ") and " << why << "\n";
    mToldNoMidi = !sequencerFailure.empty();
    return false;
  }
  mMidiIn->SetReceiver(&ReceiveMidi, this);
  mMidiOut = MakeJackMidiOutput(kOutputClientName, *mMidiIn);
  return true;
}

void AppHost::ProbeMidiIO() {
  LetGoOfDeadMidiClients();
  if (!mMidiIn || !mMidiOut) return;
  std::vector<std::string> inputs, outputs;
  const bool reachable = mMidiIn->PortNames(inputs) & mMidiOut->PortNames(outputs);
  mMidiInputNames = {"off", "virtual input"};
  mMidiOutputNames = {"off", "virtual output"};
  // The host's own ports are left out: its output is no source to play from.
  std::copy_if(inputs.begin(), inputs.end(), std::back_inserter(mMidiInputNames),
               [](const std::string& name) { return !IsOwnMidiPort(name); });
  std::copy_if(outputs.begin(), outputs.end(), std::back_inserter(mMidiOutputNames),
               [](const std::string& name) { return !IsOwnMidiPort(name); });
  mMidiUnreachable = !reachable;
  // A chosen port that is still there under new sequencer numbers keeps its place.
  KeepChosenPortName(mState.mMidiInDevice, mMidiInputNames);
  KeepChosenPortName(mState.mMidiOutDevice, mMidiOutputNames);
}

void AppHost::KeepChosenPortName(std::string& chosen, const std::vector<std::string>& names) {
  if (std::find(names.begin(), names.end(), chosen) != names.end()) return;
  const std::string stem = WithoutPortNumbers(chosen);
  for (const std::string& name : names) {
    if (WithoutPortNumbers(name) != stem) continue;
    chosen = name;
    return;
  }
}

int AppHost::GetMIDIPortNumber(ERoute direction, const char* name) const {
  bool reachable = true;
  return FindMidiPort(direction, name, reachable);
}

int AppHost::FindMidiPort(ERoute direction, const char* name, bool& reachable) const {
  reachable = true;
  if (!name) return -1;
  const std::string wanted = name;
  if (wanted == "off") return 0;
  if (wanted == (direction == kInput ? "virtual input" : "virtual output")) return 1;
  MidiClient* client = direction == kInput ? mMidiIn.get() : mMidiOut.get();
  if (!client) return -1;
  // The live port list: ports come and go while the program runs.
  std::vector<std::string> ports;
  reachable = client->PortNames(ports);
  if (IsOwnMidiPort(wanted)) return -1;
  for (size_t i = 0; i < ports.size(); ++i)
    if (ports[i] == wanted) return static_cast<int>(i) + 2;
  const std::string stem = WithoutPortNumbers(wanted);
  for (size_t i = 0; i < ports.size(); ++i)
    if (WithoutPortNumbers(ports[i]) == stem && !IsOwnMidiPort(ports[i])) return static_cast<int>(i) + 2;
  return -1;
}

bool AppHost::SelectMIDIDevice(ERoute direction, const char* name) {
  LetGoOfDeadMidiClients();
  MidiClient* client = direction == kInput ? mMidiIn.get() : mMidiOut.get();
  if (!client || !name) return false;
  std::string& stored = direction == kInput ? mState.mMidiInDevice : mState.mMidiOutDevice;

  bool reachable = true;
  int port = FindMidiPort(direction, name, reachable);
  if (port == -1) {
    if (!reachable || mMidiUnreachable) {
      // The back end cannot be asked: the stored name may well be right next time.
      std::cerr << "tolvane: MIDI ports cannot be listed; keeping \"" << name << "\"\n";
      return false;
    }
    stored = "off";
    UpdateINI();
    port = 0;
  }
  client->ClosePort();
  if (direction == kInput) mReleasePending = !ReleaseMidiInputNotes();  // nothing more ends them
  bool opened = true;
  if (port == 1)
    opened = client->OpenVirtualPort(VirtualPortName(direction));
  else if (port >= 2)
    opened = client->OpenPort(static_cast<unsigned>(port - 2), direction == kInput ? kInputPortName : kOutputPortName);
  if (!opened)
    std::cerr << "tolvane: cannot open the MIDI " << (direction == kInput ? "input" : "output") << " \"" << name
              << "\": " << client->LastError() << "\n";
  if (direction == kInput) {
    mMidiInConnections = client->ConnectionCount();
    mMidiInDisconnections = client->Disconnections();
  }
  return opened;
}

}  // namespace frame
