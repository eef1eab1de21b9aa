#include "app/app_host.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "app/ini_file.h"
#include "app/library_messages.h"
#include "app/midi_client.h"
#include "frame/app_plugin.h"
#include "frame/home_folder.h"
#include "frame/instance_info.h"
#include "frame/make_plugin.h"

namespace frame {

std::unique_ptr<AppHost> AppHost::sInstance;

namespace {

std::atomic<AppHost::MessageBoxFunc> gMessageBox{nullptr};

// A host still alive at process exit is destroyed before the statics it uses.
struct InstanceReaper {
  ~InstanceReaper() { AppHost::sInstance.reset(); }
} gInstanceReaper;

// The leading decimal digits of a value, after any blanks and tabs ("buffer = 256" keeps the
// blank after the "="); 0 when it has none. Saturates at the type's maximum.
uint32_t LeadingNumber(const std::string& text) {
  uint64_t value = 0;
  const size_t start = std::min(text.find_first_not_of(" \t"), text.size());
  for (char c : std::string_view(text).substr(start)) {
    if (c < '0' || c > '9') break;
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'), UINT32_MAX);
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

bool IsOfferedBufferSize(uint32_t frames) {
  for (const std::string& option : kBufferSizeOptions)
    if (std::to_string(frames) == option) return true;
  return false;
}

AppHost* AppHost::Create() {
  auto host = std::make_unique<AppHost>();
  AppHost* raw = host.get();
  std::swap(sInstance, host);
  host.reset();  // the earlier host goes after the new one stands
  return raw;
}

AppHost::AppHost() {
  QuietSoundLibraries();
  mPlug.reset(MakePlugin(InstanceInfo{this}));
}

AppHost::~AppHost() {
  mExiting.store(true, std::memory_order_release);
  // The MIDI input goes first: closing it stops the thread that calls MIDICallback, which returns
  // at once from here on. Its callback is not cancelled before: that would race with a message
  // arriving on that thread.
  mMidiIn.reset();
  CloseAudio();
  if (mMidiOut) mMidiOut->ClosePort();
  mMidiOut.reset();
  mAudio.reset();
  mPlug.reset();
}

void AppHost::SetMessageBoxHandler(MessageBoxFunc func) { gMessageBox.store(func); }

void AppHost::ShowMessage(const std::string& text, const std::string& title) const {
  if (MessageBoxFunc show = gMessageBox.load())
    show(text, title);
  else
    std::cerr << title << ": " << text << "\n";
}

bool AppHost::AudioSettingsInStateAreEqual(const AppState& a, const AppState& b) {
  return a.mDriverType == b.mDriverType && a.mAudioInDevice == b.mAudioInDevice &&
         a.mAudioOutDevice == b.mAudioOutDevice && a.mAudioSampleRate == b.mAudioSampleRate &&
         a.mBufferSize == b.mBufferSize && a.mInChanL == b.mInChanL && a.mInChanR == b.mInChanR &&
         a.mOutChanL == b.mOutChanL && a.mOutChanR == b.mOutChanR;
}

bool AppHost::MIDISettingsInStateAreEqual(const AppState& a, const AppState& b) {
  return a.mMidiInDevice == b.mMidiInDevice && a.mMidiOutDevice == b.mMidiOutDevice &&
         a.mMidiInChannel == b.mMidiInChannel && a.mMidiOutChannel == b.mMidiOutChannel;
}

bool AppHost::Init() {
  mPlug->SetHost("standalone", mPlug->GetPluginVersion(false));
  // Without a settings folder only the file is lost: the settings stay in memory and the
  // devices still open.
  InitState();
  TryToChangeAudioDriverType();
  ProbeAudioIO();
  InitMidi();
  mMidiStarted = true;
  ProbeMidiIO();
  SelectMIDIDevice(kInput, mState.mMidiInDevice.c_str());
  SelectMIDIDevice(kOutput, mState.mMidiOutDevice.c_str());
  mPlug->OnParamReset(kReset);
  mPlug->OnActivate(true);
  return true;
}

bool AppHost::InitState() {
  mINIPath.clear();
  const std::string home = HomeFolder();
  if (home.empty()) {
    std::cerr << "tolvane: no home folder; the settings are not saved\n";
    return false;
  }
  const std::string folder = home + "/Library/Application Support/" + kProductFolder + "/";
  if (!MakeFolders(folder.substr(0, folder.size() - 1))) {
    std::cerr << "tolvane: cannot create " << folder << "; the settings are not saved\n";
    return false;
  }
  mINIPath = folder + "settings.ini";
  ReadSettingsFile();
  UpdateINI();
  return true;
}

void AppHost::ReadSettingsFile() {
  struct stat info {};
  if (stat(mINIPath.c_str(), &info) != 0) return;
  const IniDocument ini = IniDocument::Load(mINIPath);
  auto text = [&](const char* section, const char* key, const char* fallback) {
    return ini.Get(section, key).value_or(fallback);
  };
  auto number = [&](const char* section, const char* key, uint32_t fallback) {
    const auto value = ini.Get(section, key);
    return value ? LeadingNumber(*value) : fallback;
  };
  mState.mDriverType = number("audio", "driver", 0);
  mState.mAudioInDevice = text("audio", "indev", "Built-in Input");
  mState.mAudioOutDevice = text("audio", "outdev", "Built-in Output");
  mState.mInChanL = number("audio", "in1", 1);
  mState.mInChanR = number("audio", "in2", 2);
  mState.mOutChanL = number("audio", "out1", 1);
  mState.mOutChanR = number("audio", "out2", 2);
  mState.mBufferSize = number("audio", "buffer", 512);
  mState.mAudioSampleRate = number("audio", "sr", 44100);
  mState.mMidiInDevice = text("midi", "indev", "no input");
  mState.mMidiOutDevice = text("midi", "outdev", "no output");
  mState.mMidiInChannel = number("midi", "inchan", 0);
  mState.mMidiOutChannel = number("midi", "outchan", 0);
  if (!IsOfferedBufferSize(mState.mBufferSize)) mState.mBufferSize = 512;
}

void AppHost::UpdateINI() {
  if (mINIPath.empty()) return;
  IniDocument ini = IniDocument::Load(mINIPath);
  bool changed = false;
  auto set = [&](const char* section, const char* key, const std::string& value) {
    changed = ini.Set(section, key, value) || changed;
  };
  set("audio", "driver", std::to_string(mState.mDriverType));
  set("audio", "indev", mState.mAudioInDevice);
  set("audio", "outdev", mState.mAudioOutDevice);
  set("audio", "in1", std::to_string(mState.mInChanL));
  set("audio", "in2", std::to_string(mState.mInChanR));
  set("audio", "out1", std::to_string(mState.mOutChanL));
  set("audio", "out2", std::to_string(mState.mOutChanR));
  set("audio", "buffer", std::to_string(static_cast<int>(mState.mBufferSize)));
  set("audio", "sr", std::to_string(static_cast<int>(mState.mAudioSampleRate)));
  set("midi", "indev", mState.mMidiInDevice);
  set("midi", "outdev", mState.mMidiOutDevice);
  set("midi", "inchan", std::to_string(mState.mMidiInChannel));
  set("midi", "outchan", std::to_string(mState.mMidiOutChannel));
  if (changed && !ini.Save(mINIPath)) std::cerr << "tolvane: cannot write " << mINIPath << "\n";
}

bool AppHost::IsClientNamed(const std::string& client, const std::string& base) {
  if (client.compare(0, base.size(), base) != 0) return false;
  if (client.size() == base.size()) return true;
  if (client[base.size()] != '-' || client.size() == base.size() + 1) return false;
  return std::all_of(client.begin() + static_cast<std::ptrdiff_t>(base.size()) + 1, client.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

void AppHost::CheckDevices() {
  LetGoOfDeadMidiClients();
  // MIDI clients let go of while the stream plays on (the sequencer failed, JACK MIDI beside
  // another driver) are tried again with the stream's tries.
  if (mMidiStarted && !HasMidiClients() && !mStreamDown && !GetNoIO() && ++mMidiRetryTicks >= kRetryTicks) {
    mMidiRetryTicks = 0;
    RemakeMissingMidiClients(false);
  }
  WatchMidiInput();
  if (mMidiIn && mMidiIn->RestartIfStalled()) std::cerr << "tolvane: the MIDI input did not run; it was made again\n";
  if (mMidiOut && mMidiOut->RestartIfStalled()) std::cerr << "tolvane: the MIDI output did not run; it was made again\n";
  CheckAudioStream();
}

void AppHost::RefreshDevices() {
  if (GetNoIO()) return;
  LetGoOfDeadMidiClients();
  if (!HasMidiClients()) {
    // Missing clients (their server was away) are made again; their ports reopen as stored.
    RemakeMissingMidiClients(false);
  } else {
    // Sources connected since the last look are offered; the open ports stay as they are, but a
    // chosen source that went away and is back is connected again.
    ProbeMidiIO();
    if (mMidiIn->ConnectionCount() == 0 && GetMIDIPortNumber(kInput, mState.mMidiInDevice.c_str()) >= 2)
      SelectMIDIDevice(kInput, mState.mMidiInDevice.c_str());
  }
  if (!mAudio) TryToChangeAudioDriverType();
  ProbeAudioIO();
}

bool AppHost::OpenWindow(void* window) { return mPlug->OpenWindow(window) != nullptr; }

void AppHost::CloseWindow() { mPlug->CloseWindow(); }

}  // namespace frame
